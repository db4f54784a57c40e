/*
 * Tests parse_dotenv on the common .env forms, on broken lines, which it records by 1-based line
 * number while it goes on parsing, and on binary noise. Each test checks only the entries and
 * rejected_lines it returns.
 */
#include "formats/dotenv.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

using Entries = std::vector<DotenvEntry>;

TEST(Dotenv, ReadsTheCommonForms) {
    const DotenvFile file = parse_dotenv(
        "# comment\n"
        "\n"
        "PLAIN=value\n"
        "  SPACED = padded value  \n"
        "export EXPORTED=yes\n"
        "COMMENTED=kept#inside # dropped\n"
        "SINGLE='raw \\n ${X} # kept'\n"
        "DOUBLE=\"a\\nb\\t\\\"q\\\" \\$ \\\\\"  # after\n"
        "MULTI=\"line one\n"
        "line two\"\n"
        "EMPTY=\n"
        "WINDOWS=crlf\r\n"
        "dotted.name-x=1\n");
    // Single quotes keep backslashes, ${X} and # as written, while double quotes turn escapes into
    // characters. An unquoted value loses a space-led # comment but keeps a # glued to text, and
    // CRLF's carriage return is dropped.
    EXPECT_EQ(file.entries, (Entries{{"PLAIN", "value"},
                                     {"SPACED", "padded value"},
                                     {"EXPORTED", "yes"},
                                     {"COMMENTED", "kept#inside"},
                                     {"SINGLE", "raw \\n ${X} # kept"},
                                     {"DOUBLE", "a\nb\t\"q\" $ \\"},
                                     {"MULTI", "line one\nline two"},
                                     {"EMPTY", ""},
                                     {"WINDOWS", "crlf"},
                                     {"dotted.name-x", "1"}}));
    EXPECT_TRUE(file.rejected_lines.empty());
}

TEST(Dotenv, RejectsBrokenLinesAndGoesOn) {
    const DotenvFile file = parse_dotenv(
        "no equals sign\n"
        "1DIGIT=x\n"
        "BAD NAME=x\n"
        "=novalue\n"
        "TRAILING='a' b\n"
        "GOOD=1\n"
        "OPEN=\"never closed\n"
        "NEVER=2\n");
    EXPECT_EQ(file.entries, (Entries{{"GOOD", "1"}}));
    EXPECT_EQ(file.rejected_lines, (std::vector<std::size_t>{1, 2, 3, 4, 5, 7}));
}

TEST(Dotenv, BinaryInputNeverCrashes) {
    std::string noise;
    // A fixed byte pattern, so every run feeds the parser the same input.
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 131 + 7) % 256);
    const DotenvFile file = parse_dotenv(noise);
    EXPECT_LE(file.entries.size(), 4096u);
    // A double-quoted value cut off by a lone backslash at the end of input gives no entry.
    EXPECT_TRUE(parse_dotenv("A=\"\\").entries.empty());
}

}  // namespace
}  // namespace kilnar
