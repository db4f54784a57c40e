// Stage naming checks: unnamed intermediate stages, duplicate, reserved and
// upper-case aliases, and the casing of the AS word.
#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// Reports stage-naming problems in the FROM instructions of a Dockerfile, with one check function
// per rule that takes the parsed instruction list and returns that rule's findings. Each check
// walks the FROM instructions in order. The checks that read aliases skip any FROM whose arguments
// do not parse, and they take alias values from parse_from_arguments or a FromExpansion, which
// also resolves variable references before a name is judged. Findings sit either on the
// instruction's line or on the source word that holds the alias or AS as written, and only DF079
// attaches a fix.
constexpr const Rule& kDf023 = catalogue_row("DF023");
constexpr const Rule& kDf042 = catalogue_row("DF042");
constexpr const Rule& kDf079 = catalogue_row("DF079");
constexpr const Rule& kDf084 = catalogue_row("DF084");
constexpr const Rule& kDf085 = catalogue_row("DF085");

// Only the bytes a to z count, so a mixed-case keyword such as From counts as lower case just as
// from does, and DF079 compares these yes-or-no answers, not exact spellings.
bool has_ascii_lower(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The first word whose unquoted value is `value`, byte for byte.
std::optional<ArgumentWord> word_with_value(const Instruction& instruction, std::string_view value) {
    // The match is on the unquoted value, so a quoted alias is still found, and the word is
    // returned by value, span included, for placing the finding.
    const auto word = std::find_if(instruction.words.begin(), instruction.words.end(),
                                   [value](const ArgumentWord& w) { return w.value == value; });
    if (word == instruction.words.end()) return std::nullopt;
    return *word;
}

}  // namespace

// DF023: a stage other than the last has no alias.
std::vector<Finding> check_df023(const std::vector<Instruction>& instructions, std::string_view) {
    const auto froms = instructions_with_keyword(instructions, "FROM");
    std::vector<Finding> findings;
    // The last FROM is exempt because it names the final stage, and with a single FROM the loop
    // does not run at all.
    for (std::size_t i = 0; i + 1 < froms.size(); ++i) {
        const auto from = parse_from_arguments(froms[i]->arguments);
        if (!from || from->alias) continue;
        findings.push_back(kDf023.finding_at_line(
            froms[i]->line, "Multi-stage FROM without AS alias \u2014 hard to reference later",
            "Multi-stage FROM without an alias. How will you COPY --from=... this? By index? \"--from=2\"? That's "
            "fragile. Give your stages names like a civilized person. FROM golang:1.21 AS builder."));
    }
    return findings;
}

// DF042: two stages share an alias (any letter case).
std::vector<Finding> check_df042(const std::vector<Instruction>& instructions, std::string_view) {
    // Maps each alias to the line of its first FROM, so aliases that differ only in letter case
    // collide here.
    StageTable<std::uint64_t> first_declared(AliasCase::Unicode);
    FromExpansion from_words(instructions);
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        const auto from = from_words.parse(instruction->arguments);
        if (!from || !from->alias) continue;
        const std::string_view alias = *from->alias;
        if (const std::uint64_t* line = first_declared.find(alias)) {
            findings.push_back(kDf042.finding_at_line(
                instruction->line, fmt::format("FROM alias '{}' is already defined on line {}", alias, *line),
                fmt::format("Two stages named '{}'. Docker uses the last one; the first is dead "
                            "code. Give your stages unique names.",
                            alias)));
        } else {
            // Only the first declaration is stored, so a third stage with the same alias still
            // reports the first line, not the second.
            first_declared.store(alias, instruction->line);
        }
    }
    return findings;
}

// DF079: the AS word is cased differently from the FROM keyword.
std::vector<Finding> check_df079(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        const WordList& words = instruction->words;
        std::size_t as = 0;
        while (as < words.size() && !ascii_iequals(words.value(as), "as")) ++as;
        if (as == words.size()) continue;
        const std::string_view keyword = span_text(source, instruction->keyword_span);
        const std::string_view as_raw = words.raw(as);
        // The casing test is coarse, so FROM x As y is reported (the keyword has no lower case, As
        // has), while From x aS y passes because both hold a lower-case letter.
        if (has_ascii_lower(keyword) == has_ascii_lower(as_raw)) continue;
        // The fix follows the keyword, giving as when the keyword has any lower-case letter and AS
        // otherwise.
        const std::string matching = has_ascii_lower(keyword) ? "as" : "AS";
        findings.push_back(
            kDf079
                .finding(words[as].span, fmt::format("'{}' should use the same casing as '{}'", as_raw, keyword),
                         "FROM and AS are on the same team. Give them matching uniforms.")
                .with_fix(safe_fix(fmt::format("Write {}", matching), {replacement(words[as].span, matching)})));
    }
    return findings;
}

// DF084: a stage named "scratch".
std::vector<Finding> check_df084(const std::vector<Instruction>& instructions, std::string_view) {
    FromExpansion from_words(instructions);
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        const auto from = parse_from_arguments(instruction->arguments);
        // The alias is judged after expansion, so a variable reference that expands to a scratch
        // image is reported as well.
        if (!from || !from->alias || !is_scratch_image(from_words.expand(*from->alias))) continue;
        // With no word whose value equals the alias as written, there is no span to point at and
        // nothing is reported.
        if (const std::optional<ArgumentWord> word = word_with_value(*instruction, *from->alias)) {
            findings.push_back(kDf084.finding(word->span, "Stage name 'scratch' is reserved",
                                              "Calling a stage scratch can confuse readers with Docker's special "
                                              "empty image. Use a descriptive stage name."));
        }
    }
    return findings;
}

// DF085: a stage alias with ASCII upper-case letters.
std::vector<Finding> check_df085(const std::vector<Instruction>& instructions, std::string_view) {
    FromExpansion from_words(instructions);
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        const auto from = parse_from_arguments(instruction->arguments);
        if (!from || !from->alias) continue;
        // Judged as the builder names the stage; a reference without a default is no name yet.
        const std::string_view alias = from_words.expand(*from->alias);
        // A remaining $ means the reference did not resolve, and an alias equal to its lowered
        // form has no ASCII upper case; Builder lowers to builder and so is reported.
        if (contains(alias, "$") || ascii_lower(alias) == alias) continue;
        if (const std::optional<ArgumentWord> word = word_with_value(*instruction, *from->alias)) {
            findings.push_back(kDf085.finding(word->span, fmt::format("Stage name '{}' should be lowercase", alias),
                                              "Stage names are case-sensitive, which is a terrible place for a "
                                              "surprise. Keep them lowercase."));
        }
    }
    return findings;
}

}  // namespace kilnar
