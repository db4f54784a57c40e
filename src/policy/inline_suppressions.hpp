#pragma once
// Inline suppression directives in build-file comments:
//   # kilnar ignore=DF001,DF014 reason="..." expires=YYYY-MM-DD
//   # kilnar global ignore=DF001
// The first covers the next instruction, the second the whole file. The list
// takes catalogue identifiers and ShellCheck codes (SC2086). Hadolint's
// pragmas (# hadolint ignore=DL3008,SC2086, # hadolint global ignore=...,
// # hadolint stage ignore=... for the rest of a stage) count as directives
// without attributes, their codes mapped to kilnar's, unless
// `hadolint_pragmas` is off. Every
// directive that breaks the suppression policy becomes a DF072 finding and
// suppresses nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/records.hpp"
#include "policy/calendar_date.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"
#include "support/error.hpp"

namespace kilnar {

// Lower-cased attribute key to its value as written (quotes removed, not trimmed).
using SuppressionAttributes = std::map<std::string, std::string>;

struct Suppression {
    std::uint64_t line = 0;
    bool global = false;
    std::vector<std::string> rules;                                   // upper-cased, in written order
    std::optional<std::pair<std::uint64_t, std::uint64_t>> target{};  // inclusive lines; none when global
    bool used = false;
    bool stage = false;  // `target` runs to the end of a stage and may hold other targets
};

// The whole step for one file: removes the findings that registered
// directives suppress and appends the DF072 findings about the directives
// (when DF072 is selected). Reads the suppression settings of `options`.
void apply_inline_suppressions(std::string_view text, std::vector<Finding>& findings, const LintOptions& options);
// The same with an explicit "today" for the expiry checks.
void apply_inline_suppressions(std::string_view text, std::vector<Finding>& findings, const LintOptions& options,
                               const CalendarDate& today);
// The same with the instructions of `text` already parsed. The codes of
// Hadolint pragmas that kilnar does not know join `unknown_pragma_codes`.
void apply_inline_suppressions(std::string_view text, const std::vector<Instruction>& instructions,
                               std::vector<Finding>& findings, const LintOptions& options, const CalendarDate& today,
                               std::set<std::string>* unknown_pragma_codes = nullptr);

// A DF072 policy finding (severity error) at `line`, without columns.
Finding suppression_policy_finding(std::uint64_t line, std::string message);

// The attribute text after the rule list, read left to right; the error
// message is the directive's DF072 message.
Result<SuppressionAttributes> parse_suppression_attributes(std::string_view text);

// An `expires` value as a date; the error message is the directive's DF072 message.
Result<CalendarDate> parse_expiry_date(std::string_view value);

// The inclusive line range that a next-instruction directive on `line` covers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> next_instruction_span(
    std::string_view text, std::uint64_t line, const std::vector<Instruction>& instructions);

// Keeps, in order, the findings that no suppression matches; marks every
// matching suppression used.
void remove_suppressed_findings(std::vector<Finding>& findings, std::vector<Suppression>& suppressions);

}  // namespace kilnar
