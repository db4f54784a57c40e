/*
 * Tests Glob, which matches whole texts against patterns with *, ?, ** and bracket classes. Most
 * cases are tables run through glob_matches, which compiles with the given GlobOptions and then
 * matches. The syntax tests compare parse, which yields a GlobSyntaxError with a kind and byte
 * position, against compile, which carries only the message. The option tests cover reversed
 * ranges that match nothing and single wildcards kept within one path component.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/glob.hpp"

namespace kilnar {
namespace {

// A pattern that fails to compile is recorded as a test failure with its message and counts as no
// match, so a table row cannot pass by accident.
bool glob_matches(std::string_view pattern, std::string_view text, GlobOptions options = {}) {
    auto glob = Glob::compile(pattern, options);
    EXPECT_TRUE(glob.ok()) << pattern << ": " << (glob.ok() ? "" : glob.error().message());
    return glob.ok() && glob->matches(text);
}

struct MatchCase {
    std::string pattern;
    std::string text;
    bool expected;
};

TEST(Glob, MatchesWholeTextWithWildcardsThatCrossSeparators) {
    const MatchCase cases[] = {
        {"Dockerfile", "Dockerfile", true},
        {"Dockerfile", "sub/Dockerfile", false},
        {"Dockerfile", "dockerfile", false},  // case-sensitive
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "a/b/c", true},
        {"*/Dockerfile", "/repo/services/api/Dockerfile", true},
        {"*/Dockerfile", "Dockerfile", false},
        {"?", "/", true},
        {"?", "é", true},  // one character, two bytes
        {"??", "é", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"python:3.12-*", "python:3.12-slim", true},
        {"python", "python:3.12", false},
        {"*.example.com", ".example.com", true},
        {"*a*a*a*a*a*b", std::string(200, 'a'), false},
        {".*", ".hidden", true},   // a leading dot is ordinary
        {"{a,b}", "{a,b}", true},  // braces are literal
        {"{a,b}", "a", false},
        {"a\\*", "a\\bc", true},  // a backslash is literal and `*` stays a wildcard
        {"a\\*", "a*", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
    }
}

