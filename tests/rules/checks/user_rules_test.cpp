/*
 * Table tests for five checks that follow the user and stage state of a Dockerfile: DF002 (final
 * stage explicitly root), DF020 (final stage without USER), DF036 (no CMD or ENTRYPOINT), DF010
 * (sudo judged by the build user) and DF064 (useradd with a high UID and no -l). Most tests build
 * Dockerfile lines and hand them to expect_finding_cases with the rule's id, severity and gribe.
 * Where the gribe depends on the stage's origin, tests call run_check directly and check the gribe
 * text. A last test feeds megabyte-long values and 50000 instructions to check that the stage
 * walks stay fast.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::expect_finding_cases;
using testing_util::expect_findings;
using testing_util::ExpectedFinding;
using testing_util::FindingCase;
using testing_util::Location;
using testing_util::line_only;
using testing_util::run_check;
using testing_util::RuleUnderTest;

// Expected location for findings that carry no source position; the DF020 and DF036 expectations
// compare against it.
const Location kNoLocation{};

constexpr std::string_view kRootMessage = "Container is explicitly set to run as root";

TEST(DF002, FinalStageRunningAsRoot) {
    const auto root_at = [](std::uint64_t line) { return ExpectedFinding{line_only(line), std::string(kRootMessage)}; };
    // The last USER of the final stage decides. Aliases match without regard to case ("AS Base"
    // and "FROM BASE"), while "base:1" is a tagged image, not the alias. A FROM carrying only a
    // flag and no image starts no stage that counts.
    const FindingCase cases[] = {
        {{"FROM alpine AS base", "USER root", "FROM base", "RUN make"}, {root_at(2)}},
        {{"FROM alpine", "USER root", "USER app"}, {}},
        {{"FROM alpine", "USER app", "USER root"}, {root_at(3)}},
        {{"FROM alpine", "USER 0:0"}, {root_at(2)}},
        {{"FROM alpine", "USER root:root"}, {root_at(2)}},
        {{"FROM alpine", "USER Root"}, {root_at(2)}},
        {{"FROM alpine", "USER 0"}, {root_at(2)}},
        // A root user part is root whatever the group; a root group alone is not.
        {{"FROM alpine", "USER root:app"}, {root_at(2)}},
        {{"FROM alpine", "USER 0:1000"}, {root_at(2)}},
        {{"FROM alpine", "USER app:root"}, {}},
        {{"FROM alpine", "USER 1000:0"}, {}},
        {{"FROM alpine", "USER rootless"}, {}},
        // Only the final stage counts, and earlier stages only through an alias.
        {{"FROM alpine", "USER root", "FROM alpine", "RUN make"}, {}},
        {{"FROM alpine AS Base", "USER root", "FROM BASE"}, {root_at(2)}},
        {{"FROM alpine AS base", "USER root", "FROM base:1"}, {}},
        {{"USER root", "FROM alpine"}, {}},
        {{"USER root"}, {}},
        {{"FROM --platform=linux/amd64", "USER root"}, {}},
        {{"FROM alpine", "USER root", "FROM --platform=linux/amd64"}, {}},
        {{}, {}},
    };
    // Severity Error, and this exact gribe must be on every finding.
    expect_finding_cases({check_df002, "DF002", Severity::Error,
                          "Congratulations, you're running as root. Your security team is crying, your CISO is "
                          "drafting a strongly-worded email, and a hacker somewhere just smiled."},
                         cases);
}

// Message used when the final stage traces back to scratch.
const ExpectedFinding kNoUserScratch{kNoLocation,
                                     "No USER instruction found \u2014 container will run as root by default"};
// Message used when the final stage comes from an external base image, whose metadata may already
// set a user.
const ExpectedFinding kNoUserBase{
    kNoLocation, "No USER declared in the final stage \u2014 the runtime user depends on the base image"};

TEST(DF020, FinalStageWithoutUser) {
    // A scratch stage is reported only once it declares CMD or ENTRYPOINT, and an alias chain
    // carries the scratch origin on. ${BASE} resolves to a stage only through a global ARG default
    // declared before the first FROM; an ARG after a FROM leaves it unresolved.
    const FindingCase cases[] = {
        {{"FROM ubuntu", "RUN make"}, {kNoUserBase}},
        {{"FROM ubuntu", "USER root"}, {}},
        {{"FROM Base AS Builder", "USER app", "FROM builder"}, {}},
        {{"FROM ubuntu", "USER app", "FROM ubuntu"}, {kNoUserBase}},
        {{"FROM scratch", "COPY app /app"}, {}},
        {{"FROM scratch", "COPY app /app", "ENTRYPOINT [\"/app\"]"}, {kNoUserScratch}},
        {{"FROM scratch AS s", "CMD [\"/app\"]", "FROM s", "COPY app /app"}, {kNoUserScratch}},
        {{"USER app", "FROM ubuntu"}, {kNoUserBase}},
        {{"RUN make"}, {}},
        {{"FROM --platform=linux/amd64"}, {}},
        // A FROM names a stage through a global build argument's default.
        {{"ARG BASE=builder", "FROM debian AS builder", "USER app", "FROM ${BASE}"}, {}},
        {{"ARG BASE=debian", "FROM debian AS builder", "USER app", "FROM ${BASE}"}, {kNoUserBase}},
        {{"FROM debian AS builder", "USER app", "ARG BASE=builder", "FROM ${BASE}"}, {kNoUserBase}},
    };
    // The gribe differs between scratch and base-image stages, so its text is checked in the next
    // test.
    expect_finding_cases({check_df020, "DF020", Severity::Info, {}}, cases);
}

TEST(DF020, GribeFollowsTheScratchOrigin) {
    // ASSERT rather than EXPECT stops the test before scratch[0] is read when no finding came
    // back.
    const auto scratch = run_check(check_df020, dockerfile({"FROM scratch", "CMD [\"/a\"]"}));
    ASSERT_EQ(scratch.size(), 1u);
    EXPECT_EQ(scratch[0].gribe,
              "The final stage has no USER, so its process runs as root. Declare the intended runtime identity "
              "explicitly.");
    // Same check on a base-image stage, which gets the other gribe.
    const auto base = run_check(check_df020, dockerfile({"FROM ubuntu"}));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].gribe,
              "The runtime identity comes from external image metadata. Declare USER explicitly if that dependency "
              "is unintended.");
}

// Message used when the final stage traces back to scratch.
const ExpectedFinding kNoCommandScratch{kNoLocation,
                                        "No CMD or ENTRYPOINT defined \u2014 the container has no default command"};
// Message used when the final stage inherits from an external base image.
const ExpectedFinding kNoCommandBase{
    kNoLocation,
    "No CMD or ENTRYPOINT declared in the final stage \u2014 the default command depends on the base image"};

TEST(DF036, FinalStageWithoutDefaultCommand) {
    // Only files with at least three instructions are judged, and an ARG before FROM counts toward
    // that. A file of RUNs with no FROM gives nothing.
    const FindingCase cases[] = {
        {{"FROM ubuntu", "RUN make"}, {}},  // fewer than three instructions
        {{"FROM ubuntu", "RUN a", "RUN b"}, {kNoCommandBase}},
        {{"ARG V", "FROM ubuntu", "RUN a"}, {kNoCommandBase}},  // all instructions count
        {{"FROM scratch", "COPY app /app", "COPY conf /conf"}, {kNoCommandScratch}},
        {{"FROM scratch", "COPY app /app", "ENTRYPOINT [\"/app\"]"}, {}},
        {{"FROM ubuntu", "RUN a", "CMD b"}, {}},
        // A CMD counts for the final stage only through an alias it is built on.
        {{"FROM ubuntu", "CMD x", "FROM ubuntu", "RUN y"}, {kNoCommandBase}},
        {{"FROM ubuntu AS base", "CMD x", "FROM BASE", "RUN y"}, {}},
        {{"RUN a", "RUN b", "RUN c"}, {}},
    };
    // The gribe depends on the origin here too; it is checked in the next test.
    expect_finding_cases({check_df036, "DF036", Severity::Info, {}}, cases);
}

TEST(DF036, GribeFollowsTheScratchOrigin) {
    // Three instructions, so the size threshold is met and exactly one finding is expected.
    const auto scratch = run_check(check_df036, dockerfile({"FROM scratch", "COPY a /a", "COPY b /b"}));
    ASSERT_EQ(scratch.size(), 1u);
    EXPECT_EQ(scratch[0].gribe, "The final stage has no default process. Add one if this stage is intended to run.");
    // Three instructions from ubuntu, so the base-image gribe is expected.
    const auto base = run_check(check_df036, dockerfile({"FROM ubuntu", "RUN a", "RUN b"}));
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].gribe,
              "This stage inherits its default process from external image metadata. Declare it explicitly if that "
              "dependency is unintended.");
}

TEST(DF010, SudoJudgedByTheBuildUser) {
    // Takes a full Location {line, column, end line, end column}. For "RUN sudo apt-get update",
    // {2, 5, 2, 9} covers "sudo": "RUN " fills columns 1 to 4, and the end column is one past the
    // word.
    const auto root = [](Location at) {
        return ExpectedFinding{at, "sudo used while the build is already running as root"};
    };
    // Overrides the rule's Warning severity with Info, because the runtime user comes from an
    // external image and is unknown.
    const auto unknown = [](Location at) {
        return ExpectedFinding{at, "sudo use depends on the external base image's runtime user", Severity::Info};
    };
    const FindingCase cases[] = {
        {{"FROM ubuntu", "RUN sudo apt-get update"}, {unknown({2, 5, 2, 9})}},
        {{"FROM ubuntu", "USER root", "RUN sudo apt-get update"}, {root({3, 5, 3, 9})}},
        {{"FROM ubuntu", "USER app", "RUN sudo apt-get update"}, {}},
        {{"FROM ubuntu", "USER root:app", "RUN sudo ls"}, {root({3, 5, 3, 9})}},
        {{"FROM scratch", "RUN sudo ls"}, {root({2, 5, 2, 9})}},
        {{"FROM ubuntu", "RUN echo sudo"}, {}},
        {{"FROM ubuntu", "RUN sudo a && sudo b"}, {unknown({2, 5, 2, 9})}},  // one finding per RUN
        {{"FROM ubuntu", "RUN make && \\", "    sudo make install"}, {unknown({3, 5, 3, 9})}},
        {{"FROM ubuntu", "RUN <<EOF", "set -e", "sudo ls", "EOF"}, {unknown({4, 1, 4, 5})}},
        {{"FROM ubuntu", "RUN --mount=type=cache,target=/c SUDO=1 make"}, {}},
        // USER before the first FROM counts until a FROM starts a stage.
        {{"USER app", "RUN sudo ls"}, {}},
        {{"USER root", "RUN sudo ls"}, {root({2, 5, 2, 9})}},
        {{"RUN sudo ls"}, {unknown({1, 5, 1, 9})}},
        {{"USER app", "FROM ubuntu", "RUN sudo ls"}, {unknown({3, 5, 3, 9})}},
        // A FROM without an image keeps the state; an alias carries it on.
        {{"FROM ubuntu", "USER root", "FROM --platform=linux/amd64", "RUN sudo ls"}, {root({4, 5, 4, 9})}},
        {{"FROM ubuntu AS b", "USER app", "FROM B", "RUN sudo ls"}, {}},
        {{"FROM scratch AS s", "FROM s", "RUN sudo ls"}, {root({3, 5, 3, 9})}},
        {{"FROM ubuntu", "USER app", "FROM ubuntu", "RUN sudo ls"}, {unknown({4, 5, 4, 9})}},
    };
    // Warning is the default severity; the unknown-user findings above override it.
    expect_finding_cases({check_df010, "DF010", Severity::Warning,
                          "Use sudo only when the effective build user is non-root; otherwise invoke the command "
                          "directly."},
                         cases);
}

TEST(DF064, UseraddWithHighUidWithoutNoLogInit) {
    const ExpectedFinding finding{line_only(2),
                                  "useradd without -l flag \u2014 high UIDs create oversized /var/log/lastlog entries"};
    const RuleUnderTest rule{check_df064, "DF064", Severity::Warning,
                             "useradd without -l (--no-log-init): with a high UID, this creates a sparse file in "
                             "/var/log/lastlog that can balloon your image size by gigabytes. Add -l or use "
                             "--no-log-init."};
    // Pairs a RUN line with whether it should give the single finding above.
    struct Row {
        std::string_view run;
        bool fires;
    };
    // The rows put the threshold between 99999 (quiet) and 100000 (fires). The UID must fit in 64
    // bits: 18446744073709551615 fires and one more does not. A single leading + is accepted, two
    // are not. "-lm" is not read as -l. Each useradd in a RUN is judged on its own flags.
    const Row rows[] = {
        {"RUN useradd -u 100000 app", true},
        {"RUN useradd -u 99999 app", false},
        {"RUN useradd -l -u 100000 app", false},
        {"RUN useradd --no-log-init --uid=200000 app", false},
        {"RUN useradd -u abc app", false},
        {"RUN useradd -u -5 app", false},
        {"RUN useradd --uid 100000 app", true},
        {"RUN useradd --uid=100000 app", true},
        {"RUN useradd -u100000 app", true},
        {"RUN useradd -u +100000 app", true},
        {"RUN useradd -u ++100000 app", false},
        {"RUN useradd -u + app", false},
        {"RUN useradd -u 18446744073709551616 app", false},  // does not fit 64 bits
        {"RUN useradd -u 18446744073709551615 app", true},
        {"RUN useradd --uid= app", false},
        {"RUN useradd app -u", false},
        {"RUN useradd -lm -u 100000 app", true},  // combined short options do not count
        {"RUN /usr/sbin/useradd -u 100000 app", true},
        {"RUN useradd/ -u 100000 app", false},
        {"RUN useradd -l -u 100000 a && useradd -u 100000 b", true},
        {"RUN useradd -u 100000 a && useradd -l b", true},
        {"RUN useradd -u 100000 app ; echo -l", true},
        {"RUN useradd -u 100000 app; echo -l", false},
        {"RUN useradd -u 100000 app;", true},
        {"RUN groupadd -g 100000 g", false},
        {"RUN useradd \\\n  -u 100000 app", true},
    };
    for (const Row& row : rows) {
        expect_findings(rule, dockerfile({"FROM ubuntu", row.run}),
                        row.fires ? std::vector<ExpectedFinding>{finding} : std::vector<ExpectedFinding>{});
    }
}

TEST(DF064, OneFindingPerRunInOrder) {
    const std::string text = dockerfile(
        {"FROM ubuntu", "RUN useradd -u 100000 a; useradd -u 100001 b", "RUN true", "RUN useradd --uid 123456 c"});
    const auto findings = run_check(check_df064, text);
    // lines_of reduces the findings to their line numbers: one per offending RUN, in file order.
    EXPECT_EQ(testing_util::lines_of(findings), (std::vector<std::uint64_t>{2, 4}));
}

// A megabyte-long USER value or stage alias followed by many instructions:
// the walks carry the stage state on without copying or lower-casing that
// text again at every instruction, and the root test reads only a short
// user part, so these finish instead of taking hours.
TEST(StageWalks, HugeUserValueOrAliasBeforeManyInstructions) {
    // 1 << 20 = 1048576 'g' characters.
    const std::string long_text(1 << 20, 'g');
    std::string runs;
    // 50000 RUN lines, each containing a sudo.
    for (int i = 0; i < 50000; ++i) runs += "RUN sudo x\n";
    // "0:<long group>" is root because of its user part alone, and "FROM base" makes that stage's
    // state the final stage's.
    const std::string root_group = "FROM a AS base\nUSER 0:" + long_text + "\n" + runs + "FROM base\n";
    EXPECT_EQ(testing_util::lines_of(run_check(check_df002, root_group)), (std::vector<std::uint64_t>{2}));
    // Every one of the 50000 sudo RUNs runs under the root user, so each gives a finding.
    EXPECT_EQ(run_check(check_df010, root_group).size(), 50000u);
    const std::string long_name = "FROM a\nUSER " + long_text + "\n" + runs;
    // A long non-root user name means no sudo is reported.
    EXPECT_TRUE(run_check(check_df010, long_name).empty());
    const std::string long_alias = "FROM a AS " + long_text + "\nUSER root\n" + runs + "FROM " + long_text + "\n";
    EXPECT_EQ(testing_util::lines_of(run_check(check_df002, long_alias)), (std::vector<std::uint64_t>{2}));
    // The inherited USER satisfies DF020 for the final stage.
    EXPECT_TRUE(run_check(check_df020, long_alias).empty());
}

}  // namespace
}  // namespace kilnar
