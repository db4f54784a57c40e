/*
 * Checks parse_duration against one table in which each text is paired with either the nanosecond
 * count it must yield or the DurationError it must fail with.
 */
#include "support/duration.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kilnar {
namespace {

// Each unit is given in nanoseconds, the count the parser returns: 1,000 ns per microsecond,
// 1,000,000 per millisecond, 1,000,000,000 per second.
constexpr std::int64_t kMicrosecond = 1'000;
constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;

struct Case {
    std::string_view text;
    std::variant<std::int64_t, DurationError> expected;
};

TEST(Duration, ReadsTheBuildersDurations) {
    // The limits follow int64 nanoseconds, whose range is one wider on the negative side: 2562048h
    // is 9,223,372,800 s, past the largest value, so it fails.
    const Case cases[] = {
        {"0", std::int64_t{0}},
        {"-0", std::int64_t{0}},
        {"0s", std::int64_t{0}},
        {"30s", 30 * kSecond},
        {"+30s", 30 * kSecond},
        {"1m30s", 90 * kSecond},
        {"1h", 3600 * kSecond},
        {"1.5h", 5400 * kSecond},
        {".5s", 500 * kMillisecond},
        {"5.s", 5 * kSecond},
        {"500us", 500 * kMicrosecond},
        {"500\u00b5s", 500 * kMicrosecond},  // micro sign
        {"500\u03bcs", 500 * kMicrosecond},  // Greek mu
        {"1ns", std::int64_t{1}},
        {"-1ms", -kMillisecond},
        {"1s1s", 2 * kSecond},  // units may repeat
        {"0.000000001s", std::int64_t{1}},
        {"9223372036854775807ns", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808ns", std::numeric_limits<std::int64_t>::min()},
        {"30", DurationError::MissingUnit},
        {"1s30", DurationError::MissingUnit},
        {"30sec", DurationError::UnknownUnit},
        {"30S", DurationError::UnknownUnit},
        {"30 s", DurationError::UnknownUnit},  // the blank starts the unit
        {"", DurationError::Invalid},
        {"-", DurationError::Invalid},
        {".s", DurationError::Invalid},
        {"s", DurationError::Invalid},
        {"--1s", DurationError::Invalid},
        {"1e3s", DurationError::UnknownUnit},
        {"9223372036854775808ns", DurationError::Invalid},
        {"99999999999999999999s", DurationError::Invalid},
        {"2562048h", DurationError::Invalid},
    };
    // Streaming the text names the failing row, since one test covers every case.
    for (const Case& c : cases) EXPECT_EQ(parse_duration(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kilnar
