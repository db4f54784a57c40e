#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vector>

#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "rules/finding.hpp"

namespace kilnar {
namespace {

TEST(Severity, LabelsAndOrder) {
    EXPECT_EQ(severity_label(Severity::Info), "INFO");
    EXPECT_EQ(severity_label(Severity::Warning), "WARN");
    EXPECT_EQ(severity_label(Severity::Error), "ERROR");
    // A surrounding format pads the label itself; the label stays four bytes.
    EXPECT_EQ(fmt::format("{:<5}|", severity_label(Severity::Warning)), "WARN |");
    EXPECT_LT(Severity::Info, Severity::Warning);
    EXPECT_LT(Severity::Warning, Severity::Error);
}

TEST(Finding, MakeCopiesTheSpanPositions) {
    const Span span{100, 3, 1, 180, 5, 10};
    const Finding finding = Finding::make("DF001", Severity::Error, span, "message", "gribe");
    EXPECT_EQ(finding.rule, "DF001");
    EXPECT_EQ(finding.message, "message");
    EXPECT_EQ(finding.gribe, "gribe");
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.line, 3u);
    EXPECT_EQ(finding.column, 1u);
    EXPECT_EQ(finding.end_line, 5u);
    EXPECT_EQ(finding.end_column, 10u);
}

TEST(Finding, LineOnlyAndWholeFileFindings) {
    const Finding at_line = Finding::at_line("DF003", Severity::Info, 7, "m", "g");
    EXPECT_EQ(at_line.line, 7u);
    EXPECT_EQ(at_line.column + at_line.end_line + at_line.end_column, 0u);
    const Finding whole = Finding::for_file("DF012", Severity::Info, "m", "g");
    EXPECT_EQ(whole.line + whole.column + whole.end_line + whole.end_column, 0u);
    EXPECT_EQ(whole.rule, "DF012");
}

// A file can hold a million findings: fixed texts are referenced, not copied.
TEST(Finding, CatalogueFindingsReferenceTheirFixedTexts) {
    static_assert(sizeof(Finding) <= 64);
    constexpr const Rule& kRow = catalogue_row("DF003");
    constexpr std::string_view kGribe = "a gribe";
    const Finding fixed = kRow.finding_at_line(4, "fixed message", kGribe);
    EXPECT_FALSE(fixed.rule.is_owned());
    EXPECT_FALSE(fixed.message.is_owned());
    EXPECT_EQ(fixed.gribe.view().data(), kGribe.data());

    const Finding formatted =
        kRow.finding(Severity::Error, Span{0, 1, 1, 3, 1, 4}, fmt::format("{} layers", 9), kGribe);
    EXPECT_TRUE(formatted.message.is_owned());
    EXPECT_EQ(formatted.message, "9 layers");
    EXPECT_EQ(formatted.severity, Severity::Error);
    EXPECT_FALSE(formatted.gribe.is_owned());

    // Copies of a finding own their formatted message.
    std::vector<Finding> copies(3, formatted);
    EXPECT_NE(copies[0].message.view().data(), copies[1].message.view().data());
    EXPECT_EQ(copies[2], formatted);
}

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
