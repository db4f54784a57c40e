/*
 * Checks is_valid_rfc3339_date_time against a table of strings. Only a complete date-time with
 * seconds and an offset passes. The check applies month lengths and leap years and allows second
 * 60.
 */
#include "policy/rfc3339.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

struct Case {
    const char* text;
    bool valid;
};

TEST(Rfc3339, AcceptsFullDateTimesOnly) {
    // Lower-case 't' and 'z' pass. A space separator, an offset without its colon, a 24-hour
    // offset, an empty fraction or a trailing blank each fail.
    const Case cases[] = {
        {"2024-01-15T10:30:00Z", true},
        {"2024-01-15T10:30:00.123456789Z", true},
        {"2024-01-15T10:30:00+02:00", true},
        {"2024-01-15T10:30:00-08:30", true},
        {"2024-01-15t10:30:00z", true},  // the RFC allows lower case
        {"2024-02-29T00:00:00Z", true},  // leap year
        {"2016-12-31T23:59:60Z", true},  // leap second
        {"0000-01-01T00:00:00Z", true},
        {"2023-02-29T00:00:00Z", false},
        {"2024-04-31T00:00:00Z", false},
        {"2024-13-01T00:00:00Z", false},
        {"2024-00-10T00:00:00Z", false},
        {"2024-01-00T00:00:00Z", false},
        {"2024-01-15T24:00:00Z", false},
        {"2024-01-15T10:60:00Z", false},
        {"2024-01-15T10:30:61Z", false},
        {"2024-01-15T10:30Z", false},    // seconds are required
        {"2024-01-15T10:30:00", false},  // so is the offset
        {"2024-01-15", false},
        {"2024-01-15 10:30:00Z", false},
        {"2024-01-15T10:30:00.Z", false},
        {"2024-01-15T10:30:00+0200", false},
        {"2024-01-15T10:30:00+24:00", false},
        {"2024-01-15T10:30:00Z ", false},
        {"24-01-15T10:30:00Z", false},
        {"2024-1-15T10:30:00Z", false},
        {"", false},
    };
    // Quotes the text in the failure message so the empty and trailing-blank cases stay visible.
    for (const Case& c : cases) EXPECT_EQ(is_valid_rfc3339_date_time(c.text), c.valid) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kilnar
