#include "rules/analysis/raw_spans.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include "rules/finding.hpp"

namespace kilnar {
namespace {

TEST(FirstListedTextSpan, ListOrderDecidesAndSplitTextsFallBack) {
    const std::vector<std::string_view> texts = {"apt-get install", "apt install"};
    const std::string source = "FROM a\nRUN apt install -y a && apt-get install -y b\nRUN apt-get \\\n  install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 3u);
    const Span found = first_listed_text_span(source, instructions[1], texts);
    EXPECT_EQ(span_text(source, found), "apt-get install");
    EXPECT_EQ(found.start_line, 2u);
    EXPECT_EQ(found.start_column, 25u);
    EXPECT_EQ(found.end_column, 40u);
    EXPECT_EQ(first_listed_text_span(source, instructions[1], {"apt install"}).start_column, 5u);
    EXPECT_EQ(first_listed_text_span(source, instructions[2], texts), instructions[2].span);
    EXPECT_EQ(first_listed_text_span(source, instructions[0], texts), instructions[0].span);
}

}  // namespace
}  // namespace kilnar
