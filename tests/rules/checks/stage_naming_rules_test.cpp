/*
 * Tests the stage-naming rules DF023, DF042, DF079, DF084 and DF085 by running each check on short
 * Dockerfiles and comparing findings with expected locations and messages. The RuleUnderTest
 * constants bundle a check with its rule id, severity and gribe for expect_finding_cases. Small
 * helpers build the expected finding for a whole line or a span. DF042 is checked in its own loop
 * because its message and gribe name both the repeated alias and the line of its first
 * declaration.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

const RuleUnderTest kDf023{check_df023, "DF023", Severity::Info,
                           "Multi-stage FROM without an alias. How will you COPY --from=... this? By index? "
                           "\"--from=2\"? That's fragile. Give your stages names like a civilized person. FROM "
                           "golang:1.21 AS builder."};
const RuleUnderTest kDf079{check_df079, "DF079", Severity::Warning,
                           "FROM and AS are on the same team. Give them matching uniforms."};
const RuleUnderTest kDf084{check_df084, "DF084", Severity::Warning,
                           "Calling a stage scratch can confuse readers with Docker's special empty image. Use a "
                           "descriptive stage name."};
const RuleUnderTest kDf085{check_df085, "DF085", Severity::Warning,
                           "Stage names are case-sensitive, which is a terrible place for a surprise. Keep them "
                           "lowercase."};

// Every DF023 finding covers its FROM line as a whole and shares one message.
ExpectedFinding unnamed(std::uint64_t line) {
    return {line_only(line), "Multi-stage FROM without AS alias \u2014 hard to reference later"};
}

// The last FROM is never reported, so a single stage or a named-then-unnamed pair yields nothing.
TEST(DF023, UnnamedStagesOtherThanTheLast) {
    const FindingCase cases[] = {
        {{"FROM a", "FROM b AS x", "FROM c"}, {unnamed(1)}},
        {{"FROM a"}, {}},
        {{"FROM a AS x"}, {}},
        {{"FROM a AS x", "FROM b"}, {}},
        {{"FROM a", "RUN x", "FROM b", "FROM c"}, {unnamed(1), unnamed(3)}},
        // "AS" without a name is no alias.
        {{"FROM a AS", "FROM b"}, {unnamed(1)}},
        // A FROM without an image is not reported but still counts as the last.
        {{"FROM a", "FROM --platform=x"}, {unnamed(1)}},
        {{"FROM --platform=x", "FROM a"}, {}},
        {{"FROM --platform=linux/amd64", "FROM"}, {}},
    };
    expect_finding_cases(kDf023, cases);
}

// Aliases compare without regard to case. Each repeat points back to the first declaration rather
// than to the previous repeat, as the BUILD repeat in the first case shows.
TEST(DF042, RepeatedAliasesPointBackToTheFirst) {
    struct Duplicate {
        std::uint64_t line;
        std::string_view alias;  // as written
        // Line of the first declaration of that alias, as quoted in the message.
        std::uint64_t first;
    };
    struct Case {
        std::initializer_list<std::string_view> lines;
        std::vector<Duplicate> expected;
    };
    const Case cases[] = {
        {{"FROM a AS build", "FROM b AS Build", "FROM c AS BUILD", "FROM d AS x"}, {{2, "Build", 1}, {3, "BUILD", 1}}},
        {{"FROM a AS one", "FROM b AS two"}, {}},
        {{"FROM a", "FROM b"}, {}},
        {{"FROM --platform=linux/amd64", "FROM", "FROM a AS", "FROM b AS"}, {}},
        // Full Unicode lower-casing makes these one name.
        {{"FROM a AS \u00c4rger", "FROM b AS \u00e4RGER"}, {{2, "\u00e4RGER", 1}}},
    };
    for (const Case& c : cases) {
        const std::string text = dockerfile(c.lines);
        const std::vector<Finding> findings = run_check(check_df042, text);
        // ASSERT stops the case on a count mismatch, which keeps the indexing of c.expected below
        // in range.
        ASSERT_EQ(findings.size(), c.expected.size()) << text;
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const Duplicate& d = c.expected[i];
            // Copied into a string so it can be joined with the literals by operator+.
            const std::string alias(d.alias);
            EXPECT_EQ(findings[i].rule, "DF042");
            EXPECT_EQ(findings[i].severity, Severity::Error);
            EXPECT_EQ(location_of(findings[i]), line_only(d.line));
            EXPECT_EQ(findings[i].message,
                      "FROM alias '" + alias + "' is already defined on line " + std::to_string(d.first));
            EXPECT_EQ(findings[i].gribe, "Two stages named '" + alias +
                                             "'. Docker uses the last one; the first is dead code. Give your stages "
                                             "unique names.");
        }
    }
}

// Expected DF079 finding: the span of the AS word and a message naming that word and the FROM
// keyword as written.
ExpectedFinding as_casing(Location location, std::string_view word, std::string_view keyword) {
    return {location, "'" + std::string(word) + "' should use the same casing as '" + std::string(keyword) + "'"};
}

TEST(DF079, AsCasingFollowsTheKeyword) {
    // Columns are 1-based bytes with an exclusive end. In "FROM alpine as base" the word as fills
    // columns 13-14, so the span runs from 13 to 15.
    const FindingCase cases[] = {
        {{"FROM alpine as base"}, {as_casing({1, 13, 1, 15}, "as", "FROM")}},
        {{"from alpine AS base"}, {as_casing({1, 13, 1, 15}, "AS", "from")}},
        {{"FROM x As y"}, {as_casing({1, 8, 1, 10}, "As", "FROM")}},
        {{"FROM a as"}, {as_casing({1, 8, 1, 10}, "as", "FROM")}},
        {{"from alpine as base"}, {}},
        {{"From x As y"}, {}},
        {{"FROM alpine AS base"}, {}},
        {{"FROM alpine"}, {}},
        // Only the first "as" word is judged, even when it is the image.
        {{"FROM as AS x"}, {as_casing({1, 6, 1, 8}, "as", "FROM")}},
        {{"FROM x AS y as"}, {}},
        {{"RUN echo as"}, {}},
    };
    expect_finding_cases(kDf079, cases);
}

TEST(DF084, ReservedStageName) {
    const std::string reserved = "Stage name 'scratch' is reserved";
    // In "FROM alpine AS scratch" the alias starts at byte column 16 and its seven bytes end
    // before 23. Matching ignores case, as the Scratch case shows.
    const FindingCase cases[] = {
        {{"FROM alpine AS scratch"}, {{{1, 16, 1, 23}, reserved}}},
        {{"FROM alpine AS Scratch"}, {{{1, 16, 1, 23}, reserved}}},
        // The first word whose value equals the alias is the image word.
        {{"FROM scratch AS scratch"}, {{{1, 6, 1, 13}, reserved}}},
        // A quoted alias is nine characters long.
        {{"FROM alpine AS \"scratch\""}, {}},
        {{"FROM alpine AS scratchy"}, {}},
        {{"FROM scratch"}, {}},
        {{"FROM --platform=linux/amd64", "FROM", "FROM a AS"}, {}},
    };
    expect_finding_cases(kDf084, cases);
}

TEST(DF085, UpperCaseStageNames) {
    const auto upper = [](Location location, std::string_view alias) {
        return ExpectedFinding{location, "Stage name '" + std::string(alias) + "' should be lowercase"};
    };
    // Spans count bytes, so ÄB (two bytes, then one) spans columns 11 to 14. For ${STAGE} the span
    // covers the eight-byte reference from 11 to 19, while the message shows the default value.
    const FindingCase cases[] = {
        {{"FROM a AS build", "FROM b AS Build"}, {upper({2, 11, 2, 16}, "Build")}},
        {{"FROM a AS Build", "FROM c AS BUILD"}, {upper({1, 11, 1, 16}, "Build"), upper({2, 11, 2, 16}, "BUILD")}},
        {{"FROM alpine AS Scratch"}, {upper({1, 16, 1, 23}, "Scratch")}},
        // Only ASCII capitals count.
        {{"FROM a AS \u00e4\u00c4"}, {}},
        {{"FROM a AS \u00c4B"}, {upper({1, 11, 1, 14}, "\u00c4B")}},
        // A quoted alias matches no word value.
        {{"FROM a AS \"Build\""}, {}},
        {{"FROM A"}, {}},
        {{"FROM --platform=linux/amd64", "FROM", "FROM a AS"}, {}},
        // An alias from a global build argument is judged by its default;
        // without one it names nothing yet.
        {{"ARG STAGE=build", "FROM a AS ${STAGE}"}, {}},
        {{"ARG STAGE=Build", "FROM a AS ${STAGE}"}, {upper({2, 11, 2, 19}, "Build")}},
        {{"FROM a AS ${STAGE}"}, {}},
        {{"FROM a AS $STAGE"}, {}},
    };
    expect_finding_cases(kDf085, cases);
}

}  // namespace
}  // namespace kilnar
