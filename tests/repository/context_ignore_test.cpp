#include "repository/context_ignore.hpp"

#include <gtest/gtest.h>

#include <random>
#include <span>

namespace kilnar {
namespace {

struct Case {
    std::string_view ignore_file;
    std::string_view path;
    bool excluded;
};

void expect_cases(std::span<const Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(ContextIgnoreMatcher(c.ignore_file).is_excluded(c.path), c.excluded)
            << "ignore file:\n"
            << c.ignore_file << "\npath: " << c.path;
    }
}

TEST(ContextIgnore, PatternsAreRelativeToTheContextRoot) {
    const Case cases[] = {
        // Unlike gitignore, a name without "/" matches at the top level only.
        {"node_modules", "node_modules/pkg/index.js", true},
        {"node_modules", "pkg/node_modules/x", false},
        {"**/node_modules", "pkg/node_modules/x", true},
        {"**/node_modules", "node_modules/x", true},  // "**" may match no directory
        {"*.md", "README.md", true},
        {"*.md", "docs/guide.md", false},
        {"**/*.md", "docs/guide.md", true},
        {"/dist/", "dist", true},  // leading and trailing "/" are cleaned away
        {"/dist/", "dist/app.js", true},
        {"dist/*", "dist", false},  // only the contents
        {"dist/*", "dist/app.js", true},
        {"dist/*", "dist/sub/app.js", true},  // through its parent dist/sub
        {"./secrets//key", "secrets/key", true},
        {"a/../secrets", "secrets", true},
        {"secrets", "./secrets/../secrets/key", true},  // the asked path is cleaned too
        {"secrets", "../secrets", true},                // ".." stops at the root
        {"*", "", false},                               // the root is never excluded
        {"*", ".", false},
    };
    expect_cases(cases);
}

TEST(ContextIgnore, WildcardsStayInsideOneComponentExceptDoubleStar) {
    const Case cases[] = {
        {"*", "a/b", true},  // through the parent a
        {"a*c", "abc", true},
        {"a*c", "a/c", false},
        {"a?c", "abc", true},
        {"a?c", "a/c", false},
        {"a/**/b", "a/b", true},
        {"a/**/b", "a/x/y/b", true},
        {"a/**/b", "a/xb", false},
        {"a/**", "a/x/y", true},
        {"a/**", "a", false},
        {"**", "x/y", true},
        {"foo**", "foobar", true},
        {"**foo", "foo", true},
        {"**foo", "x/foo", true},
        {"**foo", "xfoo", false},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "bx", false},
        {"[]]x", "]x", true},
        {"[a-]x", "-x", true},
        {"a[/]b", "a/b", false},  // classes never match "/"
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"a\\?", "a?", true},
        {"é?", "éé", true},             // one character, not one byte
        {"Secrets", "secrets", false},  // case-sensitive
    };
    expect_cases(cases);
}

TEST(ContextIgnore, CommentsTrimmingAndReinclusion) {
    const Case cases[] = {
        {"# secrets\n", "# secrets", false},
        {"  # secrets\n", "# secrets", true},  // indented: a pattern, trimmed
        {"\xEF\xBB\xBF# x\nsecrets", "secrets", true},
        {"\xEF\xBB\xBFsecrets", "secrets", true},
        {"  secrets  \r\n", "secrets", true},
        {"*.md\n!README.md\n", "README.md", false},
        {"*.md\n!README.md\n", "CHANGES.md", true},
        {"*.md\n! README.md\n", "README.md", false},  // blanks after "!" are trimmed
        {"!README.md\n*.md\n", "README.md", true},    // the last match wins
        {"docs\n!docs/keep\n", "docs/keep/a.txt", false},
        {"docs\n!docs/keep\n", "docs/other.txt", true},
        {"*\n!src\n", "src/main.c", false},
        {"*\n!src\nsrc/*.tmp\n", "src/x.tmp", true},
        // A later "!" that may match below a directory keeps it from being
        // left out whole; what it cannot match stays excluded.
        {"*\n!src/main.py\n", "src", false},
        {"*\n!src/main.py\n", "src/other.py", true},
        {"*\n!src/main.py\n", "lib", true},
        {"*\n!**/main.py\n", "lib", false},
        {"build\n!build/keep/*.txt\n", "build/keep", false},
        {"build\n!build/keep/*.txt\n", "build/cache", true},
        {"!src/main.py\n*\n", "src", true},         // the "!" comes before the exclusion
        {"!\nsecrets\n", "secrets", true},          // a lone "!" is passed over
        {"[unclosed\nsecrets\n", "secrets", true},  // so is an unusable pattern
        {"[z-a]\nsecrets\n", "secrets", true},
        {"", "anything", false},
    };
    expect_cases(cases);
}

