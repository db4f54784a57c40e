#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;
using ::testing::Contains;
using ::testing::Not;

const RuleUnderTest kDf001{check_df001, "DF001", Severity::Warning,
                           "Pinning to 'latest' is like ordering 'whatever' at a restaurant and then complaining when "
                           "your image breaks in prod. Use a real tag."};

ExpectedFinding unpinned(std::uint64_t line, std::string_view candidate) {
    return {line_only(line), "'" + std::string(candidate) + "' uses an unpinned image tag"};
}

TEST(DF001, TagTest) {
    const FindingCase cases[] = {
        {{"# base", "FROM alpine"}, {unpinned(2, "alpine")}},
        {{"FROM alpine:latest"}, {unpinned(1, "alpine:latest")}},
        {{"FROM alpine:LATEST"}, {unpinned(1, "alpine:LATEST")}},
        {{"FROM alpine:3.19-latest"}, {unpinned(1, "alpine:3.19-latest")}},
        {{"FROM node:latest_slim"}, {unpinned(1, "node:latest_slim")}},
        // A registry port is not a tag.
        {{"FROM localhost:5000/alpine"}, {unpinned(1, "localhost:5000/alpine")}},
        {{"FROM \"alpine:latest\""}, {unpinned(1, "alpine:latest")}},  // quotes trimmed
        {{"FROM --platform=linux/arm64 'alpine' AS a"}, {unpinned(1, "alpine")}},
        {{"FROM alpine:latestx"}, {}},
        {{"FROM alpine:3.19"}, {}},
        {{"FROM alpine:"}, {}},
        {{"FROM alpine@sha256:0123abcd"}, {}},
        {{"FROM alpine:latest@sha256:0123abcd"}, {}},  // the tag tested is the digest's hex part
        {{"FROM scratch"}, {}},
        {{"FROM SCRATCH"}, {}},
        {{"FROM --platform=linux/amd64"}, {}},  // no image word
        {{"FROM"}, {}},
        // One finding per FROM, in file order.
        {{"FROM a AS one", "RUN x", "FROM b:latest AS two", "FROM c:1", "FROM d"},
         {unpinned(1, "a"), unpinned(3, "b:latest"), unpinned(5, "d")}},
    };
    expect_finding_cases(kDf001, cases);
}

TEST(DF001, EarlierStageAliasesAreSkipped) {
    const FindingCase cases[] = {
        {{"FROM golang:1.22 AS Builder", "FROM builder"}, {}},
        // The alias is recorded only after its own instruction is tested.
        {{"FROM golang AS golang", "FROM golang"}, {unpinned(1, "golang")}},
        // Aliases are compared with full Unicode lower-casing.
        {{"FROM base:1 AS \u00c4RGER", "FROM \u00e4rger"}, {}},
        // A later stage name does not cover an earlier FROM.
        {{"FROM app", "FROM base:1 AS app"}, {unpinned(1, "app")}},
        {{"FROM builder:1.0 AS builder", "FROM builder:latest"}, {unpinned(2, "builder:latest")}},
    };
    expect_finding_cases(kDf001, cases);
}

