#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testing_util;

TEST(DF003, LongRunsOfRunInstructions) {
    const auto at_end = run_check(check_df003, dockerfile({"FROM a", "RUN 1", "RUN 2", "RUN 3", "RUN 4"}));
    ASSERT_EQ(at_end.size(), 1u);
    EXPECT_EQ(location_of(at_end[0]), line_only(2));
    EXPECT_EQ(at_end[0].rule, "DF003");
    EXPECT_EQ(at_end[0].severity, Severity::Info);
    EXPECT_EQ(at_end[0].message, "4 consecutive RUN instructions could be merged into one");
    EXPECT_EQ(at_end[0].gribe,
              "4 separate RUN layers? Your image is basically an onion \u2014 except nobody's crying because it's "
              "beautiful; they're crying because it takes 10 minutes to pull.");

    const auto ended = run_check(check_df003, dockerfile({"RUN 1", "RUN 2", "RUN 3", "RUN 4", "RUN 5", "COPY . ."}));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(location_of(ended[0]), line_only(1));
    EXPECT_EQ(ended[0].message, "5 consecutive RUN instructions could be merged into one");
    EXPECT_EQ(ended[0].gribe,
              "5 separate RUN layers? Your image has more layers than a mid-2000s emo band. Combine them with && and "
              "save everyone's bandwidth.");
}

TEST(DF003, RunsBrokenByFromOrShortRunsGiveNothing) {
    EXPECT_THAT(run_check(check_df003, dockerfile({"RUN 1", "RUN 2", "RUN 3", "RUN 4", "FROM b"})), IsEmpty());
    EXPECT_THAT(run_check(check_df003, dockerfile({"RUN 1", "RUN 2", "RUN 3", "ENV A=1", "RUN 4", "RUN 5", "RUN 6"})),
                IsEmpty());
    // Comments and continuation lines do not break a run; the count is per instruction.
    const auto findings =
        run_check(check_df003, dockerfile({"FROM a", "RUN 1 \\", "  && 2", "# note", "RUN 3", "RUN 4", "run 5",
                                           "ENV X=1", "RUN a", "RUN b", "RUN c", "RUN d"}));
    EXPECT_THAT(lines_of(findings), ElementsAre(2, 9));
}

