// The compiled rule help pages: one per catalogue rule, each in the agreed
// format; and the texts derived from a page.
#include "rules/rule_help.hpp"

#include <gtest/gtest.h>

#include <set>

#include "common/rule_help_blocks.hpp"
#include "rules/catalogue.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

// Line length on a help page is counted in characters, not bytes, so a title holding a multi-byte
// character is measured the way a reader sees it.
constexpr std::size_t kMaxLineLength = 100;

// Steps through the text one UTF-8 sequence at a time using utf8_char_length; for example, "é\nx"
// is four bytes but counts as three characters.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8_char_length(text, pos)) ++count;
    return count;
}

// The mapping must hold both ways. Every catalogue id must find a non-empty page, and every
// compiled page must name a catalogue id. Lookup is case-sensitive, so "df001" finds nothing,
// unlike rule selection, which ignores case.
TEST(RuleHelp, EveryCatalogueRuleHasAPageAndEveryPageARule) {
    std::set<std::string_view> catalogue;
    for (const Rule& rule : rule_catalogue()) {
        catalogue.insert(rule.id);
        EXPECT_FALSE(rule_help_page(rule.id).empty()) << "no docs/rules/" << rule.id << ".md";
    }
    for (const RuleHelpPage& page : rule_help_pages()) {
        EXPECT_TRUE(catalogue.contains(page.id)) << "docs/rules/" << page.id << ".md names no catalogue rule";
    }
    EXPECT_TRUE(rule_help_page("df001").empty()) << "identifiers are matched exactly";
}

// The format every page follows (docs/rules/*.md): title, summary, the two
// sections, the examples; plain ASCII outside the title, short lines, no
// trailing blanks, one final line feed.
TEST(RuleHelp, EveryPageFollowsTheFormat) {
    for (const Rule& rule : rule_catalogue()) {
        const std::string_view page = rule_help_page(rule.id);
        // Without this skip, an empty page would be parsed and fail every check below, repeating
        // the report the previous test already makes.
        if (page.empty()) continue;  // reported above
        const std::string where = "docs/rules/" + std::string(rule.id) + ".md";
        const testing::PageParts parts = testing::page_parts(page);
        ASSERT_FALSE(parts.lines.empty()) << where;
        // The title line must match the catalogue row exactly: "# " followed by the id, ": " and
        // the row's title.
        EXPECT_EQ(parts.lines[0], "# " + std::string(rule.id) + ": " + std::string(rule.title)) << where;
        // "...\n" passes. Both "...\n\n" and a page with no final line feed fail.
        EXPECT_TRUE(page.ends_with("\n") && !page.ends_with("\n\n")) << where << ": must end with one line feed";
        for (std::size_t i = 0; i < parts.lines.size(); ++i) {
            const std::string& line = parts.lines[i];
            const std::string at = where + ":" + std::to_string(i + 1);
            EXPECT_LE(characters(line), kMaxLineLength) << at << ": line too long";
            // A line has a trailing blank exactly when trimming its end shortens it.
            EXPECT_EQ(trim_ascii_white_space_end(line).size(), line.size()) << at << ": trailing blank";
            const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
            // Only the first line may hold non-ASCII bytes, because its title comes from the
            // catalogue; every other line must have all bytes below 0x80.
            if (i > 0) {
                EXPECT_TRUE(std::all_of(line.begin(), line.end(), ascii)) << at << ": not ASCII";
            }
        }
        // The summary must be real prose, so it may not be empty, start with a heading marker, or
        // start with the stock words "This rule".
        const std::string summary = rule_help_summary(page);
        EXPECT_FALSE(summary.empty()) << where << ": no first paragraph";
        EXPECT_FALSE(summary.starts_with("This rule")) << where;
        EXPECT_FALSE(summary.starts_with("#")) << where;
        // The rules that never report: their pages say why and show no example.
        const bool silent = rule.traits.reserved;
        // Rules marked reserved in the catalogue need none of the three usual sections. They need
        // a "## Why it never reports" heading instead, and no example blocks.
        if (!silent) {
            const auto heading = [&](std::string_view text) {
                // Returns the index of the first line that equals the heading exactly, or
                // lines.size() when no line does. That lets one value serve both the presence
                // check and the order check.
                return std::find(parts.lines.begin(), parts.lines.end(), text) - parts.lines.begin();
            };
            const auto why = heading("## Why it matters");
            const auto fix = heading("## How to fix");
            const auto example = heading("## Example");
            const auto none = static_cast<std::ptrdiff_t>(parts.lines.size());
            EXPECT_NE(why, none) << where << ": no '## Why it matters'";
            EXPECT_NE(fix, none) << where << ": no '## How to fix'";
            EXPECT_NE(example, none) << where << ": no '## Example'";
            // For example, indexes 7, 12 and 20 pass; a page with "## Example" before "## How to
            // fix" fails.
            EXPECT_TRUE(why < fix && fix < example) << where << ": sections out of order";
        } else {
            EXPECT_NE(std::find(parts.lines.begin(), parts.lines.end(), "## Why it never reports"), parts.lines.end())
                << where << ": no '## Why it never reports'";
        }

        EXPECT_FALSE(parts.unclosed_fence) << where << ": a code block is not closed";
        std::size_t bad = 0;
        std::size_t good = 0;
        for (const testing::FencedBlock& block : parts.blocks) {
            if (block.info == "dockerfile bad") ++bad;
            if (block.info == "dockerfile good") ++good;
            // Any info string starting "dockerfile " must be exactly "dockerfile bad" or
            // "dockerfile good". Other blocks, such as "text good:.dockerignore", are allowed but
            // not counted.
            EXPECT_FALSE(block.info.starts_with("dockerfile ") && block.info != "dockerfile bad" &&
                         block.info != "dockerfile good")
                << where << ":" << block.line << ": unknown example block '" << block.info << "'";
        }
        // A reporting rule needs exactly one bad and one good example; a reserved rule needs zero
        // of each.
        const std::size_t examples = silent ? 0 : 1;
        EXPECT_EQ(bad, examples) << where << ": 'dockerfile bad' blocks";
        EXPECT_EQ(good, examples) << where << ": 'dockerfile good' blocks";
    }
}

