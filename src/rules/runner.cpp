#include "rules/runner.hpp"

#include <iterator>

#include "rules/catalogue.hpp"
#include "rules/checks/syntax_rule.hpp"
#include "rules/selection.hpp"

namespace kilnar {

namespace {

// Rows whose check shares one pass with an earlier row run right after that
// row rather than at their own place in the list. Then the lint driver's
// stable sort (line, then severity) interleaves the two rules' findings
// exactly as the single pass yields them, ahead of the rows in between.
struct RunsAfter {
    std::string_view row;
    std::string_view after;
};
constexpr RunsAfter kRunsAfter[] = {{"DF029", "DF004"}};

bool runs_after_another_row(std::string_view id) {
    for (const RunsAfter& entry : kRunsAfter) {
        if (entry.row == id) return true;
    }
    return false;
}

// `diagnostics`, when given, are those of the parse the instructions came from.
void run_row(const Rule& rule, const std::vector<Instruction>& instructions, std::string_view source,
             const LintOptions& options, const std::vector<ParseDiagnostic>* diagnostics,
             std::vector<Finding>& findings) {
    if (rule.id == "DF065" || !is_rule_enabled(options, rule)) return;
    std::vector<Finding> found = diagnostics != nullptr && rule.id == "DF071" ? parse_diagnostic_findings(*diagnostics)
                                                                              : rule.check(instructions, source);
    findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

std::vector<Finding> run_rows(const std::vector<Instruction>& instructions, std::string_view source,
                              const LintOptions& options, const std::vector<ParseDiagnostic>* diagnostics) {
    std::vector<Finding> findings;
    const std::span<const Rule> catalogue = rule_catalogue();
    for (const Rule& rule : catalogue) {
        if (runs_after_another_row(rule.id)) continue;
        run_row(rule, instructions, source, options, diagnostics, findings);
        for (const RunsAfter& entry : kRunsAfter) {
            if (entry.after != rule.id) continue;
            for (const Rule& follower : catalogue) {
                if (follower.id == entry.row) run_row(follower, instructions, source, options, diagnostics, findings);
            }
        }
    }
    return findings;
}

}  // namespace

std::vector<Finding> run_catalogue_checks(const std::vector<Instruction>& instructions, std::string_view source,
                                          const LintOptions& options) {
    return run_rows(instructions, source, options, nullptr);
}

std::vector<Finding> run_catalogue_checks(const ParsedDockerfile& parsed, std::string_view source,
                                          const LintOptions& options) {
    return run_rows(parsed.instructions, source, options, &parsed.diagnostics);
}

}  // namespace kilnar
