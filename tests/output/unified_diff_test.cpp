/*
 * Pins the output of unified_diff byte for byte. Identical texts give an empty result, and each
 * change gets three lines of context on either side. Changes whose context ranges meet share one
 * hunk. A missing final line feed, an empty side and CR LF endings each show in the hunk header or
 * in marker lines.
 */
#include "output/unified_diff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kilnar {
namespace {

// Builds one number per line, so numbered(1, 3) is "1\n2\n3\n" and line n of the text reads n.
std::string numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
    return text;
}

TEST(UnifiedDiff, EqualTextsHaveNone) { EXPECT_EQ(unified_diff("f", "a\n", "a\n"), ""); }

TEST(UnifiedDiff, ChangesWithThreeLinesOfContext) {
    std::string after = numbered(1, 20);
    after.replace(after.find("10\n"), 3, "ten\n");
    EXPECT_EQ(unified_diff("Dockerfile", numbered(1, 20), after),
              "--- Dockerfile\n+++ Dockerfile\n"
              "@@ -7,7 +7,7 @@\n 7\n 8\n 9\n-10\n+ten\n 11\n 12\n 13\n");
}

TEST(UnifiedDiff, DistantChangesMakeTwoHunksAndNearOnesOne) {
    std::string after = numbered(1, 20);
    after.replace(0, 2, "one\n");
    after.replace(after.find("20\n"), 3, "");
    EXPECT_EQ(unified_diff("f", numbered(1, 20), after),
              "--- f\n+++ f\n"
              "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"
              "@@ -17,4 +17,3 @@\n 17\n 18\n 19\n-20\n");
    std::string near = numbered(1, 9);
    near.replace(0, 2, "one\n");
    near.replace(near.find("8\n"), 2, "eight\n");
    EXPECT_EQ(unified_diff("f", numbered(1, 9), near),
              "--- f\n+++ f\n@@ -1,9 +1,9 @@\n-1\n+one\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+eight\n 9\n");
}

TEST(UnifiedDiff, LastLineWithoutLineFeedAndEmptySides) {
    EXPECT_EQ(
        unified_diff("f", "a\nb", "a\nc"),
        "--- f\n+++ f\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n");
    // An empty old side is written as 0,0, and a count of one is left out, as in +1.
    EXPECT_EQ(unified_diff("f", "", "a\n"), "--- f\n+++ f\n@@ -0,0 +1 @@\n+a\n");
    EXPECT_EQ(unified_diff("f", "a\r\n", "b\r\n"), "--- f\n+++ f\n@@ -1 +1 @@\n-a\r\n+b\r\n");
}

}  // namespace
}  // namespace kilnar