// Every page says once whether `--fix` repairs the rule's findings, as its
// catalogue row declares, and why.
TEST(RuleHelp, EveryPageStatesItsFix) {
    for (const Rule& rule : rule_catalogue()) {
        const std::string where = "docs/rules/" + std::string(rule.id) + ".md";
        // A missing page parses to no lines, so stated stays empty and the assertion below ends
        // the test at the first such rule.
        const testing::PageParts parts = testing::page_parts(rule_help_page(rule.id));
        std::vector<std::string> stated;
        for (const std::string& line : parts.lines) {
            if (line.starts_with("Fix: ")) stated.push_back(line);
        }
        ASSERT_EQ(stated.size(), 1u) << where << ": one line starting 'Fix: '";
        // An absent fix trait maps to "none"; Safe maps to "safe"; any other applicability maps to
        // "unsafe".
        const std::string expected = !rule.traits.fix                             ? "Fix: none. "
                                     : *rule.traits.fix == FixApplicability::Safe ? "Fix: safe. "
                                                                                  : "Fix: unsafe. ";
        // The prefix "Fix: none. " is 11 characters long, so that line must exceed 21 characters.
        // This forces at least a short reason after the verdict.
        EXPECT_TRUE(stated[0].starts_with(expected) && stated[0].size() > expected.size() + 10)
            << where << ": '" << stated[0] << "' should start '" << expected << "' and say why";
    }
}

// A page as the test sees it; the rules' own pages are checked above.
constexpr std::string_view kPage =
    "# DF999: A title\n"
    "\n"
    "What the rule reports, on\n"
    "two lines.\n"
    "\n"
    "<!-- example: --engine podman -->\n"
    "\n"
    "## Why it matters\n"
    "\n"
    "Because.\n"
    "<!-- example-file: Containerfile.in -->\n"
    "\n"
    "## Example\n"
    "\n"
    "<!-- example: --check-ignorefile true -->\n";

// Directive lines are dropped, a blank line left doubled by a removal collapses to one, and
// trailing blank lines go. The page therefore ends "## Example\n" instead of with its last
// directive.
TEST(RuleHelp, TextLeavesOutTheExampleDirectives) {
    EXPECT_EQ(rule_help_text(kPage),
              "# DF999: A title\n"
              "\n"
              "What the rule reports, on\n"
              "two lines.\n"
              "\n"
              "## Why it matters\n"
              "\n"
              "Because.\n"
              "\n"
              "## Example\n");
    // A page without directives comes back byte for byte.
    EXPECT_EQ(rule_help_text("# A\n\nB\n"), "# A\n\nB\n");
}

// The summary is the first paragraph after the title with its lines joined by single spaces.
// Directive lines are skipped. A heading reached before any prose gives an empty summary, as does
// an empty page.
TEST(RuleHelp, SummaryIsTheFirstParagraphOnOneLine) {
    EXPECT_EQ(rule_help_summary(kPage), "What the rule reports, on two lines.");
    EXPECT_EQ(rule_help_summary("# T\n<!-- example: -x -->\nFirst.\n"), "First.");
    EXPECT_EQ(rule_help_summary("# T\n\n## Why it matters\n\nLater.\n"), "");
    EXPECT_EQ(rule_help_summary(""), "");
}

// Directive options are split on whitespace, so the double space in "podman  -s" still yields four
// tokens. A block keeps its inner blank line and final line feed, and its info is everything after
// the fence. A fence left open at the end of the page sets unclosed_fence.
TEST(RuleHelp, PagePartsReadBlocksAndDirectives) {
    const testing::PageParts parts = testing::page_parts(
        "# T\n<!-- example: --engine podman  -s info -->\n<!-- example-file: Containerfile.in -->\n"
        "```dockerfile bad\nFROM a\n\nRUN b\n```\n```text good:.dockerignore\n*\n```\n");
    EXPECT_EQ(parts.options, (std::vector<std::string>{"--engine", "podman", "-s", "info"}));
    EXPECT_EQ(parts.file_name, "Containerfile.in");
    ASSERT_EQ(parts.blocks.size(), 2u);
    EXPECT_EQ(parts.blocks[0].info, "dockerfile bad");
    EXPECT_EQ(parts.blocks[0].content, "FROM a\n\nRUN b\n");
    EXPECT_EQ(parts.blocks[1].info, "text good:.dockerignore");
    EXPECT_FALSE(parts.unclosed_fence);
    EXPECT_TRUE(testing::page_parts("```toml kilnar.toml\nx = 1\n").unclosed_fence);
}

}  // namespace
}  // namespace kilnar
