#pragma once
// Durations as the container builder reads them (HEALTHCHECK intervals):
// an optional sign, then one or more decimal numbers, each with a unit:
// "ns", "us" (or with U+00B5 or U+03BC for the "u"), "ms", "s", "m", "h";
// a number may carry a fraction ("1.5h") or start with its point (".5s").
// A lone "0" needs no unit. The value must fit a signed 64-bit count of
// nanoseconds. No blanks anywhere.
#include <cstdint>
#include <string_view>
#include <variant>

namespace kilnar {

enum class DurationError : std::uint8_t {
    Invalid,      // not of the form above, or out of range
    MissingUnit,  // a number without a unit, "30"
    UnknownUnit,  // a unit not listed above, "30sec"
};

// Nanoseconds (negative for a "-" sign), or why `text` is no duration.
std::variant<std::int64_t, DurationError> parse_duration(std::string_view text);

}  // namespace kilnar
