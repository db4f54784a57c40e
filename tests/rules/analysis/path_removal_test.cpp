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
    EXPECT_FALSE(removes_path("rm -rf /tmp; ls /var/lib/apt/lists", lists));
    EXPECT_TRUE(removes_path("/usr/bin/rm -r /var/lib/apt/lists", lists));
    EXPECT_TRUE(removes_path("apt-get update && rm -rf /var/lib/apt/lists/* \\", lists));
    EXPECT_TRUE(removes_path("echo rm /var/lib/apt/lists", lists));  // position is not checked
    EXPECT_TRUE(removes_path("(cd / && rm -rf /var/lib/apt/lists)", lists));
    EXPECT_FALSE(removes_path("rm", lists));
    EXPECT_FALSE(removes_path("rm -rf \"\" ''", lists));
    EXPECT_FALSE(removes_path("", lists));
}

}  // namespace
}  // namespace kilnar
