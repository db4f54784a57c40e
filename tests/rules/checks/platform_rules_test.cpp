/*
 * Table-driven tests for two rules on the FROM --platform flag. DF061 reports any explicit
 * platform except on a builder stage pinned to $BUILDPLATFORM. DF083 reports each flag whose value
 * is exactly $TARGETPLATFORM. Each rule's check, id, severity and description sit in a
 * RuleUnderTest, and each case pairs Dockerfile lines with the expected findings.
 * expect_finding_cases runs each table against its rule.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

const RuleUnderTest kDf061{check_df061, "DF061", Severity::Info,
                           "--platform in FROM forces a specific architecture. If you're building for amd64 but "
                           "deploying on arm64, your image will be slow or broken. Make sure this is intentional and "
                           "documented."};
const RuleUnderTest kDf083{check_df083, "DF083", Severity::Warning,
                           "That platform flag repeats Docker's default. The Dockerfile is narrating what Docker "
                           "already knows."};

// DF061 findings carry a line-only location, so a case names just the FROM's line, and the message
// is the same for each finding.
ExpectedFinding explicit_platform(std::uint64_t line) {
    return {line_only(line),
            "FROM uses --platform flag \u2014 consider whether cross-platform targeting is intentional"};
}

// Read together, the cases show that the exemption needs the value spelled BUILDPLATFORM in upper
// case, bare or braced, on a stage with an AS name that is not the last. $TARGETPLATFORM gets no
// exemption.
TEST(DF061, ExplicitPlatformOutsideTheBuilderStage) {
    const FindingCase cases[] = {
        {{"FROM --platform=linux/amd64 alpine"}, {explicit_platform(1)}},
        {{"FROM --platform=$BUILDPLATFORM golang AS build", "FROM alpine"}, {}},
        {{"FROM --platform=${BUILDPLATFORM} golang AS build", "FROM alpine"}, {}},
        // The builder exemption does not cover the final stage, nor another case.
        {{"FROM --platform=$BUILDPLATFORM golang"}, {explicit_platform(1)}},
        {{"FROM --platform=$buildplatform golang AS build", "FROM alpine"}, {explicit_platform(1)}},
        {{"FROM --platform=linux/amd64 golang AS build", "FROM --platform=linux/arm64 alpine"},
         {explicit_platform(1), explicit_platform(2)}},
        {{"FROM --platform=$TARGETPLATFORM a AS x", "FROM b"}, {explicit_platform(1)}},
        // One finding however many platform flags; one exempting flag is enough.
        {{"FROM --platform=a --platform=b alpine"}, {explicit_platform(1)}},
        {{"FROM --platform=a --platform=$BUILDPLATFORM x AS b", "FROM c"}, {}},
        {{"FROM --PLATFORM=linux/amd64 alpine"}, {explicit_platform(1)}},
        {{"FROM alpine", "FROM --pull=always alpine"}, {}},
        // A platform word after the image is not a flag.
        {{"FROM alpine --platform=x"}, {}},
    };
    expect_finding_cases(kDf061, cases);
}

TEST(DF083, DefaultTargetPlatformRestated) {
    // DF083 locates the flag itself. The numbers fit start line, start column, end line and end
    // column, with 1-based columns and the end just past the flag. The 26 characters of
    // --platform=$TARGETPLATFORM begin at column 6, after "FROM ", and end at 32. Quoted, the span
    // takes in both quotes and ends at 34.
    const auto redundant = [](Location location) {
        return ExpectedFinding{location, "FROM --platform=$TARGETPLATFORM is redundant because it is the default"};
    };
    const FindingCase cases[] = {
        {{"FROM --platform=$TARGETPLATFORM alpine"}, {redundant({1, 6, 1, 32})}},
        // Each such flag, in flag order; the flag name in any case.
        {{"FROM a", "FROM --PLATFORM=$TARGETPLATFORM --platform=$TARGETPLATFORM b"},
         {redundant({2, 6, 2, 32}), redundant({2, 33, 2, 59})}},
        {{"FROM \"--platform=$TARGETPLATFORM\" alpine"}, {redundant({1, 6, 1, 34})}},
        {{"FROM --platform=${TARGETPLATFORM} alpine"}, {}},
        {{"FROM --platform=$TARGETPLATFORMS a"}, {}},
        {{"FROM --platform alpine"}, {}},
        {{"FROM alpine"}, {}},
        {{"FROM --platform=linux/amd64 alpine"}, {}},
    };
    expect_finding_cases(kDf083, cases);
}

}  // namespace
}  // namespace kilnar
