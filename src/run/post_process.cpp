#include "run/post_process.hpp"

#include <algorithm>
#include <cstdint>

#include "parser/parser.hpp"
#include "policy/buildkit_checks.hpp"
#include "policy/inline_suppressions.hpp"

namespace kilnar {

namespace {

// A finding that has a line but no column takes its column and end from the
// instruction whose keyword stands on that line.
void complete_line_only_locations(const std::vector<Instruction>& instructions, std::vector<Finding>& findings) {
    const bool any = std::any_of(findings.begin(), findings.end(),
                                 [](const Finding& finding) { return finding.line != 0 && finding.column == 0; });
    if (!any) return;
    // The instructions stand in the order of their lines, each on a line of
    // its own: the one on a line is found by bisection, without a table.
    for (Finding& finding : findings) {
        if (finding.line == 0 || finding.column != 0) continue;
        const auto it = std::lower_bound(
            instructions.begin(), instructions.end(), finding.line,
            [](const Instruction& instruction, std::uint64_t line) { return instruction.line < line; });
        if (it == instructions.end() || it->line != finding.line) continue;
        const Span& span = it->span;
        finding.column = span.start_column;
        finding.end_line = span.end_line;
        finding.end_column = span.end_column;
    }
}

void apply_severity_overrides(std::vector<Finding>& findings, const LintOptions& options) {
    if (options.severity_overrides.empty()) return;
    for (Finding& finding : findings) {
        const auto it = options.severity_overrides.find(std::string(finding.rule));
        if (it != options.severity_overrides.end()) finding.severity = it->second;
    }
}

}  // namespace

void post_process_findings(std::string_view text, std::vector<Finding>& findings, const LintOptions& options) {
    post_process_findings(text, parse_dockerfile_instructions(text), findings, options);
}

void post_process_findings(std::string_view text, const std::vector<Instruction>& instructions,
                           std::vector<Finding>& findings, const LintOptions& options,
                           std::set<std::string>* unknown_pragma_codes) {
    complete_line_only_locations(instructions, findings);
    apply_inline_suppressions(text, instructions, findings, options, today_utc(), unknown_pragma_codes);
    const CheckDirective checks = options.buildkit_checks ? read_check_directive(text) : CheckDirective{};
    // The file's own skips and error switch stand above the configuration.
    apply_check_directive({.skipped_rules = checks.skipped_rules, .error = false}, findings);
    apply_severity_overrides(findings, options);
    apply_check_directive({.skipped_rules = {}, .error = checks.error}, findings);
    apply_min_severity(findings, options.min_severity);
    sort_findings(findings);
}

void sort_findings(std::vector<Finding>& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        return a.severity > b.severity;
    });
}

void apply_min_severity(std::vector<Finding>& findings, Severity minimum) {
    std::erase_if(findings, [minimum](const Finding& finding) { return finding.severity < minimum; });
}

}  // namespace kilnar
