/*
 * Turns a duration text into a signed count of nanoseconds by walking it one segment at a time.
 * Each segment is an integer part, an optional fraction and a unit name looked up in a fixed
 * table, and the segments are summed with a range check before each addition. Magnitudes are kept
 * unsigned, up to 2^63, so the most negative int64 can still be produced, and the sign is applied
 * only at the end.
 */
#include "support/duration.hpp"

#include <array>
#include <limits>

namespace kilnar {

namespace {

// 2^63, the magnitude of the most negative int64; every running value and total is bounded by it.
constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

struct Unit {
    std::string_view name;
    std::uint64_t nanoseconds;
};

// Matched against the unit text exactly; both micro spellings share the factor of "us".
constexpr std::array<Unit, 8> kUnits = {{
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},
    {"\u03bcs", 1'000},
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of `text` as a number, taken off `text`; false when it
// passes 2^63.
bool take_integer(std::string_view& text, std::uint64_t& value) {
    value = 0;
    std::size_t i = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        // Tested before multiplying so value * 10 cannot wrap: 922337203685477580 * 10 + 9 still
        // fits in 64 bits, and the test after it rejects anything above 2^63.
        if (value > kSignBit / 10) return false;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > kSignBit) return false;
    }
    text.remove_prefix(i);
    return true;
}

// The leading digits of a fraction, with the power of ten they are scaled
// by; digits past what 63 bits hold are read and dropped.
void take_fraction(std::string_view& text, std::uint64_t& value, double& scale) {
    value = 0;
    scale = 1;
    bool overflow = false;
    std::size_t i = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        // After overflow the loop still consumes the digits, so they are not mistaken for a unit,
        // but scale stops growing, so the digits already kept keep their weight.
        if (overflow) continue;
        if (value > (kSignBit - 1) / 10) {
            overflow = true;
            continue;
        }
        const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (next > kSignBit) {
            overflow = true;
            continue;
        }
        value = next;
        scale *= 10;
    }
    text.remove_prefix(i);
}

}  // namespace

std::variant<std::int64_t, DurationError> parse_duration(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A bare "0", also "-0" or "+0", is the only number accepted without a unit.
    if (text == "0") return std::int64_t{0};
    if (text.empty()) return DurationError::Invalid;
    std::uint64_t total = 0;
    while (!text.empty()) {
        if (text.front() != '.' && !is_digit(text.front())) return DurationError::Invalid;
        const std::size_t before_integer = text.size();
        std::uint64_t value = 0;
        if (!take_integer(text, value)) return DurationError::Invalid;
        // Compares lengths because value 0 cannot tell "0s" from ".5s".
        const bool has_integer = text.size() != before_integer;
        std::uint64_t fraction = 0;
        double scale = 1;
        bool has_fraction = false;
        if (!text.empty() && text.front() == '.') {
            text.remove_prefix(1);
            const std::size_t before_fraction = text.size();
            take_fraction(text, fraction, scale);
            has_fraction = text.size() != before_fraction;
        }
        // A point with digits on neither side, as in ".s", is invalid, while "5.s" passes as five
        // seconds.
        if (!has_integer && !has_fraction) return DurationError::Invalid;
        std::size_t unit_length = 0;
        while (unit_length < text.size() && text[unit_length] != '.' && !is_digit(text[unit_length])) ++unit_length;
        // The unit runs up to the next digit or point, so "1h30m" yields "h" and then a new
        // segment "30m"; a number at the very end gives MissingUnit.
        if (unit_length == 0) return DurationError::MissingUnit;
        const std::string_view unit_name = text.substr(0, unit_length);
        text.remove_prefix(unit_length);
        const Unit* unit = nullptr;
        for (const Unit& known : kUnits) {
            if (known.name == unit_name) unit = &known;
        }
        if (unit == nullptr) return DurationError::UnknownUnit;
        // Keeps value * nanoseconds within 2^63: for "h" the integer part may be at most 2562047.
        if (value > kSignBit / unit->nanoseconds) return DurationError::Invalid;
        value *= unit->nanoseconds;
        // The fraction adds fraction * unit / scale, truncated: "1.5h" adds 5 * 3600000000000 / 10
        // = 1800000000000 to 3600000000000.
        if (fraction > 0) {
            // At most an hour's worth of nanoseconds, so a double is exact enough.
            value += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                                (static_cast<double>(unit->nanoseconds) / scale));
            if (value > kSignBit) return DurationError::Invalid;
        }
        // Written as a subtraction so that total + value cannot wrap.
        if (value > kSignBit - total) return DurationError::Invalid;
        total += value;
    }
    // A magnitude of exactly 2^63 exists only as the negative minimum, so it is returned directly
    // instead of being negated from a signed value.
    if (negative)
        return total == kSignBit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(total);
    // A positive total of exactly 2^63 is one past the int64 maximum.
    if (total > kSignBit - 1) return DurationError::Invalid;
    return static_cast<std::int64_t>(total);
}

}  // namespace kilnar
