/*
 * Checks that an index of a needle's occurrences in a text answers half-open range queries,
 * finding the first occurrence lying wholly inside the range. Overlapping occurrences are all
 * indexed, and an empty needle or empty text yields none.
 */
#include "support/occurrence_index.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

TEST(OccurrenceIndex, AnswersRangeQuestions) {
    const OccurrenceIndex index("aaa -r x -r", "-r");
    EXPECT_EQ(index.first_within(0, 11), 4u);
    EXPECT_EQ(index.first_within(5, 11), 9u);
    // The occurrence must lie wholly inside the range.
    EXPECT_EQ(index.first_within(4, 5), std::nullopt);
    EXPECT_EQ(index.first_within(4, 6), 4u);
    EXPECT_EQ(index.first_within(10, 11), std::nullopt);
    EXPECT_FALSE(index.occurs_within(0, 0));
    EXPECT_FALSE(index.occurs_within(0, 1));

    // In "aaaa" the needle "aa" starts at 0, 1 and 2, so each start is found; from 3 only one byte
    // is left.
    const OccurrenceIndex overlapping("aaaa", "aa");
    EXPECT_EQ(overlapping.first_within(1, 4), 1u);
    EXPECT_EQ(overlapping.first_within(2, 4), 2u);
    EXPECT_EQ(overlapping.first_within(3, 4), std::nullopt);

    EXPECT_FALSE(OccurrenceIndex("abc", "").occurs_within(0, 3));
    EXPECT_FALSE(OccurrenceIndex("", "a").occurs_within(0, 0));
}

}  // namespace
}  // namespace kilnar
