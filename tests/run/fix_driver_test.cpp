/*
 * Tests the fix driver at each level. round_fix_edits picks one round's worth of non-overlapping
 * edits from the findings' fixes, filtered by applicability and by the fixable and unfixable
 * lists. apply_fix_edits splices ordered edits into the text. fix_text drives the rounds, using a
 * lint callback to re-lint each new text, and reports whether the result settled, how many edits
 * were applied and whether the text parsed. fix_target does the same for a file on disk while
 * keeping its framing.
 */
#include "run/fix_driver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/corpus.hpp"
#include "common/temp_dir.hpp"
#include "parser/parser.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

// CompactText::copy makes the rule text owned, since the string argument dies when this helper
// returns.
Finding with_fix(std::string rule, FixApplicability applicability, std::vector<FixEdit> edits) {
    Finding finding = Finding::at_line(CompactText::copy(rule), Severity::Info, 1, "m", "g");
    return std::move(finding).with_fix(Fix{"t", applicability, std::move(edits)});
}

TEST(FixDriver, RoundTakesFixesThatDoNotOverlapThoseBefore) {
    // Text length is 12. DF002's edit (0-5) comes first in the text, so DF001's overlapping edit
    // (4-6) is dropped. DF003 inserts at 8, but DF004's second insertion at 8 waits. DF005 reaches
    // past 12, so its whole fix is dropped. DF006 is unsafe and excluded. That leaves two edits.
    const std::vector<Finding> findings = {
        with_fix("DF001", FixApplicability::Safe, {{4, 6, "x"}}),
        with_fix("DF002", FixApplicability::Safe, {{0, 5, "y"}}),  // first in the text: taken first
        with_fix("DF003", FixApplicability::Safe, {{8, 8, "a"}}),
        with_fix("DF004", FixApplicability::Safe, {{8, 8, "b"}}),  // a second insertion at one place waits
        with_fix("DF005", FixApplicability::Safe, {{9, 10, "c"}, {20, 99, ""}}),  // beyond the text
        with_fix("DF006", FixApplicability::Unsafe, {{11, 12, "u"}}),
    };
    LintOptions options;
    std::uint64_t count = 0;
    EXPECT_EQ(round_fix_edits(findings, options, 12, &count), (std::vector<FixEdit>{{0, 5, "y"}, {8, 8, "a"}}));
    EXPECT_EQ(count, 2u);
    options.unsafe_fixes = true;
    // With unsafe fixes on, DF006's edit at 11-12 joins the round, and because it starts last in
    // the text it comes last.
    EXPECT_EQ(round_fix_edits(findings, options, 12).back(), (FixEdit{11, 12, "u"}));
    // Selection by rule, in any case.
    options.fixable = std::vector<std::string>{"df003", "DF006"};
    options.unfixable = {"DF006"};
    EXPECT_EQ(round_fix_edits(findings, options, 12), (std::vector<FixEdit>{{8, 8, "a"}}));
    // A present but empty fixable list fixes nothing, unlike leaving the list unset.
    options.fixable = std::vector<std::string>{};
    EXPECT_TRUE(round_fix_edits(findings, options, 12).empty());
}

TEST(FixDriver, EditsApplyInOrder) {
    // Offsets refer to the original 21-byte text. Offset 11 is the space after "apt-get", and
    // offset 21 is the end of the text.
    EXPECT_EQ(apply_fix_edits("RUN apt-get install x", {{0, 3, "run"}, {11, 11, " -y"}, {21, 21, "!"}}),
              "run apt-get -y install x!");
    EXPECT_FALSE(fix_edits_are_ordered({{5, 6, ""}, {4, 5, ""}}, 10));
    EXPECT_FALSE(fix_edits_are_ordered({{5, 4, ""}}, 10));
    // Edits may touch, as an edit ending at 5 followed by an insertion at 5 does. They may not go
    // backwards or have an end before their start.
    EXPECT_TRUE(fix_edits_are_ordered({{4, 5, ""}, {5, 5, "x"}}, 10));
}

Result<FixedTarget> fix_all(std::string_view text) {
    LintOptions options;
    options.unsafe_fixes = true;
    return fix_text(text, options,
                    [&](std::string_view t) -> Result<FileReport> { return lint_source(t, "Dockerfile", options); });
}

bool has_syntax_errors(std::string_view text) {
    const ParsedDockerfile parsed = parse_dockerfile(text);
    return std::any_of(parsed.diagnostics.begin(), parsed.diagnostics.end(),
                       [](const ParseDiagnostic& diagnostic) { return diagnostic.error; });
}

// Every fix, unsafe ones included, over the real Dockerfiles: the fixes
// settle, keep the text valid UTF-8 and parsable, and fixing the result
// again changes nothing.
TEST(FixDriver, CorpusFixesSettleAndAreIdempotent) {
    // Files that are not valid UTF-8 after removing the byte order mark are skipped. Counting
    // changed files stops the test from passing when no file had a fix.
    std::size_t changed = 0;
    for (const std::filesystem::path& path : testing::corpus_files()) {
        const std::string text(without_byte_order_mark(testing::read_file(path)));
        if (!is_valid_utf8(text)) continue;
        auto fixed = fix_all(text);
        ASSERT_TRUE(fixed) << path;
        EXPECT_TRUE(fixed->settled) << path;
        if (fixed->applied == 0) continue;
        ++changed;
        EXPECT_TRUE(is_valid_utf8(fixed->fixed)) << path;
        EXPECT_FALSE(has_syntax_errors(fixed->fixed)) << path;
        auto again = fix_all(fixed->fixed);
        ASSERT_TRUE(again) << path;
        // Running the fixes a second time must apply no edits, otherwise the fixes would not be
        // idempotent.
        EXPECT_EQ(again->applied, 0u) << path << "\n" << fixed->fixed;
    }
    EXPECT_GT(changed, 0u) << "no corpus file had a fix";
}

TEST(FixDriver, TextThatDoesNotParseIsLeftAlone) {
    // The unclosed JSON array in CMD makes the text unparsable, so no edit is made even to the
    // apt-get line.
    const std::string text = "FROM a\nRUN apt-get install curl\nCMD [\"x\"\n";
    ASSERT_TRUE(has_syntax_errors(text));
    auto fixed = fix_all(text);
    ASSERT_TRUE(fixed);
    EXPECT_TRUE(fixed->unparsable);
    EXPECT_EQ(fixed->fixed, text);
}

// The file keeps its byte order mark, line ends and escape character; the
// report describes the fixed text.
TEST(FixDriver, TargetKeepsMarkLineEndsAndEscape) {
    testing::TempDir dir;
    const std::string text =
        "\xEF\xBB\xBF# escape=`\r\nFROM debian:12\r\nRUN apt-get update && `\r\n    apt-get install curl\r\n";
    const std::filesystem::path file = dir.write("Dockerfile", text);
    LintOptions options;
    options.only = {"DF015"};
    // Restricted to DF015, whose fix adds " -y". The byte order mark, the CRLF line ends and the
    // backtick escape all survive. The report is of the fixed text, so it has no findings, and
    // original holds the file exactly as read.
    auto fixed = fix_target({file.string(), dir.path().string()}, options);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->original, text);
    EXPECT_EQ(fixed->fixed,
              "\xEF\xBB\xBF# escape=`\r\nFROM debian:12\r\nRUN apt-get update && `\r\n    apt-get -y install curl\r\n");
    EXPECT_TRUE(fixed->report.findings.empty());
    EXPECT_EQ(fixed->applied, 1u);
}

}  // namespace
}  // namespace kilnar
