/*
 * Checks that RawSpanCursor gives the same source span as raw_range_span for byte ranges of an
 * instruction's raw text. Also checks that first_listed_text_span returns the span of the first
 * listed text found in a RUN, or the instruction's own span when no listed text is found in one
 * piece.
 */
#include "rules/analysis/raw_spans.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"
#include "records/finding.hpp"

namespace kilnar {
namespace {

using testing_util::instruction_at;

TEST(RawSpanCursor, AgreesWithRawRangeSpanInAnyOrder) {
    const std::string source = "FROM a\nRUN a \\\n  b && \\\n\n  c\u00e9 d\nRUN x\n";
    const Instruction instruction = instruction_at(source, source.find("RUN"));
    RawSpanCursor cursor(source, instruction);
    // The ranges come out of order, cross continuations and a blank line, and end inside the two
    // bytes of "é". They also include the empty range at the end of raw.
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {0, 3},   {4, 5},  {9, 10},  {9, 12},
        {20, 22}, {2, 30}, {21, 23}, {instruction.raw.size(), instruction.raw.size()}};
    for (const auto& [start, end] : ranges) {
        EXPECT_EQ(cursor.span(start, end), raw_range_span(source, instruction, start, end)) << start << "-" << end;
    }
}

TEST(FirstListedTextSpan, ListOrderDecidesAndSplitTextsFallBack) {
    const std::vector<std::string_view> texts = {"apt-get install", "apt install"};
    const std::string source = "FROM a\nRUN apt install -y a && apt-get install -y b\nRUN apt-get \\\n  install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 3u);
    const Span found = first_listed_text_span(source, instructions[1], texts);
    // "apt install" comes first on the line, yet "apt-get install" is listed first and wins.
    EXPECT_EQ(span_text(source, found), "apt-get install");
    EXPECT_EQ(found.start_line, 2u);
    // "apt-get install" starts at byte 24 of the line, which is column 25, and ends at 40, 15
    // bytes on.
    EXPECT_EQ(found.start_column, 25u);
    EXPECT_EQ(found.end_column, 40u);
    EXPECT_EQ(first_listed_text_span(source, instructions[1], {"apt install"}).start_column, 5u);
    // The texts are split by a continuation, so the whole instruction span is returned.
    EXPECT_EQ(first_listed_text_span(source, instructions[2], texts), instructions[2].span);
    EXPECT_EQ(first_listed_text_span(source, instructions[0], texts), instructions[0].span);
}

}  // namespace
}  // namespace kilnar
