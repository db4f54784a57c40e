/*
 * Checks format_rule_statistics: rows go by count descending, then by identifier; counts are
 * right-aligned, identifiers padded to one column, each followed by the rule's title; an empty map
 * yields empty text.
 */
#include <gtest/gtest.h>

#include "run/lint_run.hpp"

namespace kilnar {
namespace {

TEST(RuleStatistics, MostFrequentFirstThenByIdentifier) {
    const std::map<std::string, std::uint64_t> counts{{"DF015", 2}, {"SC2086", 12}, {"DF001", 2}, {"DF016", 1}};
    EXPECT_EQ(format_rule_statistics(counts),
              "12  SC2086  ShellCheck check, see kilnar rule SC2086\n"
              " 2  DF001   Use specific base image tags instead of 'latest'\n"
              " 2  DF015   Avoid using apt-get without -y flag\n"
              " 1  DF016   Use --no-install-recommends with apt-get\n");
    EXPECT_EQ(format_rule_statistics({}), "");
}

}  // namespace
}  // namespace kilnar
