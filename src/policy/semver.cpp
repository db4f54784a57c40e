/*
 * Validates Semantic Versioning strings by peeling off the build part at the first "+", then the
 * pre-release part at the first "-" of what is left. What remains must be exactly three
 * dot-separated version numbers without leading zeros.
 */
#include "policy/semver.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "support/text.hpp"

namespace kilnar {

namespace {

bool is_numeric_identifier(std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), is_ascii_digit) &&
           (part.size() == 1 || part.front() != '0');
}

bool is_version_number(std::string_view part) {
    std::uint64_t value = 0;
    // from_chars fails on values beyond 64 bits, so "18446744073709551616.0.0" is rejected.
    return is_numeric_identifier(part) &&
           std::from_chars(part.data(), part.data() + part.size(), value).ec == std::errc{};
}

bool is_alphanumeric_identifier(std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '-'; });
}

// Dot-separated, non-empty identifiers; pre-release identifiers that are
// all digits may not have a leading zero, build identifiers may.
bool are_identifiers(std::string_view text, bool pre_release) {
    for (std::string_view part : split(text, '.')) {
        if (!is_alphanumeric_identifier(part)) return false;
        const bool numeric = std::all_of(part.begin(), part.end(), is_ascii_digit);
        // "1.0.0-alpha.01" is rejected while "1.0.0+build.01" passes, since build identifiers may
        // keep a leading zero.
        if (pre_release && numeric && !is_numeric_identifier(part)) return false;
    }
    return true;
}

}  // namespace

bool is_valid_semver(std::string_view text) {
    std::string_view build;
    // Build is split off first so that a "-" inside it, as in "1.0.0+a-b", is not taken as a
    // pre-release start.
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        build = text.substr(plus + 1);
        if (!are_identifiers(build, false)) return false;
        text = text.substr(0, plus);
    }
    // Only the first "-" splits, so "1.0.0-rc-1" has pre-release "rc-1", which is valid.
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        if (!are_identifiers(text.substr(dash + 1), true)) return false;
        text = text.substr(0, dash);
    }
    const std::vector<std::string_view> numbers = split(text, '.');
    return numbers.size() == 3 && std::all_of(numbers.begin(), numbers.end(), is_version_number);
}

}  // namespace kilnar
