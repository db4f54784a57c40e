/*
 * Tests GitignoreMatcher against gitignore pattern rules. A table of cases builds a fresh matcher
 * from its lines and checks what decide(path, is_dir) returns: None, Ignore or Include. Further
 * tests cover reading a whole file with add_text, falling back to a parent's decision with
 * decide_path_or_parents, and patterns that must not slow matching down.
 */
#include "repository/gitignore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kilnar {
namespace {

// None means no pattern matched at all, which differs from Include, the result a matching "!"
// pattern gives.
constexpr auto None = IgnoreDecision::None;
constexpr auto Ignore = IgnoreDecision::Ignore;
constexpr auto Include = IgnoreDecision::Include;

// One table row: the pattern lines in the order they are added, a path relative to the matcher's
// root, whether that path is a directory, and the decision expected.
struct Case {
    std::vector<std::string> lines;
    std::string path;
    bool is_dir;
    IgnoreDecision expected;
};

TEST(GitignoreMatcher, PatternRules) {
    const std::vector<Case> cases{
        // Directory-only, anchored and unanchored names.
        {{"build/"}, "build", true, Ignore},
        {{"build/"}, "build", false, None},
        {{"build/"}, "a/build", true, Ignore},
        {{"/build"}, "build", false, Ignore},
        {{"/build"}, "a/build", false, None},
        {{"doc/frotz"}, "doc/frotz", true, Ignore},
        {{"doc/frotz"}, "a/doc/frotz", true, None},
        {{"name"}, "x/y/name", false, Ignore},
        // Last matching pattern wins; "!" re-includes.
        {{"*.md", "!README.md"}, "x.md", false, Ignore},
        {{"*.md", "!README.md"}, "docs/README.md", false, Include},
        {{"!README.md", "*.md"}, "README.md", false, Ignore},
        {{"*.md"}, "md", false, None},
        // Wildcards stay inside one component.
        {{"a/*.c"}, "a/x.c", false, Ignore},
        {{"a/*.c"}, "a/b/x.c", false, None},
        {{"a?c"}, "abc", false, Ignore},
        {{"x/a?c"}, "x/a/c", false, None},
        {{"?"}, "\u00e9", false, Ignore},
        {{"\u00e9?"}, "\u00e9a", false, Ignore},
        {{"*"}, ".hidden", false, Ignore},
        // Double stars.
        {{"**/foo"}, "foo", false, Ignore},
        {{"**/foo"}, "a/b/foo", false, Ignore},
        {{"a/**/b"}, "a/b", false, Ignore},
        {{"a/**/b"}, "a/x/y/b", false, Ignore},
        {{"a/**/b"}, "b", false, None},
        {{"abc/**"}, "abc", true, None},
        {{"abc/**"}, "abc/x", false, Ignore},
        {{"abc/**"}, "abc/x/y", true, Ignore},
        {{"a**b"}, "axxb", false, Ignore},
        {{"a**b"}, "ax/b", false, None},
        {{"**"}, "any/thing", false, Ignore},
        {{"dist/*"}, "dist", true, None},
        {{"dist/*"}, "dist/x", false, Ignore},
        // Classes.
        {{"[a-c]x"}, "bx", false, Ignore},
        {{"[a-c]x"}, "dx", false, None},
        {{"[!a]x"}, "bx", false, Ignore},
        {{"[^a]x"}, "ax", false, None},
        {{"[]]x"}, "]x", false, Ignore},
        {{"[[:digit:]]x"}, "7x", false, Ignore},
        {{"[[:upper:][:punct:]]"}, "-", false, Ignore},
        {{"[\\]]"}, "]", false, Ignore},
        {{"[z-a]"}, "m", false, None},
        // Escapes, comments, blanks.
        {{"\\[x"}, "[x", false, Ignore},
        {{"\\#x"}, "#x", false, Ignore},
        {{"\\!x"}, "!x", false, Ignore},
        {{"\\*"}, "a", false, None},
        {{"#x"}, "#x", false, None},
        {{"foo  "}, "foo", false, Ignore},
        {{"foo\\ "}, "foo ", false, Ignore},
        {{"foo\\ "}, "foo", false, None},
        {{"   "}, "   ", false, None},
        // Unusable patterns are passed over.
        {{"*", "[abc"}, "abc", false, Ignore},
        {{"*", "x\\"}, "x", false, Ignore},
        {{"*", "[[:nope:]]"}, "n", false, Ignore},
        // Case matters.
        {{"Dockerfile"}, "dockerfile", false, None},
    };
    // Each row gets its own matcher so patterns cannot leak between rows; a failure prints the
    // lines and the path, with "/" marking a directory.
    for (const Case& c : cases) {
        GitignoreMatcher matcher;
        for (const std::string& line : c.lines) matcher.add_line(line);
        EXPECT_EQ(matcher.decide(c.path, c.is_dir), c.expected)
            << ::testing::PrintToString(c.lines) << " on " << c.path << (c.is_dir ? "/" : "");
    }
}

TEST(GitignoreMatcher, TextWithByteOrderMarkAndCarriageReturns) {
    GitignoreMatcher matcher;
    // The leading byte-order mark is skipped, so the first line still starts with "#" and is a
    // comment. "\r\n" and "\n" both end a line, and the last line needs no newline.
    matcher.add_text("\xEF\xBB\xBF# comment\r\nnode_modules\r\n!keep\n*.log");
    // The comment line adds no pattern, so even a path spelled like it is undecided.
    EXPECT_EQ(matcher.decide("# comment", false), None);
    EXPECT_EQ(matcher.decide("node_modules", true), Ignore);
    EXPECT_EQ(matcher.decide("keep", false), Include);
    EXPECT_EQ(matcher.decide("a.log", false), Ignore);
    // empty() turns false once at least one usable pattern has been added.
    EXPECT_FALSE(matcher.empty());
}

TEST(GitignoreMatcher, PathOrNearestDecidingParent) {
    GitignoreMatcher matcher;
    matcher.add_text("node_modules\n*.md\n!README.md\n/dist/\ndist/*\n");
    // The file itself matches nothing, but its parent "node_modules" is ignored, so that decision
    // is returned.
    EXPECT_EQ(matcher.decide_path_or_parents("node_modules/pkg/index.js", false), Ignore);
    EXPECT_EQ(matcher.decide_path_or_parents("README.md", false), Include);
    EXPECT_EQ(matcher.decide_path_or_parents("CHANGES.md", false), Ignore);
    EXPECT_EQ(matcher.decide_path_or_parents("dist", true), Ignore);
    // None when neither the path nor any parent matches.
    EXPECT_EQ(matcher.decide_path_or_parents("src/main.c", false), None);
}

TEST(GitignoreMatcher, LongPathsAndPatternsStayFast) {
    // Many stars against a long name that almost matches: no exponential search.
    GitignoreMatcher matcher;
    // A long run of stars ahead of "b", tried on 20000 "a" characters with no "b" in them, must
    // end quickly with None instead of trying every way to split the name.
    matcher.add_line(std::string(200, '*') + "b");
    matcher.add_line("a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_EQ(matcher.decide(std::string(20000, 'a'), false), None);
}

}  // namespace
}  // namespace kilnar
