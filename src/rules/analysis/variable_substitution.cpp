/*
 * Expands $NAME and ${NAME} references from a map of defaults in repeated whole-text passes until
 * the text stops changing. next_reference finds each reference, substitution_pass replaces those
 * that have a default once under a size limit, and substitute_variables repeats passes. Each
 * replacing pass's output is charged to a budget that the caller shares across one file.
 * global_arg_defaults builds the map from the ARG words before the first FROM.
 */
#include "rules/analysis/variable_substitution.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

namespace {

// Defaults that repeat a variable double the text with every pass; a text
// past this size is treated like a chain that never ends.
constexpr std::size_t kMaxSubstitutedSize = 64 * 1024;
// A chain settles within eight passes: A="$B" and B="x" turn "$A" into "$B", then "x", and a third
// pass changes nothing.
constexpr int kMaxSubstitutionPasses = 8;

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
        // An unclosed "${A" falls through to the bare-name test, which fails on "{", so the search
        // moves on to the next "$".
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
PassResult substitution_pass(std::string_view text, const VariableDefaults& defaults, std::size_t limit) {
    PassResult result;
    // Text after copied, unknown references included, is appended only with the next replacement
    // or with the tail.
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
            // Checked before appending, so a replacing pass never builds text past the limit.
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
    // A text already past the limit counts as too large only if something in it was replaced.
    result.too_large = result.text.size() > limit && result.replaced;
    return result;
}

}  // namespace

// 1 MiB plus 8 bytes per source byte: a 1000-byte source gives 1,056,576.
std::size_t substitution_budget(std::string_view source) { return 1024 * 1024 + 8 * source.size(); }

std::optional<std::string> substitute_variables(std::string_view text, const VariableDefaults& defaults,
                                                std::size_t& budget, UnknownNames unknown) {
    std::string current(text);
    for (int pass = 0; pass < kMaxSubstitutionPasses; ++pass) {
        // Capping each pass at the remaining budget keeps the subtraction below from going under
        // zero.
        PassResult next = substitution_pass(current, defaults, std::min(kMaxSubstitutedSize, budget));
        if (next.too_large) return std::nullopt;
        if (next.replaced) budget -= next.text.size();
        // The fixed point: unknown names are kept in the text on every pass, so this last pass
        // still sees them.
        if (next.text == current) {
            if (next.unresolved && unknown == UnknownNames::Fail) return std::nullopt;
            return current;
        }
        current = std::move(next.text);
    }
    // A chain that has not settled is accepted only when no "$" remains.
    if (current.find('$') != std::string::npos) return std::nullopt;
    return current;
}

VariableDefaults global_arg_defaults(const std::vector<Instruction>& instructions, ArgWords words) {
    VariableDefaults defaults;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") break;
        if (instruction.keyword != "ARG") continue;
        const std::size_t count = words == ArgWords::First ? std::min<std::size_t>(1, instruction.words.size())
                                                           : instruction.words.size();
        for (std::size_t i = 0; i < count; ++i) {
            const ArgumentWord& word = instruction.words[i];
            const std::string_view value = word.value;
            // Split at the first "=": "A=b=c" gives A the default "b=c", and a word without "="
            // declares nothing.
            const std::size_t equals = value.find('=');
            if (equals == std::string_view::npos) continue;
            defaults.insert_or_assign(std::string(value.substr(0, equals)), std::string(value.substr(equals + 1)));
        }
    }
    return defaults;
}

}  // namespace kilnar
