/*
 * Checks the helpers that read RUN --mount flags. They parse one mount value into its target, test
 * whether targets cover a path, collect the targets from a RUN's flags, and match a tool's cache
 * directory. Each check pairs literal inputs with the exact expected answer.
 */
#include "rules/analysis/cache_mounts.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parser/parser.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;

TEST(MountExemptsCache, CacheAndTmpfsMountsWithTargets) {
    // Only type=cache or type=tmpfs with a non-empty target, dst or destination yields a target.
    // With both destination=/a and target=/b, /b comes back. Type values and keys must be lower
    // case, and no blank may follow the comma.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"type=cache,target=/var/lib/apt/lists", "/var/lib/apt/lists"},
        {"target=/var/lib/apt,type=cache", "/var/lib/apt"},
        {"type=tmpfs,dst=/var/lib/apt/lists/", "/var/lib/apt/lists/"},
        {"type=cache,destination=/a,target=/b", "/b"},
        {"type=cache,id=x,sharing=locked,target=/", "/"},
        {"type=bind,target=/var/lib/apt/lists", std::nullopt},
        {"target=/var/lib/apt/lists", std::nullopt},
        {"type=Cache,target=/x", std::nullopt},
        {"type=secret,id=s,target=/run/s", std::nullopt},
        {"type=cache,target=", std::nullopt},
        {"type=cache", std::nullopt},
        {"type=cache,TARGET=/x", std::nullopt},
        {"type=cache, target=/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, target] : cases) EXPECT_EQ(mount_exempts_cache(value), target) << value;
}

TEST(MountTargetsCover, PathOrDirectoryAbove) {
    // A target covers the path when it equals it, with or without a trailing slash, or names a
    // directory above it. One covering entry among several is enough.
    const std::vector<std::string> path_cases[] = {
        {"/var/lib/apt/lists"}, {"/var/lib/apt"}, {"/var/lib/apt/lists/"}, {"/"}, {"/tmp", "/var/"}};
    for (const auto& targets : path_cases) {
        EXPECT_TRUE(mount_targets_cover(targets, "/var/lib/apt/lists")) << targets.front();
    }
    // Shared prefixes that stop short of a path boundary (listsx, /var/lib/ap) do not cover.
    // Neither does a directory below the path, a relative target, or an empty list.
    const std::vector<std::string> miss_cases[] = {
        {}, {"/var/lib/apt/listsx"}, {"/var/lib/apt/lists/partial"}, {"/var/lib/ap"}, {"var/lib/apt"}};
    for (const auto& targets : miss_cases) {
        EXPECT_FALSE(mount_targets_cover(targets, "/var/lib/apt/lists")) << testing::PrintToString(targets);
    }
}

TEST(RunMountFlags, TakesCacheAndTmpfsMountsInOrder) {
    // --MOUNT counts, so flag names ignore case. A bare --mount, --network and the bind mount add
    // nothing, which leaves /a, /c, /d in flag order.
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(
        "RUN --mount=type=cache,target=/a --mount=type=bind,target=/b --MOUNT=type=tmpfs,target=/c "
        "--mount --network=none --mount=type=cache,dst=/d true\n");
    ASSERT_EQ(instructions.size(), 1u);
    EXPECT_THAT(run_mount_flags(instructions[0].flags), ElementsAre("/a", "/c", "/d"));
    EXPECT_TRUE(run_mount_flags({}).empty());
}

TEST(MountTargetsToolCache, CacheDirectoriesOfTheTool) {
    // Case is ignored here, as /opt/PIP and .Cache/Pip show. Yet /var/cache/pipx, /root/.cachex,
    // the bare root and a relative pip are refused, so containing "pip" is not enough.
    const std::pair<std::vector<std::string>, bool> pip_cases[] = {
        {{"/root/.cache/"}, true},
        {{"/root/.cache"}, true},
        {{"/root/.cache/pip"}, true},
        {{"/root/.cache/pipx"}, true},  // contains "/.cache/pip"
        {{"/opt/PIP"}, true},
        {{"/tmp", "/home/app/.Cache/Pip/"}, true},
        {{"/"}, false},
        {{"//"}, false},
        {{"/var/cache/pipx"}, false},
        {{"/root/.cachex"}, false},
        {{"pip"}, false},
        {{}, false},
    };
    for (const auto& [targets, holds] : pip_cases) {
        EXPECT_EQ(mount_targets_tool_cache(targets, "pip"), holds) << testing::PrintToString(targets);
    }
    // The tool name picks the directories: a pip cache does not count for uv, and yarn's cache
    // below /usr/local/share matches.
    EXPECT_FALSE(mount_targets_tool_cache({"/root/.cache/pip"}, "uv"));
    EXPECT_TRUE(mount_targets_tool_cache({"/usr/local/share/.cache/yarn"}, "yarn"));
}

}  // namespace
}  // namespace kilnar
