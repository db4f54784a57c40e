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

namespace {

constexpr std::string_view kAptNames[] = {"apt-get", "apt"};
constexpr std::string_view kApkNames[] = {"apk"};

// The bodies of the apt invocations, then those of the apk ones, each with
// where it starts.
template <bool kScanned>
std::vector<std::vector<std::pair<std::size_t, std::string_view>>> apt_and_apk_bodies(std::string_view script) {
    static const Regex apt(R"((?i)\b(?:apt-get|apt)\b(?P<body>[^;&|\n]*))");
    static const Regex apk(R"((?i)\bapk\b(?P<body>[^;&|\n]*))");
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
