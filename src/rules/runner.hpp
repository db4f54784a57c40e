#pragma once
// Runs the enabled catalogue checks over one parsed build file.
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"

namespace kilnar {

// Every catalogue row that `options` enables, in catalogue order, as the
// row's traits say: a row not run by the runner is left out (DF065: its
// findings come from the policy checks), and a row that runs after another
// runs right after that row (DF029 after DF004: both report from one shared
// pass over the RUN instructions, and running them together keeps, after the
// driver's sort by line and severity, the order that pass gives). The
// findings of each check are appended in the order the check returns them. A
// check may throw InternalError (a regular-expression limit); it propagates
// to the caller. The diagnostics row (DF071) parses `source` for its
// diagnostics, then adds the findings of its `check_beside_diagnostics`
// over `instructions`.
std::vector<Finding> run_catalogue_checks(const std::vector<Instruction>& instructions, std::string_view source,
                                          const LintOptions& options);

// The same, given the whole parse of `source`: a row with
// `finding_from_diagnostic` (DF071) then reports the parse's diagnostics
// instead of parsing the text a second time (same findings).
std::vector<Finding> run_catalogue_checks(const ParsedDockerfile& parsed, std::string_view source,
                                          const LintOptions& options);

// The same, when the parse the instructions came from only counted its
// diagnostics (`parse_dockerfile` with a sink): with none, that row does
// not parse again; with some, it parses again and writes its findings
// straight into the list, reserved for them. A file with a diagnostic on
// each of a million lines then holds one list of findings, never a list of
// diagnostics beside it.
std::vector<Finding> run_catalogue_checks(const std::vector<Instruction>& instructions, std::string_view source,
                                          const LintOptions& options, std::size_t diagnostic_count);

}  // namespace kilnar
