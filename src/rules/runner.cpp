#include "rules/runner.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "parser/parser.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr std::size_t kNoRow = std::size(catalogue_rows::kRows);

// Findings the rows after the diagnostics row and the later steps of a
// file's lint usually add at most.
constexpr std::size_t kLaterFindingsRoom = 256;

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

// What the runner knows of the diagnostics of the parse the instructions
// came from: the diagnostics themselves, only how many there were, or nothing.
struct KnownDiagnostics {
    const std::vector<ParseDiagnostic>* kept = nullptr;
    std::optional<std::size_t> count;
};

// The findings of a diagnostics row, written straight into `findings`: a
// file can have a diagnostic on each of a million lines, so they never wait
// in a list of their own to be copied over.
void append_diagnostic_findings(const Rule& rule, std::string_view source, const KnownDiagnostics& known,
                                std::vector<Finding>& findings) {
    const DiagnosticFinding convert = rule.traits.finding_from_diagnostic;
    if (known.kept != nullptr) {
        findings.reserve(findings.size() + known.kept->size());
        for (const ParseDiagnostic& diagnostic : *known.kept) findings.push_back(convert(diagnostic));
        return;
    }
    if (known.count == 0) return;
    // Room for the later rows and steps too, so the list is not moved once it is large.
    if (known.count) findings.reserve(findings.size() + *known.count + kLaterFindingsRoom);
    parse_dockerfile(source, [&](ParseDiagnostic&& diagnostic) { findings.push_back(convert(diagnostic)); });
}

// Runs an enabled row.
void run_row(const Rule& rule, const std::vector<Instruction>& instructions, std::string_view source,
             const KnownDiagnostics& known, std::vector<Finding>& findings) {
    if (rule.traits.finding_from_diagnostic != nullptr) {
        append_diagnostic_findings(rule, source, known, findings);
        if (rule.traits.check_beside_diagnostics == nullptr) return;
        std::vector<Finding> beside = rule.traits.check_beside_diagnostics(instructions, source);
        findings.insert(findings.end(), std::make_move_iterator(beside.begin()), std::make_move_iterator(beside.end()));
        return;
    }
    std::vector<Finding> found = rule.check(instructions, source);
    findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

bool is_onbuild_run(const Instruction& instruction) {
    if (instruction.keyword != "ONBUILD") return false;
    const std::optional<std::string_view> trigger = WhiteSpaceWords(instruction.arguments_without_flags).next();
    return trigger && trigger->size() == 3 && ascii_upper(*trigger) == "RUN";
}

// The instructions as the rows that read ONBUILD triggers see them: each
// `ONBUILD RUN` replaced by the RUN it carries, read from the source with
// the ONBUILD keyword blanked, so that every offset, line and column of the
// RUN is its place in the file. Nothing when the file has no such trigger,
// or (as a parse that differs elsewhere would show) it cannot be read so.
std::optional<std::vector<Instruction>> with_carried_runs(const std::vector<Instruction>& instructions,
                                                          std::string_view source) {
    // A look at each keyword: cheaper than the scope's keyword index for the
    // rows that do not ask for it.
    if (std::none_of(instructions.begin(), instructions.end(), is_onbuild_run)) return std::nullopt;
    std::string blanked(source);
    for (const Instruction& instruction : instructions) {
        if (!is_onbuild_run(instruction)) continue;
        const Span& keyword = instruction.keyword_span;
        if (keyword.end_offset > blanked.size() || keyword.start_offset > keyword.end_offset) return std::nullopt;
        std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(keyword.start_offset),
                  blanked.begin() + static_cast<std::ptrdiff_t>(keyword.end_offset), ' ');
    }
    std::vector<Instruction> carried = parse_dockerfile_instructions(blanked);
    if (carried.size() != instructions.size()) return std::nullopt;
    std::vector<Instruction> read(instructions);
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (!is_onbuild_run(read[i])) continue;
        if (carried[i].keyword != "RUN" || carried[i].span.end_offset != read[i].span.end_offset) return std::nullopt;
        read[i] = std::move(carried[i]);
    }
    return read;
}

std::vector<Finding> run_rows(const std::vector<Instruction>& instructions, std::string_view source,
                              const LintOptions& options, const KnownDiagnostics& known) {
    std::vector<Finding> findings;
    // Analyses that several checks ask for are computed once for the file.
    const LintScope scope(instructions);
    // The file as the rows that read ONBUILD triggers see it, read when the
    // first of them runs: most selections have none.
    std::optional<std::optional<std::vector<Instruction>>> carried;
    const auto run = [&](const Rule& rule) {
        if (rule.traits.reported_by_another_step || !is_rule_enabled(options, rule)) return;
        if (rule.traits.reads_onbuild_runs) {
            if (!carried) carried.emplace(with_carried_runs(instructions, source));
            if (*carried) {
                const LintScope carried_scope(**carried);
                run_row(rule, **carried, source, known, findings);
                return;
            }
        }
        run_row(rule, instructions, source, known, findings);
    };
    const std::span<const Rule> catalogue = rule_catalogue();
    for (std::size_t row = 0; row < catalogue.size(); ++row) {
        if (!catalogue[row].traits.runs_after.empty()) continue;
        run(catalogue[row]);
        if (kFollowers[row] != kNoRow) run(catalogue[kFollowers[row]]);
    }
    return findings;
}

}  // namespace

std::vector<Finding> run_catalogue_checks(const std::vector<Instruction>& instructions, std::string_view source,
                                          const LintOptions& options) {
    return run_rows(instructions, source, options, {.kept = nullptr, .count = std::nullopt});
}

std::vector<Finding> run_catalogue_checks(const ParsedDockerfile& parsed, std::string_view source,
                                          const LintOptions& options) {
    return run_rows(parsed.instructions, source, options, {.kept = &parsed.diagnostics, .count = std::nullopt});
}

std::vector<Finding> run_catalogue_checks(const std::vector<Instruction>& instructions, std::string_view source,
                                          const LintOptions& options, std::size_t diagnostic_count) {
    return run_rows(instructions, source, options, {.kept = nullptr, .count = diagnostic_count});
}

}  // namespace kilnar
