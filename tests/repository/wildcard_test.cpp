/*
 * Tests expand_wildcard. First it checks syntax errors, with the position and message each one
 * reports, and some edge patterns that must be accepted. Then the WildcardExpansion fixture
 * expands patterns from the temporary root and checks the order of results, hidden names,
 * recursive "**", a symlink loop and absolute patterns.
 */
#include "repository/wildcard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository_fixture.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

TEST(Wildcard, SyntaxErrors) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[", "Pattern syntax error near position 0: invalid range pattern"},
        {"x[]", "Pattern syntax error near position 1: invalid range pattern"},
        {"[!]", "Pattern syntax error near position 0: invalid range pattern"},
        {"\u00e9\u00e9[ab", "Pattern syntax error near position 2: invalid range pattern"},
        {"a**", "Pattern syntax error near position 0: recursive wildcards must form a single path component"},
        {"a/**b", "Pattern syntax error near position 4: recursive wildcards must form a single path component"},
        {"a/***", "Pattern syntax error near position 4: wildcards are either regular `*` or recursive `**`"},
    };
    for (const auto& [pattern, message] : cases) {
        const auto result = expand_wildcard(pattern);
        ASSERT_FALSE(result.ok()) << pattern;
        EXPECT_EQ(result.error().message(), message) << pattern;
    }
    // A "]" right after "[" or "[!" is a literal, a trailing "-" is literal, and the reversed
    // range "[z-a]" is accepted but matches nothing.
    for (const char* valid : {"[]]", "[!]]", "[a-]", "**", "a/**", "**/b", "[z-a]"}) {
        EXPECT_TRUE(expand_wildcard(valid).ok()) << valid;
    }
}

class WildcardExpansion : public testing::RepositoryTest {
protected:
    std::vector<std::string> expand(std::string_view pattern) {
        // Run from the root so that relative patterns give paths relative to it.
        testing::ScopedCurrentDir cwd(root());
        auto result = expand_wildcard(pattern);
        EXPECT_TRUE(result.ok()) << pattern;
        std::vector<std::string> out;
        // A failed expansion returns an empty list after the EXPECT above has recorded the
        // failure.
        if (result.ok()) {
            for (const fs::path& path : *result) out.push_back(path.string());
        }
        return out;
    }
};

using Paths = std::vector<std::string>;

TEST_F(WildcardExpansion, MatchesInNameOrderWithHiddenNames) {
    write("services/b/Dockerfile");
    write("services/a/Dockerfile");
    write("services/.hidden/Dockerfile");
    mkdir("services/c");
    write("services/file");
    // Results are sorted by name, and "*" also matches names that start with a dot. Only paths
    // that exist are returned, so "c" (no Dockerfile) and "file" are left out.
    EXPECT_EQ(expand("services/*/Dockerfile"),
              (Paths{"services/.hidden/Dockerfile", "services/a/Dockerfile", "services/b/Dockerfile"}));
    EXPECT_EQ(expand("services/[ab]"), (Paths{"services/a", "services/b"}));
    EXPECT_EQ(expand("services/[!a-b]*"), (Paths{"services/.hidden", "services/c", "services/file"}));
    // "?" matches names of exactly one character, so ".hidden" and "file" are left out.
    EXPECT_EQ(expand("services/?"), (Paths{"services/a", "services/b", "services/c"}));
    EXPECT_EQ(expand("services/[z-a]*"), Paths{});
    // A directory that does not exist gives an empty list, not an error.
    EXPECT_EQ(expand("nothing/*"), Paths{});
}

TEST_F(WildcardExpansion, RecursiveComponentsAndLinkCycles) {
    write("Dockerfile");
    write("a/Dockerfile");
    write("a/b/Dockerfile");
    // a/loop points back to the root, which makes a cycle.
    symlink(root(), "a/loop");
    // Each Dockerfile is listed once; the recursive search does not go down the link.
    EXPECT_EQ(expand("**/Dockerfile"), (Paths{"Dockerfile", "a/Dockerfile", "a/b/Dockerfile"}));
    EXPECT_EQ(expand("a/**"), (Paths{"a", "a/b"}));
    // A link to a directory still serves a single-component wildcard.
    EXPECT_EQ(expand("a/lo*/a/Dockerfile"), (Paths{"a/loop/a/Dockerfile"}));
}

TEST_F(WildcardExpansion, AbsolutePatternsGiveAbsolutePaths) {
    write("x/Dockerfile");
    const std::string pattern = (root() / "*" / "Dockerfile").string();
    // An absolute pattern keeps its prefix in every result.
    EXPECT_EQ(expand(pattern), (Paths{(root() / "x/Dockerfile").string()}));
}

}  // namespace
}  // namespace kilnar
