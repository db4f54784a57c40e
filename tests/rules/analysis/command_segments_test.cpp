#include "rules/analysis/command_segments.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "common/random_text.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> segments(std::string_view text) {
    std::vector<std::string> pieces;
    for (const ByteRange& range : command_segment_ranges(text)) {
        pieces.emplace_back(text.substr(range.start, range.end - range.start));
    }
    return pieces;
}

TEST(CommandSegmentRanges, HonoursQuotesAndEscapes) {
    EXPECT_THAT(segments("echo 'a;b' && ls"), ElementsAre("echo 'a;b' ", " ls"));
    EXPECT_THAT(segments("echo a\\;b"), ElementsAre("echo a\\;b"));
    EXPECT_THAT(segments("a;"), ElementsAre("a"));
    EXPECT_THAT(segments(";;;"), ElementsAre());
    EXPECT_THAT(segments("&& a"), ElementsAre(" a"));
    EXPECT_THAT(segments("a | b || c"), ElementsAre("a ", " b ", " c"));
    EXPECT_THAT(segments("echo \"x\\\"; y\" ; z"), ElementsAre("echo \"x\\\"; y\" ", " z"));
    EXPECT_THAT(segments("echo 'a\\'; b"), ElementsAre("echo 'a\\'", " b"));  // backslash literal in '...'
    EXPECT_THAT(segments("echo \"open; x"), ElementsAre("echo \"open; x"));   // unterminated quote
    EXPECT_THAT(segments("x\\"), ElementsAre("x\\"));
}

// A script's lines are commands (a here-document body): a line feed ends a
// command where ";" would, and not inside quotes, after a backslash, or
// after a separator that leaves the command open.
TEST(CommandSegmentRanges, ALineFeedEndsACommandWhereASemicolonWould) {
    struct Case {
        std::string_view text;
        std::vector<std::string> segments;
    };
    const Case cases[] = {
        {"apt-get update\napt-get install x\n", {"apt-get update", "apt-get install x"}},
        {"a \\\n  b\nc", {"a \\\n  b", "c"}},            // continued by a backslash
        {"a &&\n  b", {"a ", "\n  b"}},                  // after "&&"
        {"a && \n  b", {"a ", " \n  b"}},                // blanks between
        {"a ||\nb", {"a ", "\nb"}},                      // after "||"
        {"a |\n b", {"a ", "\n b"}},                     // after "|"
        {"a;\nb", {"a", "\nb"}},                         // after ";"
        {"echo 'x\ny'\nz", {"echo 'x\ny'", "z"}},        // inside quotes
        {"echo \"x\ny\" \nz", {"echo \"x\ny\" ", "z"}},  // inside double quotes
        {"\n\na\n\n", {"\n\na", "\n"}},                  // blank lines start nothing, and the rest stays
    };
    for (const Case& c : cases) EXPECT_EQ(segments(c.text), c.segments) << c.text;
    // Stopping after the limit counts line feeds as separators too.
    EXPECT_EQ(command_segment_ranges("a\nb\nc", 1), (std::vector<ByteRange>{{0, 1}}));
}

TEST(CommandSegmentRanges, StopsAfterTheSegmentHoldingTheLimit) {
    const std::string text = "a && bb; c";  // segments [0,2) [4,7) [8,10)
    EXPECT_EQ(command_segment_ranges(text, 0), (std::vector<ByteRange>{{0, 2}}));
    EXPECT_EQ(command_segment_ranges(text, 3), (std::vector<ByteRange>{{0, 2}}));
    EXPECT_EQ(command_segment_ranges(text, 4), (std::vector<ByteRange>{{0, 2}, {4, 7}}));
    EXPECT_EQ(command_segment_ranges(text, 9), command_segment_ranges(text));
}

TEST(SegmentCursor, SegmentHoldingEachPosition) {
    SegmentCursor cursor("a && bb; c");  // segments [0,2) [4,7) [8,10)
    EXPECT_EQ(cursor.segment_at(0), (ByteRange{0, 2}));
    EXPECT_EQ(cursor.segment_at(1), (ByteRange{0, 2}));
    EXPECT_EQ(cursor.segment_at(2), std::nullopt);  // on a separator
    EXPECT_EQ(cursor.segment_at(6), (ByteRange{4, 7}));
    EXPECT_EQ(cursor.segment_at(9), (ByteRange{8, 10}));
    EXPECT_EQ(cursor.segment_at(10), std::nullopt);
    // Asked out of order, it starts over.
    EXPECT_EQ(cursor.segment_at(4), (ByteRange{4, 7}));
    EXPECT_EQ(SegmentCursor("").segment_at(0), std::nullopt);
}

TEST(SplitAtSeparatorCharacters, SplitsAtEveryCharacterKeepingEmptyPieces) {
    EXPECT_THAT(split_at_separator_characters("a && b"), ElementsAre("a ", "", " b"));
    EXPECT_THAT(split_at_separator_characters("echo 'x;y'|z"), ElementsAre("echo 'x", "y'", "z"));
    EXPECT_THAT(split_at_separator_characters(";"), ElementsAre("", ""));
    EXPECT_THAT(split_at_separator_characters(""), ElementsAre(""));
    // Line feeds cut too, unless a backslash continues the line.
    EXPECT_THAT(split_at_separator_characters("a\nb \\\nc&&\nd"), ElementsAre("a", "b \\\nc", "", "", "d"));
}

TEST(AnySeparatorPieceHolding, VisitsThePiecesOfTheSplitThatHoldTheNeedle) {
    const std::vector<std::string> pieces = {"ap", "apt", "t",      "x",  " ",    "&",     ";",
                                             "|",  "||",  "aptapt", "\n", "\\\n", "\u00e9"};
    std::mt19937 random(3);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 20);
        for (const std::string_view needle : {"apt", "t", "x x"}) {
            std::vector<std::string_view> expected;
            for (const std::string_view split : split_at_separator_characters(text)) {
                if (contains(split, needle)) expected.push_back(split);
            }
            std::vector<std::string_view> visited;
            EXPECT_FALSE(any_separator_piece_holding(text, needle, [&](std::string_view segment) {
                visited.push_back(segment);
                return false;
            }));
            ASSERT_EQ(visited, expected) << "[" << text << "] " << needle;
            // Visiting stops at the first piece that answers true.
            std::size_t asked = 0;
            EXPECT_EQ(any_separator_piece_holding(text, needle, [&](std::string_view) { return ++asked == 2; }),
                      expected.size() >= 2);
            EXPECT_EQ(asked, std::min<std::size_t>(expected.size(), 2));
        }
    }
}

}  // namespace
}  // namespace kilnar
