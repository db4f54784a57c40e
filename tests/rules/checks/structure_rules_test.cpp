#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

// The gribe quotes the count, so the table leaves it to the test.
TEST(DF003, LongRunsOfRunInstructions) {
    const auto merge = [](std::uint64_t line, int count) {
        return ExpectedFinding{line_only(line),
                               fmt::format("{} consecutive RUN instructions could be merged into one", count)};
    };
    const FindingCase cases[] = {
        {{"FROM a", "RUN 1", "RUN 2", "RUN 3", "RUN 4"}, {merge(2, 4)}},
        {{"RUN 1", "RUN 2", "RUN 3", "RUN 4", "RUN 5", "COPY . ."}, {merge(1, 5)}},
        // Runs broken by FROM or by another instruction, or too short, give nothing.
        {{"RUN 1", "RUN 2", "RUN 3", "RUN 4", "FROM b"}, {}},
        {{"RUN 1", "RUN 2", "RUN 3", "ENV A=1", "RUN 4", "RUN 5", "RUN 6"}, {}},
        // Comments and continuation lines do not break a run; the count is per instruction.
        {{"FROM a", "RUN 1 \\", "  && 2", "# note", "RUN 3", "RUN 4", "run 5", "ENV X=1", "RUN a", "RUN b", "RUN c",
          "RUN d"},
         {merge(2, 4), merge(9, 4)}},
    };
    expect_finding_cases({check_df003, "DF003", Severity::Info, {}}, cases);

    const auto four = run_check(check_df003, dockerfile({"FROM a", "RUN 1", "RUN 2", "RUN 3", "RUN 4"}));
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].gribe,
              "4 separate RUN layers? Your image is basically an onion \u2014 except nobody's crying because it's "
              "beautiful; they're crying because it takes 10 minutes to pull.");
    const auto five = run_check(check_df003, dockerfile({"RUN 1", "RUN 2", "RUN 3", "RUN 4", "RUN 5", "COPY . ."}));
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].gribe,
              "5 separate RUN layers? Your image has more layers than a mid-2000s emo band. Combine them with && and "
              "save everyone's bandwidth.");
}

TEST(DF011, SingleStageOnHeavyImage) {
    const auto heavy = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line),
                               "Single-stage build with a heavy build image \u2014 consider multi-stage builds"};
    };
    const FindingCase cases[] = {
        {{"# c", "FROM golang:1.22", "RUN go build"}, {heavy(2)}},
        {{"FROM mynodeapp"}, {heavy(1)}},
        {{"FROM alpine AS rusty"}, {heavy(1)}},
        {{"FROM registry/PYTHON:3"}, {heavy(1)}},
        {{"FROM node:20", "FROM alpine"}, {}},
        {{"FROM alpine"}, {}},
        {{"RUN golang"}, {}},
    };
    expect_finding_cases({check_df011, "DF011", Severity::Info, {}}, cases);
}

TEST(DF012, ServicesWithoutHealthcheck) {
    const ExpectedFinding missing{Location{}, "No HEALTHCHECK defined"};
    const FindingCase cases[] = {
        {{"FROM a", "RUN x"}, {}},
        {{"FROM a", "CMD x"}, {missing}},
        {{"FROM a", "EXPOSE 80"}, {missing}},
        {{"HEALTHCHECK NONE", "FROM a", "CMD x"}, {}},
        {{"FROM a", "ENTRYPOINT x"}, {}},
        {{}, {}},
    };
    expect_finding_cases({check_df012, "DF012", Severity::Info, {}}, cases);
}

TEST(DF022, ServicesWithoutExpose) {
    const ExpectedFinding missing{Location{},
                                  "No EXPOSE instruction \u2014 consider documenting which ports this service uses"};
    const FindingCase cases[] = {
        {{"FROM a", "ENTRYPOINT [\"x\"]"}, {missing}},
        {{"FROM a", "CMD x"}, {missing}},
        {{"FROM a", "ENTRYPOINT x", "EXPOSE 80"}, {}},
        {{"FROM a", "RUN x"}, {}},
    };
    expect_finding_cases({check_df022, "DF022", Severity::Info, {}}, cases);
}

