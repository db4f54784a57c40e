/*
 * Checks, on small Dockerfiles, the two StageSet analyses and the RUN filter built on them, with
 * stages numbered from 0 in FROM order. package_cleanup_analysis gives the stages whose contents
 * are taken to reach the final image. stage_cleanup_scan gives the final stage and the stages its
 * FROM names chain back through. image_reaching_runs gives the RUN instructions inside a given
 * set.
 */
#include "rules/analysis/image_reaching_stages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Probes stages 0 to limit-1 and checks the count against size(). A set that also holds a stage at
// 16 or above therefore fails instead of passing unseen.
std::vector<std::size_t> members(const StageSet& set, std::size_t limit = 16) {
    std::vector<std::size_t> stages;
    for (std::size_t stage = 0; stage < limit; ++stage) {
        if (set.contains(stage)) stages.push_back(stage);
    }
    EXPECT_EQ(stages.size(), set.size());
    return stages;
}

// reaching is the set package_cleanup_analysis should give and chain the set stage_cleanup_scan
// should give, each in ascending order as members returns them.
struct StageSetCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> reaching;
    std::vector<std::size_t> chain;
};

TEST(PackageCleanupStages, ReachingStagesAndFinalChain) {
    // A COPY or mount --from makes its source stage reach only when the whole file system is
    // copied (/ or /. as the first source, plain or JSON) and the copying stage itself reaches. A
    // named stage that nothing refers to counts as reaching; an unnamed one does not.
    const StageSetCase cases[] = {
        {"no FROM", dockerfile({"ARG A", "RUN apt-get install -y x"}), {}, {}},
        {"single stage", dockerfile({"FROM ubuntu", "RUN x"}), {0}, {0}},
        {"selected paths do not reach",
         dockerfile({"FROM ubuntu AS build", "RUN x", "FROM alpine", "COPY --from=build /out /app"}),
         {1},
         {1}},
        {"whole file system reaches",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", "COPY --from=build / /"}),
         {0, 1},
         {1}},
        {"whole file system with /.",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", "COPY --from=build /. /"}),
         {0, 1},
         {1}},
        {"json sources",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", R"(COPY --from=build ["/", "/"])"}),
         {0, 1},
         {1}},
        {"only the first source counts",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", "COPY --from=build /app / /"}),
         {1},
         {1}},
        {"named stage nobody refers to", dockerfile({"FROM ubuntu AS tools", "FROM alpine"}), {0, 1}, {1}},
        {"unnamed stage nobody refers to", dockerfile({"FROM ubuntu", "FROM alpine"}), {1}, {1}},
        {"base chain, alias in another case",
         dockerfile({"FROM ubuntu AS base", "FROM Base AS mid", "FROM alpine AS other", "FROM MID"}),
         {0, 1, 2, 3},
         {0, 1, 3}},
        {"numeric base", dockerfile({"FROM ubuntu", "FROM 0"}), {0, 1}, {0, 1}},
        {"own number and negative number are images", dockerfile({"FROM ubuntu", "FROM 1", "FROM -1"}), {2}, {2}},
        {"plus sign, overflow", dockerfile({"FROM a", "FROM 18446744073709551616", "FROM +0"}), {0, 2}, {0, 2}},
        {"COPY --from number in a reaching stage",
         dockerfile({"FROM a", "FROM b", "FROM c", "COPY --from=1 / /"}),
         {1, 2},
         {2}},
        {"COPY --from out of range", dockerfile({"FROM a", "FROM b", "FROM c", "COPY --from=9 / /"}), {2}, {2}},
        {"COPY in a stage that does not reach",
         dockerfile({"FROM a AS x", "FROM b AS y", "COPY --from=x / /", "FROM c", "COPY --from=y /bin /bin"}),
         {2},
         {2}},
        {"reach through a reaching copy",
         dockerfile({"FROM a AS x", "FROM b AS y", "COPY --from=x / /", "FROM c", "COPY --from=y / /"}),
         {0, 1, 2},
         {2}},
        {"a later alias wins for COPY --from",
         dockerfile({"FROM a AS x", "FROM b AS x", "FROM c", "COPY --from=x / /"}),
         {0, 1, 2},
         {2}},
        {"first from flag decides, even without a value",
         dockerfile({"FROM a AS x", "FROM b", "COPY --from --from=x /app /app"}),
         {0, 1},
         {1}},
        {"a COPY before the first FROM still refers",
         dockerfile({"COPY --from=x / /", "FROM a AS x", "FROM b"}),
         {1},
         {1}},
        {"FROM without an image", dockerfile({"FROM ubuntu AS base", "FROM --platform=linux/amd64"}), {0, 1}, {1}},
        {"a RUN mount from a stage refers to it",
         dockerfile({"FROM ubuntu AS builder", "RUN make", "FROM alpine",
                     "RUN --mount=type=bind,from=builder,source=/out,target=/in cp /in/app /app"}),
         {1},
         {1}},
        {"a cache mount from a stage by number",
         dockerfile({"FROM ubuntu AS deps", "FROM alpine", "RUN --mount=type=cache,target=/c,from=0 true"}),
         {1},
         {1}},
        {"control: a mount from an image",
         dockerfile({"FROM ubuntu AS builder", "FROM alpine", "RUN --mount=from=busybox,target=/b true"}),
         {0, 1},
         {1}},
    };
    // A number names a stage only when it is unsigned, a plus sign allowed, and within range.
    // 18446744073709551616 (2^64) overflows, and FROM 1 inside stage 1 names itself, so both are
    // read as images.
    for (const StageSetCase& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.text);
        EXPECT_THAT(members(package_cleanup_analysis(instructions)), ElementsAreArray(c.reaching)) << c.name;
        EXPECT_THAT(members(stage_cleanup_scan(instructions)), ElementsAreArray(c.chain)) << c.name;
    }
}

// Of the first two stages only tools keeps its RUN. build is copied from by /out alone, while
// tools is named and never referred to. The RUN before any FROM belongs to no stage.
TEST(ImageReachingRuns, RunsOfReachingStagesOnly) {
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(dockerfile({
        "RUN before-from",
        "FROM a AS build",
        "RUN build",
        "FROM b AS tools",
        "RUN tools",
        "FROM c",
        "COPY --from=build /out /out",
        "RUN final",
        "ENV X=1",
    }));
    std::vector<std::string> runs;
    for (const Instruction* run : image_reaching_runs(instructions, package_cleanup_analysis(instructions))) {
        runs.emplace_back(run->arguments);
    }
    EXPECT_THAT(runs, ElementsAre("tools", "final"));
    EXPECT_TRUE(image_reaching_runs(instructions, StageSet{}).empty());
}

}  // namespace
}  // namespace kilnar
