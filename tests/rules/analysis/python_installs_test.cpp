/*
 * Checks install_match_spans and install_match_span. They run an install regex over a RUN and map
 * each match to the source span of whichever named installer group (uv, pip or python) took part.
 * When they cannot, they fall back to the whole instruction span.
 */
#include "rules/analysis/python_installs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include "records/finding.hpp"
#include "support/regex.hpp"

namespace kilnar {
namespace {

TEST(InstallMatchSpan, InstallerWordOfTheNthMatch) {
    const Regex expression(R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|)"
                           R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))");
    const std::string source =
        "FROM a\nRUN pip install a && \\\n  python3.11 -m pip install b; uv pip install c\nRUN pip \\\n  install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 3u);
    const Instruction& run = instructions[1];
    const std::vector<Span> spans = install_match_spans(source, run, expression);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(span_text(source, spans[0]), "pip");
    EXPECT_EQ(span_text(source, spans[1]), "python3.11");
    EXPECT_EQ(span_text(source, spans[2]), "uv");
    EXPECT_EQ(spans[1].start_line, 3u);
    EXPECT_EQ(spans[1].start_column, 3u);
    EXPECT_EQ(spans[2].start_line, 3u);
    // Columns are 1-based with an exclusive end. In "  python3.11 -m pip install b; uv", "uv"
    // starts at byte 31, which is column 32, and it ends at 34.
    EXPECT_EQ(spans[2].start_column, 32u);
    EXPECT_EQ(spans[2].end_column, 34u);
    EXPECT_EQ(install_match_span(source, run, expression, 2), spans[2]);
    // Index 3 is past the three matches, so the instruction span is returned.
    EXPECT_EQ(install_match_span(source, run, expression, 3), run.span);
    // Split over a continuation, the install is not in `raw`.
    EXPECT_EQ(install_match_span(source, instructions[2], expression, 0), instructions[2].span);
    // A match in which no installer group took part falls back to the instruction.
    EXPECT_EQ(install_match_span(source, run, Regex("(?P<other>install)"), 0), run.span);
}

}  // namespace
}  // namespace kilnar
