/*
 * Checks masks for RUN text. Comment lines and multi-line shell arrays become blanks, and so do
 * escaped and continued line breaks. Line feeds that end a command become ";". Each mask replaces
 * bytes in place and keeps the length, so offsets in the masked text are still offsets in the
 * original.
 */
#include "rules/analysis/script_masks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

TEST(MaskCommentLines, BlanksWholeCommentLinesOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Only lines whose first non-blank is "#" are blanked. "#!" lines and trailing comments stay,
    // and leading tabs, "\r" and no-break spaces keep their bytes.
    const Case cases[] = {
        {"RUN a \\\n  # note\n  && b", "RUN a \\\n        \n  && b"},
        {"#!/bin/sh\necho", "#!/bin/sh\necho"},
        {"#\n", " \n"},
        {"echo hi # note\n", "echo hi # note\n"},
        {"\t# crlf\r\nx", "\t      \r\nx"},
        {"\u00a0# nbsp lead", "\u00a0           "},  // Unicode white space before "#"
        {"\n\n# last", "\n\n      "},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mask_comment_lines(c.input), c.expected) << c.input;
}

TEST(MaskCommentLines, KeepsLengthAndUtf8) {
    const std::string input = "# été ✓\nRUN é\n";
    const std::string masked = mask_comment_lines(input);
    EXPECT_EQ(masked.size(), input.size());
    EXPECT_TRUE(is_valid_utf8(masked));
    // Each byte of the comment becomes a blank, not each character, which keeps the size and
    // leaves valid UTF-8.
    EXPECT_EQ(masked, std::string(input.find('\n'), ' ') + "\nRUN é\n");
}

TEST(MaskShellArrays, BlanksMultiLineArraysThroughTheClosingLine) {
    // Each byte of the array lines becomes a blank and the line feeds stay; a one-line array on
    // its own is left as it is.
    EXPECT_EQ(mask_shell_arrays("PKGS=(\n  curl\n  git\n)\napt-get install"),
              "      \n      \n     \n \napt-get install");
    EXPECT_EQ(mask_shell_arrays("PKGS=(curl git)"), "PKGS=(curl git)");
    // A one-line array is blanked through a later line that begins with ")".
    EXPECT_EQ(mask_shell_arrays("A=(x y)\necho\n  ) tail"), "       \n    \n    tail");
    const std::string input = "P=(\n  é ✓\n)\nx";
    const std::string masked = mask_shell_arrays(input);
    EXPECT_EQ(masked.size(), input.size());
    EXPECT_TRUE(is_valid_utf8(masked));
    EXPECT_TRUE(masked.ends_with("\nx"));
}

TEST(BlankLineBreaks, KeepOnlyTheLineFeedsThatStartACommand) {
    std::string script = "a \\\nb \\\\\nc \\\r\nd\\ \ne";
    blank_escaped_line_breaks(script);
    // "\\\n" becomes two blanks and "\\\r\n" becomes three. An escaped backslash before the line
    // feed, or a backslash followed by a blank, leaves the break.
    EXPECT_EQ(script, "a   b \\\\\nc    d\\ \ne");

    const std::string source = "RUN a \\ \n  # it's\n\n  b <<EOF\nc \\\nd\ne\nEOF\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 1u);
    std::string raw = mask_comment_lines(instructions[0].raw);
    blank_continued_line_breaks(raw, instructions[0]);
    EXPECT_EQ(raw, "RUN a" + std::string(16, ' ') + "b <<EOF\nc   d\ne\nEOF");
}

TEST(LineFeedsAsSeparators, EndACommandUnlessAPipeOrAndLeavesItOpen) {
    struct Case {
        std::string text;
        std::string separated;
    };
    // A line feed becomes ";" unless a trailing "|", "||" or "&&" keeps the command open; blanks,
    // tabs or "\r" may follow these.
    const Case cases[] = {
        {"a\nb\n", "a;b;"},  {"a |\nb", "a |\nb"}, {"a || \r\nb", "a || \r\nb"}, {"a &&\t\nb", "a &&\t\nb"},
        {"a &\nb", "a &;b"},  // a background job ends its command
        {"\n", ";"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        line_feeds_as_separators(text);
        EXPECT_EQ(text, c.separated) << c.text;
    }
}

}  // namespace
}  // namespace kilnar
