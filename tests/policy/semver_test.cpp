/*
 * Checks is_valid_semver on a table of strings. A valid version has exactly three numeric parts
 * without leading zeros and may add dot-separated pre-release and build parts; any prefix or
 * surrounding blank fails it.
 */
#include "policy/semver.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

struct Case {
    const char* text;
    bool valid;
};

TEST(Semver, AcceptsSemanticVersionsOnly) {
    // The two 20-digit rows sit on either side of the 64-bit limit: 18446744073709551615, the
    // largest unsigned 64-bit value, passes and the next number fails. Build identifiers may start
    // with zeros but numeric pre-release ones may not, and a non-ASCII pre-release byte fails.
    const Case cases[] = {
        {"1.2.3", true},
        {"0.0.0", true},
        {"10.20.30", true},
        {"1.0.0-alpha", true},
        {"1.0.0-alpha.1", true},
        {"1.0.0-0.3.7", true},
        {"1.0.0-x.7.z.92", true},
        {"1.0.0-x-y-z.--", true},
        {"1.0.0+20130313144700", true},
        {"1.0.0-beta+exp.sha.5114f85", true},
        {"1.0.0+21AF26D3----117B344092BD", true},
        {"1.0.0+001", true},  // build identifiers may have leading zeros
        {"18446744073709551615.0.0", true},
        {"1.2", false},
        {"1", false},
        {"1.2.3.4", false},
        {"v1.2.3", false},  // the label check strips "v" itself
        {"01.2.3", false},
        {"1.02.3", false},
        {"1.2.03", false},
        {"1.2.3-01", false},  // numeric pre-release with a leading zero
        {"1.2.3-", false},
        {"1.2.3+", false},
        {"1.2.3-a..b", false},
        {"1.2.3+a..b", false},
        {"1.2.3-a_b", false},
        {"1.2.3 ", false},
        {" 1.2.3", false},
        {"1.2.-3", false},
        {"a.b.c", false},
        {"", false},
        {"18446744073709551616.0.0", false},  // does not fit in 64 bits
        {"1.2.3-\xc3\xa9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_semver(c.text), c.valid) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kilnar
