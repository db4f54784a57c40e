#pragma once
// The invocations of a command word in a script, each with the text after
// the word up to the end of its command, found as a pattern of the form
//     (?i)\b(?:NAME|NAME...)\b(?P<body>[^;&|\n]*)
// finds them (leftmost first, each search going on at the end of the
// previous match).
//
// Offsets are bytes of the script. Typical use:
//     static const Regex pattern(R"((?i)\b(?:apt-get|apt)\b(?P<body>[^;&|\n]*))");
//     for_each_invocation_body(script, pattern, [&](std::string_view body) { ... });
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "support/regex.hpp"

namespace kilnar {

// One match: the body group's text (a view into the script) and where the
// match ends.
struct InvocationBody {
    std::string_view body;
    std::size_t end = 0;
};

// The first match of the pattern described above at or after `from`.
std::optional<InvocationBody> next_invocation_body(std::string_view script, std::size_t from, const Regex& pattern);

// Calls `visit(body)` for every match, left to right, until it returns true;
// whether it did.
template <typename Visit>
bool for_each_invocation_body(std::string_view script, const Regex& pattern, Visit&& visit) {
    std::size_t from = 0;
    while (const std::optional<InvocationBody> found = next_invocation_body(script, from, pattern)) {
        if (visit(found->body)) return true;
        from = found->end;
    }
    return false;
}

// The text after the subcommand word of one invocation body, when the first
// word that is neither an option nor the value of one of `value_options` is
// `subcommand` (words compared in any ASCII case, quotes removed).
std::optional<std::string_view> subcommand_arguments(std::string_view body, std::string_view subcommand,
                                                     std::span<const std::string_view> value_options);

// For each invocation that `invocation` (as above) finds in the script, from
// left to right, the text after `subcommand` when the invocation runs that
// subcommand.
std::vector<std::string_view> collect_subcommand_arguments(std::string_view script, const Regex& invocation,
                                                           std::string_view subcommand,
                                                           std::span<const std::string_view> value_options);

// The text after `add` of each `apk add` of the script (`apk --no-cache add
// x`, `apk -X URL add x`), from left to right.
std::vector<std::string_view> apk_add_arguments(std::string_view script);

}  // namespace kilnar
