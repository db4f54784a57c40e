/*
 * Finds command invocations in a script with a regex and reads the subcommand after each one.
 * next_invocation_body runs one search and returns the body group with the match end.
 * collect_subcommand_arguments walks every body through for_each_invocation_body and keeps what
 * subcommand_arguments returns, which splits words with shell_word_end. apk_add_arguments supplies
 * the apk pattern and apk's value-taking options.
 */
#include "rules/analysis/invocation_bodies.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/text.hpp"

namespace kilnar {

namespace {

bool contains_ascii_iequal(std::span<const std::string_view> list, std::string_view word) {
    return std::any_of(list.begin(), list.end(), [word](std::string_view entry) { return ascii_iequals(entry, word); });
}

// The end of the shell word that starts at `start`: the next separator byte
// outside quotes. Inside double quotes a backslash takes the next byte along.
std::size_t shell_word_end(std::string_view body, std::size_t start) {
    char quote = 0;
    std::size_t i = start;
    while (i < body.size()) {
        const char c = body[i];
        if (quote == 0) {
            // Quotes are tracked only to find the end and stay in the word. A quote left open runs
            // the word to the end of the body.
            if (is_ascii_white_space(c)) break;
            if (c == '\'' || c == '"') quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (quote == '"' && c == '\\') {
            // The skipped byte may lie past the end, so the result below is clamped with min.
            ++i;
        }
        ++i;
    }
    return std::min(i, body.size());
}

}  // namespace

std::optional<InvocationBody> next_invocation_body(std::string_view script, std::size_t from, const Regex& pattern) {
    const std::optional<RegexCaptures> match = pattern.captures(script, from);
    if (!match) return std::nullopt;
    const std::optional<RegexMatch> body = match->name("body");
    // A pattern without a body group gives an empty body, not a missing match.
    return InvocationBody{body ? body->text : std::string_view{}, match->whole().end};
}

std::optional<std::string_view> subcommand_arguments(std::string_view body, std::string_view subcommand,
                                                     std::span<const std::string_view> value_options) {
    bool skip_value = false;
    std::size_t pos = 0;
    while (true) {
        while (pos < body.size() && is_ascii_white_space(body[pos])) ++pos;
        if (pos == body.size()) return std::nullopt;
        const std::size_t end = shell_word_end(body, pos);
        const std::string_view value = trim_quotes(body.substr(pos, end - pos));
        pos = end;
        if (skip_value) {
            skip_value = false;
        } else if (ascii_iequals(value, subcommand)) {
            // The result begins right after the subcommand word, leading blank included.
            return body.substr(end);
        } else if (contains_ascii_iequal(value_options, value)) {
            // The next word is consumed as this option's value, so in "-X URL add x" the URL is
            // skipped.
            skip_value = true;
        } else if (value.empty() || !value.starts_with('-')) {
            return std::nullopt;
        }
    }
}

std::vector<std::string_view> collect_subcommand_arguments(std::string_view script, const Regex& invocation,
                                                           std::string_view subcommand,
                                                           std::span<const std::string_view> value_options) {
    std::vector<std::string_view> collected;
    for_each_invocation_body(script, invocation, [&](std::string_view body) {
        if (const auto arguments = subcommand_arguments(body, subcommand, value_options)) {
            collected.push_back(*arguments);
        }
        // Returning false keeps the walk going over every match.
        return false;
    });
    return collected;
}

namespace {

const Regex& apk_invocation() {
    // The body stops at ";", "&", "|" or a line feed, so each invocation reads only its own
    // command.
    static const Regex apk(R"((?i)\bapk\b(?P<body>[^;&|\n]*))");
    return apk;
}

}  // namespace

std::vector<std::string_view> apk_add_arguments(std::string_view script) {
    // The global options that take a value, which may stand before `add`.
    static constexpr std::string_view value_options[] = {
        "--arch", "--cache-dir", "--keys-dir", "--repositories-file", "--repository", "--root", "-X"};
    return collect_subcommand_arguments(script, apk_invocation(), "add", value_options);
}

}  // namespace kilnar
