#include "rules/runner.hpp"

#include <array>
#include <iterator>

#include "rules/catalogue.hpp"
#include "rules/selection.hpp"

namespace kilnar {

namespace {

constexpr std::size_t kNoRow = std::size(catalogue_rows::kRows);

// For each row, the row that runs right after it (`RowTraits::runs_after`),
// or kNoRow; found while compiling, at most one per row.
constexpr std::array<std::size_t, kNoRow> kFollowers = [] {
    std::array<std::size_t, kNoRow> followers{};
    followers.fill(kNoRow);
    for (std::size_t row = 0; row < kNoRow; ++row) {
        const std::string_view after = catalogue_rows::kRows[row].traits.runs_after;
        if (after.empty()) continue;
        std::size_t leader = 0;
        while (leader < kNoRow && catalogue_rows::kRows[leader].id != after) ++leader;
        if (leader == kNoRow) throw "runs_after names no catalogue row";
        if (followers[leader] != kNoRow) throw "two rows run after the same row";
        followers[leader] = row;
    }
    return followers;
}();

// `diagnostics`, when given, are those of the parse the instructions came from.
void run_row(const Rule& rule, const std::vector<Instruction>& instructions, std::string_view source,
             const LintOptions& options, const std::vector<ParseDiagnostic>* diagnostics,
             std::vector<Finding>& findings) {
    if (!rule.traits.run_by_runner || !is_rule_enabled(options, rule)) return;
    std::vector<Finding> found = diagnostics != nullptr && rule.traits.findings_from_diagnostics != nullptr
                                     ? rule.traits.findings_from_diagnostics(*diagnostics)
                                     : rule.check(instructions, source);
    findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

std::vector<Finding> run_rows(const std::vector<Instruction>& instructions, std::string_view source,
                              const LintOptions& options, const std::vector<ParseDiagnostic>* diagnostics) {
    std::vector<Finding> findings;
    const std::span<const Rule> catalogue = rule_catalogue();
    for (std::size_t row = 0; row < catalogue.size(); ++row) {
        if (!catalogue[row].traits.runs_after.empty()) continue;
        run_row(catalogue[row], instructions, source, options, diagnostics, findings);
        if (kFollowers[row] != kNoRow) {
            run_row(catalogue[kFollowers[row]], instructions, source, options, diagnostics, findings);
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