TEST(ContextIgnore, LongPatternsCostLittleAgainstShortPaths) {
    const std::string literal(1'000'000, 'a');
    const std::string stars(300'000, '*');
    const ContextIgnoreMatcher matcher(literal + "\n" + stars + "x\n");
    for (int i = 0; i < 1000; ++i) {
        ASSERT_FALSE(matcher.is_excluded("src/main/app.py"));
        ASSERT_TRUE(matcher.is_excluded("src/main/x"));
    }
}

TEST(ContextIgnore, CleansPathsLikeTheBuild) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "."},        {".", "."},      {"a//b/", "a/b"}, {"./a/./b", "a/b"},  {"a/../..", ".."},
        {"../a", "../a"}, {"/../a", "/a"}, {"/", "/"},       {"a/b/../c", "a/c"}, {"../../x/..", "../.."},
    };
    for (const auto& [path, cleaned] : cases) EXPECT_EQ(clean_slash_path(path), cleaned) << path;
}

// A slow reference: backtracking over the same tokens, for random short
// patterns and paths over a small alphabet.
bool reference_match(std::string_view pattern, std::string_view path) {
    if (pattern.empty()) return path.empty();
    if (pattern.starts_with("**/")) {
        if (reference_match(pattern.substr(3), path)) return true;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '/' && reference_match(pattern.substr(3), path.substr(i + 1))) return true;
        }
        return false;
    }
    if (pattern == "**") return true;
    if (pattern.front() == '*') {
        for (std::size_t i = 0; i <= path.size(); ++i) {
            if (reference_match(pattern.substr(1), path.substr(i))) return true;
            if (i < path.size() && path[i] == '/') break;
        }
        return false;
    }
    if (path.empty()) return false;
    if (pattern.front() == '?') return path.front() != '/' && reference_match(pattern.substr(1), path.substr(1));
    return pattern.front() == path.front() && reference_match(pattern.substr(1), path.substr(1));
}

TEST(ContextIgnore, AgreesWithABacktrackingReferenceOnGeneratedPatterns) {
    std::mt19937 random(20261214);
    const std::string_view pieces[] = {"a", "b", "/", "*", "?", "**/"};
    const std::string_view path_pieces[] = {"a", "b", "/"};
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        for (int i = random() % 6; i >= 0; --i) pattern += pieces[random() % std::size(pieces)];
        std::string path;
        for (int i = random() % 7; i >= 0; --i) path += path_pieces[random() % std::size(path_pieces)];
        // Compared on cleaned forms, which is what both sides see, and with
        // "**" only where it stands for directories.
        bool plain_double_star = false;
        for (std::size_t at = pattern.find("**"); at != std::string::npos; at = pattern.find("**", at + 2)) {
            plain_double_star |= at + 2 < pattern.size() && pattern[at + 2] != '/';
        }
        if (plain_double_star || pattern.starts_with('/') || pattern.ends_with('/') ||
            pattern.find("//") != std::string::npos || path.starts_with('/') || path.ends_with('/') ||
            path.find("//") != std::string::npos) {
            continue;
        }
        ContextIgnoreMatcher matcher(pattern);
        bool expected = false;
        for (std::size_t end = 0; end <= path.size() && !expected; ++end) {
            if (end == path.size() || path[end] == '/') expected = reference_match(pattern, path.substr(0, end));
        }
        EXPECT_EQ(matcher.is_excluded(path), expected) << "pattern " << pattern << " path " << path;
    }
}

}  // namespace
}  // namespace kilnar