TEST(DF011, SingleStageOnHeavyImage) {
    const auto findings = run_check(check_df011, dockerfile({"# c", "FROM golang:1.22", "RUN go build"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(location_of(findings[0]), line_only(2));
    EXPECT_EQ(findings[0].message, "Single-stage build with a heavy build image \u2014 consider multi-stage builds");
    EXPECT_EQ(findings[0].severity, Severity::Info);
    EXPECT_THAT(run_check(check_df011, "FROM mynodeapp\n"), ::testing::SizeIs(1));
    EXPECT_THAT(run_check(check_df011, "FROM alpine AS rusty\n"), ::testing::SizeIs(1));
    EXPECT_THAT(run_check(check_df011, "FROM registry/PYTHON:3\n"), ::testing::SizeIs(1));
    EXPECT_THAT(run_check(check_df011, "FROM node:20\nFROM alpine\n"), IsEmpty());
    EXPECT_THAT(run_check(check_df011, "FROM alpine\n"), IsEmpty());
    EXPECT_THAT(run_check(check_df011, "RUN golang\n"), IsEmpty());
}

TEST(DF012, ServicesWithoutHealthcheck) {
    EXPECT_THAT(run_check(check_df012, dockerfile({"FROM a", "RUN x"})), IsEmpty());
    const auto findings = run_check(check_df012, dockerfile({"FROM a", "CMD x"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(location_of(findings[0]), Location{});
    EXPECT_EQ(findings[0].message, "No HEALTHCHECK defined");
    EXPECT_THAT(run_check(check_df012, dockerfile({"FROM a", "EXPOSE 80"})), ::testing::SizeIs(1));
    EXPECT_THAT(run_check(check_df012, dockerfile({"HEALTHCHECK NONE", "FROM a", "CMD x"})), IsEmpty());
    EXPECT_THAT(run_check(check_df012, dockerfile({"FROM a", "ENTRYPOINT x"})), IsEmpty());
    EXPECT_THAT(run_check(check_df012, ""), IsEmpty());
}

TEST(DF022, ServicesWithoutExpose) {
    const auto findings = run_check(check_df022, dockerfile({"FROM a", "ENTRYPOINT [\"x\"]"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(location_of(findings[0]), Location{});
    EXPECT_EQ(findings[0].message, "No EXPOSE instruction \u2014 consider documenting which ports this service uses");
    EXPECT_THAT(run_check(check_df022, dockerfile({"FROM a", "CMD x"})), ::testing::SizeIs(1));
    EXPECT_THAT(run_check(check_df022, dockerfile({"FROM a", "ENTRYPOINT x", "EXPOSE 80"})), IsEmpty());
    EXPECT_THAT(run_check(check_df022, dockerfile({"FROM a", "RUN x"})), IsEmpty());
}

TEST(DF037, FirstInstructionMustBeFromOrArg) {
    const auto findings = run_check(check_df037, dockerfile({"# syntax=docker/dockerfile:1", "", "RUN echo"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(location_of(findings[0]), line_only(3));
    EXPECT_EQ(findings[0].message, "'RUN' before FROM \u2014 Dockerfile must begin with FROM, ARG, or a comment");
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_THAT(run_check(check_df037, "from alpine\n"), IsEmpty());
    EXPECT_THAT(run_check(check_df037, "ARG V\nFROM a\n"), IsEmpty());
    EXPECT_THAT(run_check(check_df037, "# only a comment\n"), IsEmpty());
    EXPECT_THAT(messages_of(run_check(check_df037, "frobnicate x\n")),
                ElementsAre("'FROBNICATE' before FROM \u2014 Dockerfile must begin with FROM, ARG, or a comment"));
}

TEST(DF038, RepeatedCmdPerStage) {
    EXPECT_THAT(run_check(check_df038, dockerfile({"FROM a", "CMD x", "FROM b", "CMD y"})), IsEmpty());
    EXPECT_THAT(lines_of(run_check(check_df038, dockerfile({"CMD x", "CMD y", "FROM a", "CMD z"}))), ElementsAre(2));
    const auto three = run_check(check_df038, dockerfile({"FROM a", "CMD 1", "RUN x", "CMD 2", "CMD 3"}));
    EXPECT_THAT(lines_of(three), ElementsAre(4, 5));
    EXPECT_EQ(three[0].message, "Multiple CMD instructions \u2014 only the last one takes effect");
    EXPECT_EQ(three[0].severity, Severity::Warning);
    EXPECT_EQ(location_of(three[0]), line_only(4));
}

TEST(DF039, RepeatedEntrypointPerStage) {
    const auto findings =
        run_check(check_df039, dockerfile({"FROM a", "ENTRYPOINT 1", "ENTRYPOINT 2", "ENTRYPOINT 3", "FROM b",
                                           "ENTRYPOINT 4"}));
    EXPECT_THAT(lines_of(findings), ElementsAre(3, 4));
    EXPECT_EQ(findings[0].message, "Multiple ENTRYPOINT instructions \u2014 only the last one takes effect");
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_THAT(run_check(check_df039, dockerfile({"ENTRYPOINT 1", "FROM a", "ENTRYPOINT 2"})), IsEmpty());
}

TEST(DF041, RepeatedHealthcheckPerStage) {
    const auto findings = run_check(check_df041, dockerfile({"FROM a", "HEALTHCHECK NONE", "HEALTHCHECK CMD x",
                                                             "HEALTHCHECK CMD y", "FROM b", "HEALTHCHECK CMD z"}));
    EXPECT_THAT(lines_of(findings), ElementsAre(3, 4));
    EXPECT_EQ(location_of(findings[0]), line_only(3));
    EXPECT_EQ(findings[0].message, "Multiple HEALTHCHECK instructions \u2014 only the last one applies");
    EXPECT_EQ(findings[0].severity, Severity::Error);
    // Each stage is an image of its own: one HEALTHCHECK in each is right.
    EXPECT_THAT(run_check(check_df041, dockerfile({"FROM a", "HEALTHCHECK NONE", "FROM b", "HEALTHCHECK CMD x"})),
                IsEmpty());
    EXPECT_THAT(run_check(check_df041, dockerfile({"FROM a", "HEALTHCHECK NONE", "ONBUILD HEALTHCHECK NONE"})),
                IsEmpty());
}

}  // namespace
}  // namespace kilnar