// An image whose final command only opens a shell or an interactive prompt
// is a base or toolchain image: neither rule asks it for a health check or a
// port. An image that runs a program keeps both findings.
TEST(DF012AndDF022, ImagesThatOpenAPromptAreNoServices) {
    struct Case {
        std::initializer_list<std::string_view> lines;
        bool service;
    };
    const Case cases[] = {
        {{"FROM a", "CMD [\"node\"]"}, false},
        {{"FROM a", "CMD [\"python3\"]"}, false},
        {{"FROM a", "CMD [\"python3.12\"]"}, false},
        {{"FROM a", "CMD [\"/bin/bash\"]"}, false},
        {{"FROM a", "CMD [\"sh\"]"}, false},
        {{"FROM a", "CMD bash"}, false},
        {{"FROM a", "CMD [\"bash\", \"-l\"]"}, false},
        {{"FROM a", "CMD [\"irb\"]"}, false},
        {{"FROM a", "CMD [\"php\", \"-a\"]"}, false},
        {{"FROM a", "CMD [\"jshell\"]"}, false},
        {{"FROM a", "ENTRYPOINT [\"docker-entrypoint.sh\"]", "CMD [\"node\"]"}, false},
        {{"FROM a", "ENTRYPOINT [\"/usr/bin/tini\", \"--\", \"docker-php-entrypoint\"]", "CMD [\"php\", \"-a\"]"},
         false},
        {{"FROM a", "ENTRYPOINT [\"bash\"]"}, false},
        {{"FROM a AS base", "CMD [\"python3\"]", "FROM base", "RUN pip install x"}, false},
        // Controls: a program runs, or the prompt is not the final command.
        {{"FROM a", "CMD [\"node\", \"/app/server.js\"]"}, true},
        {{"FROM a", "CMD [\"python3\", \"-m\", \"http.server\"]"}, true},
        {{"FROM a", "CMD [\"sh\", \"-c\", \"exec app\"]"}, true},
        {{"FROM a", "CMD bash -c app"}, true},
        {{"FROM a", "CMD bash; app"}, true},
        {{"FROM a", "CMD [\"php\"]"}, true},
        {{"FROM a", "CMD [\"postgres\"]", "ENTRYPOINT [\"docker-entrypoint.sh\"]"}, true},
        {{"FROM a", "ENTRYPOINT [\"python3\"]", "CMD [\"app.py\"]"}, true},
        {{"FROM a", "ENTRYPOINT app", "CMD [\"bash\"]"}, true},  // a shell-form ENTRYPOINT ignores the CMD
        {{"FROM a AS dev", "CMD [\"bash\"]", "FROM a", "CMD [\"app\"]"}, true},
        {{"FROM a AS base", "CMD [\"bash\"]", "FROM base", "ENTRYPOINT [\"app\"]"}, true},  // the CMD is dropped
        {{"FROM a", "ENTRYPOINT [\"entrypoint.sh\"]", "CMD [\"bash\"]", "FROM b", "CMD [\"app\"]"}, true},
    };
    const ExpectedFinding no_healthcheck{Location{}, "No HEALTHCHECK defined"};
    const ExpectedFinding no_expose{Location{},
                                    "No EXPOSE instruction \u2014 consider documenting which ports this service uses"};
    for (const Case& c : cases) {
        const std::string text = dockerfile(c.lines);
        expect_findings({check_df012, "DF012", Severity::Info, {}}, text,
                        c.service ? std::vector<ExpectedFinding>{no_healthcheck} : std::vector<ExpectedFinding>{});
        expect_findings({check_df022, "DF022", Severity::Info, {}}, text,
                        c.service ? std::vector<ExpectedFinding>{no_expose} : std::vector<ExpectedFinding>{});
    }
}

TEST(DF037, FirstInstructionMustBeFromOrArg) {
    const auto before_from = [](std::uint64_t line, std::string_view keyword) {
        return ExpectedFinding{
            line_only(line),
            fmt::format("'{}' before FROM \u2014 Dockerfile must begin with FROM, ARG, or a comment", keyword)};
    };
    const FindingCase cases[] = {
        {{"# syntax=docker/dockerfile:1", "", "RUN echo"}, {before_from(3, "RUN")}},
        {{"from alpine"}, {}},
        {{"ARG V", "FROM a"}, {}},
        {{"# only a comment"}, {}},
        {{"frobnicate x"}, {before_from(1, "FROBNICATE")}},
    };
    expect_finding_cases({check_df037, "DF037", Severity::Error, {}}, cases);
}

TEST(DF038, RepeatedCmdPerStage) {
    const auto repeated = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line), "Multiple CMD instructions \u2014 only the last one takes effect"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "CMD x", "FROM b", "CMD y"}, {}},
        {{"CMD x", "CMD y", "FROM a", "CMD z"}, {repeated(2)}},
        {{"FROM a", "CMD 1", "RUN x", "CMD 2", "CMD 3"}, {repeated(4), repeated(5)}},
    };
    expect_finding_cases({check_df038, "DF038", Severity::Warning, {}}, cases);
}

TEST(DF039, RepeatedEntrypointPerStage) {
    const auto repeated = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line),
                               "Multiple ENTRYPOINT instructions \u2014 only the last one takes effect"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "ENTRYPOINT 1", "ENTRYPOINT 2", "ENTRYPOINT 3", "FROM b", "ENTRYPOINT 4"},
         {repeated(3), repeated(4)}},
        {{"ENTRYPOINT 1", "FROM a", "ENTRYPOINT 2"}, {}},
    };
    expect_finding_cases({check_df039, "DF039", Severity::Error, {}}, cases);
}

TEST(DF041, RepeatedHealthcheckPerStage) {
    const auto repeated = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line), "Multiple HEALTHCHECK instructions \u2014 only the last one applies"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "HEALTHCHECK NONE", "HEALTHCHECK CMD x", "HEALTHCHECK CMD y", "FROM b", "HEALTHCHECK CMD z"},
         {repeated(3), repeated(4)}},
        // Each stage is an image of its own: one HEALTHCHECK in each is right.
        {{"FROM a", "HEALTHCHECK NONE", "FROM b", "HEALTHCHECK CMD x"}, {}},
        {{"FROM a", "HEALTHCHECK NONE", "ONBUILD HEALTHCHECK NONE"}, {}},
    };
    expect_finding_cases({check_df041, "DF041", Severity::Error, {}}, cases);
}

}  // namespace
}  // namespace kilnar
