// Base image tag check: FROM images named by "latest", or by neither tag nor
// digest, after the global build-argument defaults are substituted.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/analysis/variable_substitution.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf001 = catalogue_row("DF001");

// Substitution results by image word: a file that repeats a FROM line pays
// for its substitution once.
class ImageSubstitutions {
public:
    ImageSubstitutions(VariableDefaults defaults, std::size_t budget)
        : defaults_(std::move(defaults)), budget_(budget) {}

    std::optional<std::string_view> operator()(std::string_view image_word) {
        if (image_word.find('$') == std::string_view::npos) return image_word;
        auto [entry, inserted] = results_.try_emplace(image_word);
        if (inserted) entry->second = substitute_variables(image_word, defaults_, budget_, UnknownNames::Fail);
        if (!entry->second) return std::nullopt;
        return std::string_view(*entry->second);
    }

private:
    VariableDefaults defaults_;
    std::size_t budget_;
    std::unordered_map<std::string_view, std::optional<std::string>> results_;
};

// The tag (after the last ':' of the last path segment) has a piece "latest";
// without a tag, the reference is unpinned unless it carries a digest.
bool uses_unpinned_tag(std::string_view reference) {
    const std::size_t slash = reference.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
    const std::size_t colon = segment.rfind(':');
    if (colon == std::string_view::npos) return reference.find('@') == std::string_view::npos;
    std::string_view tag = segment.substr(colon + 1);
    while (true) {
        const std::size_t separator = tag.find_first_of("-._");
        if (ascii_iequals(tag.substr(0, separator), "latest")) return true;
        if (separator == std::string_view::npos) return false;
        tag.remove_prefix(separator + 1);
    }
}

}  // namespace

// DF001: unpinned base image tags.
std::vector<Finding> check_df001(const std::vector<Instruction>& instructions, std::string_view source) {
    ImageSubstitutions substitute(global_arg_defaults(instructions, ArgWords::First), substitution_budget(source));
    StageTable<bool> earlier_stages(AliasCase::Unicode);
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        const auto from = parse_from_arguments(instruction->arguments);
        if (!from) continue;
        if (const auto substituted = substitute(from->image)) {
            const std::string_view candidate = trim_quotes(*substituted);
            const bool skipped = candidate.find('$') != std::string_view::npos ||
                                 earlier_stages.find(candidate) != nullptr || is_scratch_image(candidate);
            if (!skipped && uses_unpinned_tag(candidate)) {
                findings.push_back(kDf001.finding_at_line(
                    instruction->line, fmt::format("'{}' uses an unpinned image tag", candidate),
                    "Pinning to 'latest' is like ordering 'whatever' at a restaurant and then complaining when your "
                    "image breaks in prod. Use a real tag."));
            }
        }
        // Recorded only after the instruction's own test: a stage never names itself.
        if (from->alias) earlier_stages.store(*from->alias, true);
    }
    return findings;
}

}  // namespace kilnar
