#include "records/span.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/parser.hpp"

namespace kilnar {
namespace {

TEST(OffsetToLineColumn, ConvertsRangesRelativeToABase) {
    const std::string text = "FROM a\nRUN b\n";
    const Span span = offset_to_line_column(text, 7, 4, 5);
    EXPECT_EQ(span, (Span{11, 2, 5, 12, 2, 6}));

    // Ends beyond the text are lowered to its length; the length of a text
    // ending with a line feed is column 1 of the line after the last.
    EXPECT_EQ(offset_to_line_column(text, 7, 0, 1000), (Span{7, 2, 1, 13, 3, 1}));
    EXPECT_EQ(offset_to_line_column(text, UINT64_MAX, 1, 2), (Span{13, 3, 1, 13, 3, 1}));

    // Only line feeds break lines: a carriage return takes a column.
    const std::string crlf = "A\r\nBC";
    EXPECT_EQ(offset_to_line_column(crlf, 0, 1, 2), (Span{1, 1, 2, 2, 1, 3}));
    EXPECT_EQ(offset_to_line_column(crlf, 3, 1, 2), (Span{4, 2, 2, 5, 2, 3}));
    // Multi-byte characters count in bytes.
    EXPECT_EQ(offset_to_line_column("é\nxé", 3, 1, 3), (Span{4, 2, 2, 6, 2, 4}));
}

TEST(OffsetToLineColumn, FromAnInstructionSpanAgreesWithTheWholeTextCount) {
    const std::string text = "# c\r\nFROM a\n  RUN x \\\n   && é y\n\nRUN <<EOF\nbody\nEOF\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    ASSERT_EQ(instructions.size(), 3u);
    for (const Instruction& instruction : instructions) {
        const std::uint64_t length = instruction.raw.size();
        for (std::uint64_t start = 0; start <= length; ++start) {
            for (std::uint64_t end : {start, start + 1, length, length + 100, start == 0 ? 0 : start - 1}) {
                EXPECT_EQ(offset_to_line_column_from(text, instruction.span, start, end),
                          offset_to_line_column(text, instruction.span.start_offset, start, end))
                    << instruction.raw << " " << start << " " << end;
            }
        }
    }
    // A locator gives the same spans whether ranges come in ascending order or not.
    for (const Instruction& instruction : instructions) {
        SpanLocator locator(text, instruction.span);
        const std::uint64_t length = instruction.raw.size();
        for (std::uint64_t start : {std::uint64_t{0}, length / 2, length / 3, length, std::uint64_t{1}, length / 2}) {
            EXPECT_EQ(locator.span(start, start + 3),
                      offset_to_line_column(text, instruction.span.start_offset, start, start + 3))
                << instruction.raw << " " << start;
        }
    }
    // A span that is not one of this text falls back to counting from its start.
    const Span foreign{5, 9, 3, 6, 9, 4};
    EXPECT_EQ(offset_to_line_column_from(text, foreign, 1, 2), offset_to_line_column(text, 5, 1, 2));
}

TEST(SpanText, ReturnsTheCoveredBytesClamped) {
    EXPECT_EQ(span_text("from alpine", Span{0, 1, 1, 4, 1, 5}), "from");
    EXPECT_EQ(span_text("ab", Span{1, 1, 2, 99, 1, 99}), "b");
    EXPECT_EQ(span_text("ab", Span{5, 1, 6, 9, 1, 9}), "");
}

}  // namespace
}  // namespace kilnar
