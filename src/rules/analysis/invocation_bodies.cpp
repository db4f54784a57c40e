#include "rules/analysis/invocation_bodies.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/fast_path.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

bool is_ascii_word_byte(char c) { return is_ascii_alphanumeric(c) || c == '_'; }
bool is_outside_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The end of the body that starts at `start`: the next ";", "&", "|" or line
// feed, else the script's end.
std::size_t body_end(std::string_view script, std::size_t start) {
    // A byte loop: find_first_of would look each byte up in the set with a call.
    while (start < script.size()) {
        const char c = script[start];
        if (c == ';' || c == '&' || c == '|' || c == '\n') break;
        ++start;
    }
    return start;
}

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
            if (is_ascii_white_space(c)) break;
            if (c == '\'' || c == '"') quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (quote == '"' && c == '\\') {
            ++i;
        }
        ++i;
    }
    return std::min(i, body.size());
}

}  // namespace

std::optional<InvocationBody> next_invocation_body(std::string_view script, std::size_t from,
                                                   std::span<const std::string_view> names, const Regex& pattern) {
    const std::string_view lead = names.front().substr(0, 2);
    // The engine's classes decide; no match starts between `from` and `at`.
    const auto by_pattern = [&](std::size_t at) -> std::optional<InvocationBody> {
        const std::optional<RegexCaptures> match = pattern.captures(script, at);
        if (!match) return std::nullopt;
        const std::optional<RegexMatch> body = match->name("body");
        return InvocationBody{body ? body->text : std::string_view{}, match->whole().end};
    };
    for (std::size_t at = ascii_ifind(script, lead, from); at != std::string_view::npos;
         at = ascii_ifind(script, lead, at + 1)) {
        if (at > 0 && is_outside_ascii(script[at - 1])) return by_pattern(at);
        if (at > 0 && is_ascii_word_byte(script[at - 1])) continue;  // no word boundary before
        for (const std::string_view name : names) {
            // The name's bytes and the one after it, where a letter outside
            // ASCII may match a "k" or "s" or continue the word.
            const std::string_view around = script.substr(at, name.size() + 1);
            if (std::any_of(around.begin(), around.end(), is_outside_ascii)) return by_pattern(at);
            if (!ascii_istarts_with(around, name)) continue;
            const std::size_t end = at + name.size();
            if (end < script.size() && is_ascii_word_byte(script[end])) continue;  // no word boundary after
            const std::size_t stop = body_end(script, end);
            return InvocationBody{script.substr(end, stop - end), stop};
        }
    }
    return std::nullopt;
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
            return body.substr(end);
        } else if (contains_ascii_iequal(value_options, value)) {
            skip_value = true;
        } else if (value.empty() || !value.starts_with('-')) {
            return std::nullopt;
        }
    }
}

std::vector<std::string_view> collect_subcommand_arguments(std::string_view script,
                                                           std::span<const std::string_view> names,
                                                           const Regex& invocation, std::string_view subcommand,
                                                           std::span<const std::string_view> value_options) {
    std::vector<std::string_view> collected;
    for_each_invocation_body(script, names, invocation, [&](std::string_view body) {
        if (const auto arguments = subcommand_arguments(body, subcommand, value_options)) {
            collected.push_back(*arguments);
        }
        return false;
    });
    return collected;
}

namespace {

constexpr std::string_view kAptNames[] = {"apt-get", "apt"};
constexpr std::string_view kApkNames[] = {"apk"};

const Regex& apk_invocation() {
    static const Regex apk(R"((?i)\bapk\b(?P<body>[^;&|\n]*))");
    return apk;
}

}  // namespace

std::vector<std::string_view> apk_add_arguments(std::string_view script) {
    // The global options that take a value, which may stand before `add`.
    static constexpr std::string_view value_options[] = {
        "--arch", "--cache-dir", "--keys-dir", "--repositories-file", "--repository", "--root", "-X"};
    return collect_subcommand_arguments(script, kApkNames, apk_invocation(), "add", value_options);
}

namespace {

// The bodies of the apt invocations, then those of the apk ones, each with
// where it starts.
template <bool kScanned>
std::vector<std::vector<std::pair<std::size_t, std::string_view>>> apt_and_apk_bodies(std::string_view script) {
    static const Regex apt(R"((?i)\b(?:apt-get|apt)\b(?P<body>[^;&|\n]*))");
    const Regex& apk = apk_invocation();
    const auto bodies = [&](std::span<const std::string_view> names, const Regex& pattern) {
        std::vector<std::pair<std::size_t, std::string_view>> found;
        if (kScanned) {
            for_each_invocation_body(script, names, pattern, [&](std::string_view body) {
                found.emplace_back(static_cast<std::size_t>(body.data() - script.data()), body);
                return false;
            });
        } else {
            for (const RegexCaptures& match : pattern.captures_all(script)) {
                const RegexMatch body = *match.name("body");
                found.emplace_back(body.start, body.text);
            }
        }
        return found;
    };
    return {bodies(kAptNames, apt), bodies(kApkNames, apk)};
}

const FastPathPair kInvocationBodiesPair(
    "InvocationBodies", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"apt", "APT-GET", "apt-get", "Apt-Get", "apt-getx", "apk", "APK",    "ap\u212A",
                                        "ap",  "-get",    "_",       "0",       "\u0663",   "add", "install"};
    },
    [](std::string_view script) { return apt_and_apk_bodies<true>(script); },
    [](std::string_view script) { return apt_and_apk_bodies<false>(script); });

}  // namespace

}  // namespace kilnar
