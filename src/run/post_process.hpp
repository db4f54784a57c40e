#pragma once
// The last step of linting one file: complete line-only locations, apply the
// inline suppressions, severity overrides and the minimum severity, and sort.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"

namespace kilnar {

void post_process_findings(std::string_view text, std::vector<Finding>& findings, const LintOptions& options);
// The same with the instructions of `text` already parsed.
// Codes of Hadolint pragmas that kilnar does not know join `unknown_pragma_codes`.
void post_process_findings(std::string_view text, const std::vector<Instruction>& instructions,
                           std::vector<Finding>& findings, const LintOptions& options,
                           std::set<std::string>* unknown_pragma_codes = nullptr);

// Sorts stably by line ascending, then severity descending.
void sort_findings(std::vector<Finding>& findings);

// Removes the findings below `minimum`; the others keep their order.
void apply_min_severity(std::vector<Finding>& findings, Severity minimum);

}  // namespace kilnar
