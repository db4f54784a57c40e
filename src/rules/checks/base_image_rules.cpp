// Base image tag check: FROM images named by "latest", or by neither tag nor
// digest, after the global build-argument defaults are substituted.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf001 = catalogue_row("DF001");

using ArgDefaults = std::map<std::string, std::string, std::less<>>;

// Defaults of the build arguments declared before the first FROM. Only the
// first word of each ARG is read.
ArgDefaults global_arg_defaults(const std::vector<Instruction>& instructions) {
    ArgDefaults defaults;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") break;
        if (instruction.keyword != "ARG" || instruction.words.empty()) continue;
        const std::string_view word = instruction.words.front().value;
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) continue;
        defaults.insert_or_assign(std::string(word.substr(0, equals)), std::string(word.substr(equals + 1)));
    }
    return defaults;
}

// Defaults that repeat a variable double the text with every pass; a text
// past this size is treated like a chain that never ends.
constexpr std::size_t kMaxSubstitutedSize = 64 * 1024;
constexpr int kMaxSubstitutionPasses = 8;

// All substitutions of one file together build at most this much text, so
// many short FROM lines that each expand a large default cannot cost
// gigabytes; past it a substitution fails like an endless chain.
std::size_t substitution_budget(std::string_view source) { return 1024 * 1024 + 8 * source.size(); }

struct PassResult {
    std::string text;
    bool unresolved = false;
    bool replaced = false;
    bool too_large = false;
};

bool starts_name(char c) { return is_ascii_letter(c) || c == '_'; }
bool continues_name(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

struct Reference {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view name;
};

// The next match of \$(?:\{NAME\}|NAME), NAME = [A-Za-z_][A-Za-z0-9_]*, at or
// after `from`, found by hand: this runs for every pass of every FROM.
std::optional<Reference> next_reference(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('$', from); at != std::string_view::npos; at = text.find('$', at + 1)) {
        if (at + 1 >= text.size()) return std::nullopt;
        if (text[at + 1] == '{' && at + 2 < text.size() && starts_name(text[at + 2])) {
            std::size_t end = at + 3;
            while (end < text.size() && continues_name(text[end])) ++end;
            if (end < text.size() && text[end] == '}') return Reference{at, end + 1, text.substr(at + 2, end - at - 2)};
        }
        if (starts_name(text[at + 1])) {
            std::size_t end = at + 2;
            while (end < text.size() && continues_name(text[end])) ++end;
            return Reference{at, end, text.substr(at + 1, end - at - 1)};
        }
    }
    return std::nullopt;
}

// Replaces every $NAME and ${NAME} whose name has a default, once; too large
// when the replacements make the text longer than `limit`.
PassResult substitution_pass(std::string_view text, const ArgDefaults& defaults, std::size_t limit) {
    PassResult result;
    std::size_t copied = 0;
    for (std::size_t from = 0; from < text.size();) {
        const auto match = next_reference(text, from);
        if (!match) break;
        const Reference whole = *match;
        const auto entry = defaults.find(whole.name);
        if (entry == defaults.end()) {
            result.unresolved = true;
        } else {
            const std::string_view before = text.substr(copied, whole.start - copied);
            if (result.text.size() + before.size() + entry->second.size() > limit) {
                result.too_large = true;
                return result;
            }
            result.text.append(before);
            result.text.append(entry->second);
            copied = whole.end;
        }
        from = whole.end;
    }
    result.text.append(text.substr(copied));
    result.replaced = copied > 0;
    result.too_large = result.text.size() > limit && result.replaced;
    return result;
}

// The image word with build-argument defaults substituted, following defaults
// that refer to other arguments for up to eight passes; none when a name has
// no default or the chain does not settle. Every text a pass builds by
// replacing is taken from `budget`.
std::optional<std::string> substitute_build_args(std::string_view image_word, const ArgDefaults& defaults,
                                                 std::size_t& budget) {
    std::string current(image_word);
    for (int pass = 0; pass < kMaxSubstitutionPasses; ++pass) {
        PassResult next = substitution_pass(current, defaults, std::min(kMaxSubstitutedSize, budget));
        if (next.too_large) return std::nullopt;
        if (next.replaced) budget -= next.text.size();
        if (next.text == current) {
            if (next.unresolved) return std::nullopt;
            return current;
        }
        current = std::move(next.text);
    }
    if (current.find('$') != std::string::npos) return std::nullopt;
    return current;
}

// Substitution results by image word: a file that repeats a FROM line pays
// for its substitution once.
class ImageSubstitutions {
public:
    ImageSubstitutions(ArgDefaults defaults, std::size_t budget) : defaults_(std::move(defaults)), budget_(budget) {}

    std::optional<std::string_view> operator()(std::string_view image_word) {
        if (image_word.find('$') == std::string_view::npos) return image_word;
        auto [entry, inserted] = results_.try_emplace(image_word);
        if (inserted) entry->second = substitute_build_args(image_word, defaults_, budget_);
        if (!entry->second) return std::nullopt;
        return std::string_view(*entry->second);
    }

private:
    ArgDefaults defaults_;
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
    ImageSubstitutions substitute(global_arg_defaults(instructions), substitution_budget(source));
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
                    instruction->line,
                    fmt::format("'{}' uses an unpinned image tag", candidate),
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