TEST(Glob, RecursiveWildcardAsWholeComponent) {
    const MatchCase cases[] = {
        {"**", "", true},
        {"**", "a/b/c", true},
        {"**/Dockerfile", "Dockerfile", true},
        {"**/Dockerfile", "a/b/Dockerfile", true},
        {"**/Dockerfile", "/abs/Dockerfile", true},
        {"**/Dockerfile", "aDockerfile", false},
        {"services/**/Dockerfile", "services/Dockerfile", true},
        {"services/**/Dockerfile", "services/api/v1/Dockerfile", true},
        {"services/**/Dockerfile", "servicesDockerfile", false},
        {"services/**/Dockerfile", "other/services/api/Dockerfile", false},
        {"services/**", "services/a/b", true},
        {"services/**", "services/", true},
        {"services/**", "services", false},
        {"a/**/**/b", "a/b", true},
        {"a/**/**/b", "a/x/y/b", true},
        {"**/**", "anything/at/all", true},
        {"/**", "/x/y", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
    }
}

TEST(Glob, CharacterClasses) {
    // Only '!' negates. A ']' right after the opening '[' or '!' is a member, and '-' at either
    // end is literal. Ranges compare characters, not bytes: ö (U+00F6) lies between é (U+00E9) and
    // ü (U+00FC).
    const MatchCase cases[] = {
        {"[abc]", "b", true},   {"[abc]", "d", false}, {"[a-c]x", "bx", true}, {"[!a-c]", "d", true},
        {"[!a-c]", "a", false}, {"[!a-c]", "/", true}, {"[]]", "]", true},     {"[!]]", "]", false},
        {"[!]]", "a", true},    {"[a-]", "-", true},   {"[-a]", "-", true},    {"[^a]", "^", true},  // only `!` negates
        {"[^a]", "b", false},   {"[é-ü]", "ö", true},  {"[*?]", "*", true},    {"[*?]", "x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_matches(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
    }
}

TEST(Glob, SyntaxErrors) {
    struct Case {
        const char* pattern;
        GlobErrorKind kind;
        std::size_t position;
        const char* description;
    };
    // Positions are byte offsets of the offending token: the first star for the ** cases, the '['
    // for unclosed classes and the range's start for "[z-a]". In "x[]" the ']' counts as a member,
    // so the class never closes.
    const Case cases[] = {
        {"a**", GlobErrorKind::RecursiveNotComponent, 1, "invalid use of **; it must be a whole path component"},
        {"**a", GlobErrorKind::RecursiveNotComponent, 0, "invalid use of **; it must be a whole path component"},
        {"a/**b/c", GlobErrorKind::RecursiveNotComponent, 2, "invalid use of **; it must be a whole path component"},
        {"[/]**", GlobErrorKind::RecursiveNotComponent, 3, "invalid use of **; it must be a whole path component"},
        {"a/***", GlobErrorKind::TooManyStars, 4, "invalid use of ***; a wildcard is either * or **"},
        {"[abc", GlobErrorKind::UnclosedClass, 0, "unclosed character class; missing ']'"},
        {"x[]", GlobErrorKind::UnclosedClass, 1, "unclosed character class; missing ']'"},
        {"[a-", GlobErrorKind::UnclosedClass, 0, "unclosed character class; missing ']'"},
        {"[z-a]", GlobErrorKind::InvalidRange, 1, "invalid range; 'z' > 'a'"},
    };
    for (const auto& c : cases) {
        // parse returns a variant, and each row must yield the error alternative with the exact
        // kind, position and text. compile reports the same text as its message.
        auto parsed = Glob::parse(c.pattern);
        ASSERT_TRUE(std::holds_alternative<GlobSyntaxError>(parsed)) << c.pattern;
        EXPECT_EQ(std::get<GlobSyntaxError>(parsed), (GlobSyntaxError{c.kind, c.position, c.description})) << c.pattern;
        auto compiled = Glob::compile(c.pattern);
        ASSERT_FALSE(compiled.ok());
        EXPECT_EQ(compiled.error().message(), c.description);
    }
}

TEST(Glob, ReversedRangesCanMatchNothing) {
    // With this option a reversed range is empty instead of an error. So "[z-ab]" still matches b
    // through its own member, and the negated form matches any character.
    const GlobOptions options{.empty_reversed_ranges = true};
    EXPECT_FALSE(glob_matches("[z-a]", "m", options));
    EXPECT_FALSE(glob_matches("[z-a]", "z", options));
    EXPECT_TRUE(glob_matches("[z-ab]", "b", options));
    EXPECT_TRUE(glob_matches("[!z-a]", "m", options));
}

TEST(Glob, LiteralSeparatorKeepsSingleWildcardsInsideOneComponent) {
    // Under literal_separator, *, ? and negated classes never match '/', while ** still spans
    // several components.
    const GlobOptions components{.literal_separator = true};
    EXPECT_TRUE(glob_matches("src/*.toml", "src/a.toml", components));
    EXPECT_FALSE(glob_matches("src/*.toml", "src/x/a.toml", components));
    EXPECT_FALSE(glob_matches("a?b", "a/b", components));
    EXPECT_FALSE(glob_matches("a[!x]b", "a/b", components));
    EXPECT_TRUE(glob_matches("src/**/a.toml", "src/x/y/a.toml", components));
    EXPECT_TRUE(glob_matches("**", "x/y", components));
}

TEST(Glob, InvalidUtf8AndLongInputsStaySafe) {
    // An invalid byte counts as one character, so '?' consumes the single byte \xFF.
    EXPECT_TRUE(glob_matches("a?b",
                             "a\xFF"
                             "b"));
    EXPECT_TRUE(glob_matches("\xFF*",
                             "\xFE"
                             "zz"));  // both bytes read as U+FFFD
    // The pattern is "*a" repeated 2000 times, and the text ends in 'b', so no split can match.
    // Trying every placement of the stars one by one would take exponentially many steps, yet this
    // call must return false.
    std::string many(4000, '*');
    for (std::size_t i = 1; i < many.size(); i += 2) many[i] = 'a';
    EXPECT_FALSE(glob_matches(many, std::string(3000, 'a') + "b"));
    std::string groups;
    for (int i = 0; i < 50000; ++i) groups += "**/";
    EXPECT_TRUE(glob_matches(groups + "x", "a/b/x"));
}

}  // namespace
}  // namespace kilnar
