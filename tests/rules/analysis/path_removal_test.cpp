/*
 * Checks two functions on shell scripts. removes_path looks for an rm whose operand names a given
 * path. removes_path_or_parent also accepts an rm of a directory above that path, though not of
 * the root.
 */
#include "rules/analysis/path_removal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kilnar {
namespace {

TEST(RemovesPath, MatchesTheFirstRmOfEachSegment) {
    const std::string_view lists = "/var/lib/apt/lists";
    EXPECT_TRUE(removes_path("rm -rf /var/lib/apt/lists/*", lists));
    EXPECT_TRUE(removes_path("rm -rf '/var/lib/apt/lists'", lists));
    EXPECT_TRUE(removes_path("rm -rf /var/lib/apt/lists*", lists));
    EXPECT_FALSE(removes_path("rm -rf /var/lib/apt/listsX", lists));
    // The path appears only in the ls segment, after the rm segment has taken "/tmp".
    EXPECT_FALSE(removes_path("rm -rf /tmp; ls /var/lib/apt/lists", lists));
    EXPECT_TRUE(removes_path("/usr/bin/rm -r /var/lib/apt/lists", lists));
    EXPECT_TRUE(removes_path("apt-get update && rm -rf /var/lib/apt/lists/* \\", lists));
    EXPECT_TRUE(removes_path("echo rm /var/lib/apt/lists", lists));  // position is not checked
    EXPECT_TRUE(removes_path("(cd / && rm -rf /var/lib/apt/lists)", lists));
    // With no operand, or only empty quoted ones, nothing is removed.
    EXPECT_FALSE(removes_path("rm", lists));
    EXPECT_FALSE(removes_path("rm -rf \"\" ''", lists));
    EXPECT_FALSE(removes_path("", lists));
}

// A directory is gone when it or a directory above it is removed; a path
// below it is not enough.
TEST(RemovesPathOrParent, ThePathOrADirectoryAboveIt) {
    struct Case {
        std::string_view script;
        bool removed;
    };
    const Case cases[] = {
        {"rm -rf /tmp/b", true},      {"rm -rf /tmp/b/", true},  {"rm -rf \"/tmp\"", true},
        {"rm -rf /tmp/*", true},      {"make; rm -rf /", false},  // the root itself is never a cleanup
        {"rm -rf /tmp/b/obj", false}, {"rm -rf /tmp/bb", false}, {"rm -rf /tmp/b*", false},
        {"rm -rf /tmp/*.log", false}, {"echo /tmp/b", false},    {"rm", false},
    };
    for (const Case& c : cases) EXPECT_EQ(removes_path_or_parent(c.script, "/tmp/b"), c.removed) << c.script;
    EXPECT_TRUE(removes_path_or_parent("rm -rf \"$dir\"", "$dir"));
    EXPECT_FALSE(removes_path_or_parent("rm -rf x", ""));
}

}  // namespace
}  // namespace kilnar