TEST(DF001, GlobalBuildArgumentsAreSubstituted) {
    const FindingCase cases[] = {
        {{"ARG TAG=latest", "FROM alpine:${TAG}"}, {unpinned(2, "alpine:latest")}},
        {{"ARG TAG=3.19", "ARG TAG=latest", "FROM alpine:$TAG"}, {unpinned(3, "alpine:latest")}},
        {{"ARG TAG=3.19", "FROM alpine:$TAG"}, {}},
        // An ARG after the first FROM is not global: the reference stays and the FROM is skipped.
        {{"FROM alpine:3", "ARG TAG=latest", "FROM alpine:${TAG}"}, {}},
        {{"ARG BASE", "FROM $BASE"}, {}},
        {{"ARG TAG=latest", "FROM alpine:${TAG:-latest}"}, {}},
        {{"ARG ORG=library", "ARG IMG=${ORG}/alpine", "FROM $IMG"}, {unpinned(3, "library/alpine")}},
        {{"ARG IMG=", "FROM $IMG"}, {unpinned(2, "")}},
        {{"ARG IMG=\"alpine\"", "FROM $IMG"}, {unpinned(2, "alpine")}},
        {{"ARG IMG=alpine", "FROM \"$IMG\""}, {unpinned(2, "alpine")}},
        // Substitution comes before the stage test.
        {{"ARG BASE=builder", "FROM golang:1.22 AS builder", "FROM $BASE"}, {}},
        // Only the first word of an ARG is read here.
        {{"ARG A=1 TAG=latest", "FROM alpine:$TAG"}, {}},
        // One unresolved name fails the whole word.
        {{"ARG TAG=latest", "FROM $REGISTRY/alpine:$TAG"}, {}},
        // A repeated image word is judged at every FROM.
        {{"ARG IMG=alpine", "FROM $IMG", "RUN x", "FROM $IMG"}, {unpinned(2, "alpine"), unpinned(4, "alpine")}},
    };
    expect_finding_cases(kDf001, cases);
}

// A chain of `levels` arguments, each default naming the one before; the
// first default is "root".
std::string argument_chain(int levels) {
    std::string text = "ARG A1=root\n";
    for (int i = 2; i <= levels; ++i) text += "ARG A" + std::to_string(i) + "=$A" + std::to_string(i - 1) + "\n";
    return text + "FROM $A" + std::to_string(levels) + "\n";
}

TEST(DF001, DefaultsAreFollowedThroughEightLevels) {
    expect_findings(kDf001, argument_chain(8), {unpinned(9, "root")});
    expect_findings(kDf001, argument_chain(9), {});
    const FindingCase cases[] = {
        // A self-reference never settles.
        {{"ARG A=$A", "FROM $A"}, {}},
        {{"ARG A=x$A", "FROM $A"}, {}},
    };
    expect_finding_cases(kDf001, cases);
}

TEST(DF001, DefaultsThatMultiplyStopAtTheSizeBound) {
    // Each level repeats the one below sixteen times: eight passes would build
    // gigabytes. The chain fails once the text passes 64 KiB.
    std::string text = "ARG A0=xxxxxxxx\n";
    for (int i = 1; i <= 8; ++i) {
        text += "ARG A" + std::to_string(i) + "=";
        for (int k = 0; k < 16; ++k) text += "$A" + std::to_string(i - 1);
        text += "\n";
    }
    expect_findings(kDf001, text + "FROM img:$A8\n", {});

    // Growth that stays below the bound still resolves.
    expect_findings(kDf001, dockerfile({"ARG A=la", "ARG B=$A$A", "FROM $B$B"}), {unpinned(3, "lalalala")});
    const std::string just_below(64 * 1024 - 7, 'a');  // with ":latest", exactly 64 KiB
    expect_findings(kDf001, dockerfile({"ARG A=" + just_below, "FROM $A:latest"}),
                    {unpinned(2, just_below + ":latest")});
    const std::string above(64 * 1024 + 1, 'a');
    expect_findings(kDf001, dockerfile({"ARG A=" + above, "FROM $A:latest"}), {});
}

TEST(DF001, SubstitutionsShareOneBudgetPerFile) {
    // Short FROM lines that each expand a 60,000-byte default would cost
    // gigabytes on a file of a few megabytes. Once the file's substitutions
    // have built many times its own size, further large ones fail.
    const std::string large(60000, 'a');
    std::string text = "ARG A=" + large + "\nARG B=alpine\n";
    constexpr int kFroms = 100;
    for (int i = 1; i <= kFroms; ++i) text += "FROM $A:latest-" + std::to_string(i) + "\n";
    text += "FROM $B\n";
    const std::vector<Finding> findings = run_check(kDf001.check, text);
    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.front().message, "'" + large + ":latest-1' uses an unpinned image tag");
    EXPECT_LT(findings.size(), std::size_t{kFroms / 2});
    EXPECT_THAT(lines_of(findings), Not(Contains(std::uint64_t{kFroms + 2})));  // the last large one fails
}

}  // namespace
}  // namespace kilnar
