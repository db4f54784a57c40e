/*
 * Tests position handling for documents: LineStarts converts between line/character positions and
 * byte offsets in UTF-16 or UTF-8, TextDocument applies ranged or whole-text edits, and file_uri
 * and file_uri_path convert between paths and file URIs. Positions inside a character or past a
 * line or the text are expected to clamp to a valid boundary. Random tests use fixed seeds, so a
 * failure repeats with the same texts, and the quoted text is printed with it.
 */
#include "server/text_document.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/random_text.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

// "é" is two bytes and one UTF-16 unit, "😀" four bytes and two units.
constexpr std::string_view kText = "aé😀b\r\nx\ry\n";

struct PositionCase {
    TextPosition position;
    PositionEncoding encoding;
    std::size_t offset;
    const char* why;
};

TEST(TextPositions, ConvertPositionsToOffsetsInEitherEncoding) {
    const LineStarts lines(kText);
    EXPECT_EQ(lines.line_count(), 4u);  // "\r\n", a lone "\r" and "\n" each end a line
    const std::vector<PositionCase> cases = {
        {{0, 0}, PositionEncoding::Utf16, 0, "start"},
        {{0, 2}, PositionEncoding::Utf16, 3, "after the two-byte character"},
        {{0, 3}, PositionEncoding::Utf16, 3, "inside the surrogate pair: the character's start"},
        {{0, 4}, PositionEncoding::Utf16, 7, "after the pair"},
        {{0, 5}, PositionEncoding::Utf16, 8, "line end, before CR LF"},
        {{0, 99}, PositionEncoding::Utf16, 8, "past the line end: the line end"},
        {{1, 1}, PositionEncoding::Utf16, 11, "before a lone CR"},
        {{2, 0}, PositionEncoding::Utf16, 12, "after a lone CR"},
        {{3, 0}, PositionEncoding::Utf16, 14, "the empty last line"},
        {{9, 3}, PositionEncoding::Utf16, 14, "past the last line: the end"},
        {{0, 2}, PositionEncoding::Utf8, 1, "inside the two-byte character: its start"},
        {{0, 3}, PositionEncoding::Utf8, 3, "after it"},
        {{0, 5}, PositionEncoding::Utf8, 3, "inside the four-byte character: its start"},
        {{0, 8}, PositionEncoding::Utf8, 8, "the line end"},
        {{0, 9}, PositionEncoding::Utf8, 8, "into the CR LF: the line end"},
    };
    for (const PositionCase& c : cases) {
        EXPECT_EQ(lines.offset_of(kText, c.position, c.encoding), c.offset) << c.why;
    }
}

TEST(TextPositions, OffsetsAndPositionsRoundTripAtEveryCharacter) {
    // Fixed seed, so the same texts come back on every run.
    std::mt19937 random(47);
    const std::vector<std::string> pieces = {"a", "é", "😀", "€", "\n", "\r\n", "\r", " ", "\t"};
    std::size_t checked = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 30);
        const LineStarts lines(text);
        for (std::size_t offset = 0; offset <= text.size(); ++offset) {
            // Offsets between a CR and its LF, or inside a character, have no position of their own.
            if (!is_char_boundary(text, offset) ||
                (offset > 0 && text[offset - 1] == '\r' && offset < text.size() && text[offset] == '\n')) {
                continue;
            }
            for (const auto encoding : {PositionEncoding::Utf16, PositionEncoding::Utf8}) {
                const TextPosition position = lines.position_of(text, offset, encoding);
                ASSERT_EQ(lines.offset_of(text, position, encoding), offset) << json_quoted(text);
                ++checked;
            }
        }
    }
    // Makes sure enough offsets were actually tried, not skipped or left out by empty texts.
    EXPECT_GT(checked, 1000u);
}

TEST(TextDocumentEdits, ApplyRangesAndWholeTexts) {
    TextDocument document("FROM a\nRUN é\n", 1);
    document.edit({{1, 4}, {1, 5}}, "e", PositionEncoding::Utf16);
    EXPECT_EQ(document.text(), "FROM a\nRUN e\n");
    document.edit({{0, 5}, {0, 5}}, "debian:", PositionEncoding::Utf16);
    EXPECT_EQ(document.text(), "FROM debian:a\nRUN e\n");
    // Ends given in reverse order still name the range.
    document.edit({{1, 5}, {0, 13}}, "", PositionEncoding::Utf16);
    EXPECT_EQ(document.text(), "FROM debian:a\n");
    // Past the end: appended.
    document.edit({{7, 0}, {9, 9}}, "USER x\n", PositionEncoding::Utf16);
    EXPECT_EQ(document.text(), "FROM debian:a\nUSER x\n");
    document.replace("FROM b\n");
    EXPECT_EQ(document.text(), "FROM b\n");
    // "FROM b\n" counts two lines, the second empty.
    EXPECT_EQ(document.lines().line_count(), 2u);
}

TEST(TextDocumentEdits, NeverSplitACharacter) {
    std::mt19937 random(4711);
    const std::vector<std::string> pieces = {"a", "é", "😀", "\n", "\r\n"};
    // Lines and characters up to 12 often fall outside short texts or inside characters,
    // exercising clamping in both encodings.
    std::uniform_int_distribution<std::uint64_t> number(0, 12);
    for (const auto encoding : {PositionEncoding::Utf16, PositionEncoding::Utf8}) {
        TextDocument document(testing_util::random_text(random, pieces, 5, 40), 1);
        for (int edit = 0; edit < 2000; ++edit) {
            const TextRange range{{number(random), number(random)}, {number(random), number(random)}};
            document.edit(range, testing_util::random_text(random, pieces, 0, 3), encoding);
            ASSERT_TRUE(is_valid_utf8(document.text())) << json_quoted(document.text());
            // Bounds growth over 2000 edits of up to three pieces each.
            ASSERT_LT(document.text().size(), 100000u);
        }
    }
}

TEST(FileUris, DecodeToPathsAndBack) {
    // Percent escapes are decoded, a localhost host is accepted, query and fragment dropped, and
    // the scheme's case ignored; an invalid escape stays literal, while %00, another host, another
    // scheme or a missing authority give no path.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"file:///home/me/Dockerfile", "/home/me/Dockerfile"},
        {"file://localhost/a%20b/c%C3%A9", "/a b/cé"},
        {"FILE:///x?query#fragment", "/x"},
        {"file:///bad%zz", "/bad%zz"},
        {"file:///nul%00", std::nullopt},
        {"file://server/share", std::nullopt},
        {"untitled:Untitled-1", std::nullopt},
        {"file:relative", std::nullopt},
    };
    for (const auto& [uri, path] : cases) EXPECT_EQ(file_uri_path(uri), path) << uri;
    // A space, "é", "#", "?" and "%" must all be escaped by file_uri for the path to come back
    // unchanged.
    const std::string path = "/dir with space/é#?%/Dockerfile";
    EXPECT_EQ(file_uri_path(file_uri(path)), path);
}

}  // namespace
}  // namespace kilnar
