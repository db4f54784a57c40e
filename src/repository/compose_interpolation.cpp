/*
 * Expands Compose variable references in one string in a single left-to-right pass, appending
 * literal text and each resolved value; any failure gives none for the whole string. Braced
 * expressions go to braced_value, bare names are looked up directly, and values are appended
 * without being rescanned, so a "$" inside a value stays literal.
 */
#include "repository/compose_interpolation.hpp"

#include <filesystem>

#include "support/text.hpp"

namespace kilnar {

namespace {

// A name may begin with a digit: "$1" looks up the name "1".
constexpr bool is_name_char(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

std::size_t name_length(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && is_name_char(text[end])) ++end;
    return end - from;
}

// The value of one braced expression (the text between "${" and "}").
std::optional<std::string> braced_value(std::string_view inside, const ComposeVariables& variables) {
    const std::size_t length = name_length(inside, 0);
    // "${}" and "${:-x}" have no name and fail.
    if (length == 0) return std::nullopt;
    const auto found = variables.find(inside.substr(0, length));
    const bool set = found != variables.end();
    const bool non_empty = set && !found->second.empty();
    const std::string value = set ? found->second : std::string();
    std::string_view rest = inside.substr(length);
    // Plain "${A}": a set but empty A gives "", an unset one fails.
    if (rest.empty()) {
        if (!set) return std::nullopt;
        return value;
    }
    // With a colon the operator treats an empty value like an unset one.
    const bool colon = rest.front() == ':';
    if (colon) rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    const char op = rest.front();
    const std::string word(rest.substr(1));
    // With A set to "": "${A-x}" gives "", "${A:-x}" gives "x", "${A+y}" gives "y" and "${A:+y}"
    // gives "".
    const bool counts = colon ? non_empty : set;
    switch (op) {
        case '-': return counts ? value : word;
        case '+': return counts ? word : std::string();
        case '?':
            if (!counts) return std::nullopt;
            return value;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> interpolate_compose_value(std::string_view text, const ComposeVariables& variables,
                                                     std::optional<std::string_view> home) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, dollar - i));
        // A "$" at the very end is a lone dollar and fails.
        if (dollar + 1 >= text.size()) return std::nullopt;
        const char next = text[dollar + 1];
        if (next == '$') {
            out += '$';
            i = dollar + 2;
        } else if (next == '{') {
            // The first "}" closes the expression, so "${A:-${B}}" passes "A:-${B" and keeps the
            // last "}" as text.
            const std::size_t close = text.find('}', dollar + 2);
            if (close == std::string_view::npos) return std::nullopt;
            auto value = braced_value(text.substr(dollar + 2, close - dollar - 2), variables);
            if (!value) return std::nullopt;
            out += *value;
            i = close + 1;
        } else if (is_name_char(next)) {
            const std::size_t length = name_length(text, dollar + 1);
            const auto found = variables.find(text.substr(dollar + 1, length));
            // A bare name must be set: "$A" fails where "${A-}" would give "".
            if (found == variables.end()) return std::nullopt;
            out += found->second;
            i = dollar + 1 + length;
        } else {
            // Any other character after "$", such as "$/" or "$-", fails.
            return std::nullopt;
        }
    }
    // Tilde expansion applies to the interpolated result: with HOME "/home/u", "~/app" gives
    // "/home/u/app", while "~app" stays as it is.
    if (home && (out == "~" || out.starts_with("~/"))) {
        const std::string_view rest = out == "~" ? std::string_view() : std::string_view(out).substr(2);
        return (std::filesystem::path(*home) / rest).string();
    }
    return out;
}

}  // namespace kilnar
