/*
 * Tests the DF004 and DF029 checks, which report apt package lists and apk caches that can end up
 * in an image layer. They cover where each finding points, the mounts, later removals and stage
 * copies that decide whether a finding is reported, and how rule selection and final ordering act
 * on the two rules when they run together. A local copy of the lint driver's sort reproduces the
 * final order, so the tests can check how findings from one combined pass interleave with those
 * from other catalogue rules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"
#include "rules/runner.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;
using testing_util::dockerfile;
using testing_util::expect_findings;
using testing_util::ExpectedFinding;
using testing_util::line_only;
using testing_util::Location;
using testing_util::location_of;
using testing_util::rules_of;
using testing_util::run_check;
using testing_util::RuleUnderTest;

// The gribe here must match what check_df004 emits word for word, because expect_findings compares
// each finding's gribe with it.
const RuleUnderTest kDf004{check_df004, "DF004", Severity::Warning,
                           "The package lists created by this install reach the final image. Remove /var/lib/apt/lists "
                           "in the same RUN layer."};
const RuleUnderTest kDf029{check_df029, "DF029", Severity::Warning,
                           "Using `apk add` without `--no-cache`? You chose Alpine to save space and then immediately "
                           "gained it all back. That's impressive, in a bad way."};

// The lint driver's final order: stable, by line, then by severity descending.
std::vector<Finding> driver_order(std::vector<Finding> findings) {
    // stable_sort is needed: findings with the same line and severity keep the order the catalogue
    // emitted them in, and the last test depends on that.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        return a.severity > b.severity;
    });
    return findings;
}

TEST(CheckDf004, ReportsTheInstallTextWithMessageAndGribe) {
    const std::vector<Finding> findings =
        run_check(check_df004, dockerfile({"FROM ubuntu", "RUN apt-get update && apt-get install -y curl"}));
    ASSERT_EQ(findings.size(), 1u);
    const Finding& finding = findings[0];
    EXPECT_EQ(finding.rule, "DF004");
    EXPECT_EQ(finding.severity, Severity::Warning);
    EXPECT_EQ(finding.message, "apt cache not cleaned after install — adds unnecessary layer size");
    EXPECT_EQ(finding.gribe,
              "The package lists created by this install reach the final image. Remove /var/lib/apt/lists in the "
              "same RUN layer.");
    // "RUN " takes four bytes, "apt-get update" takes columns 5 to 18 and " && " takes 19 to 22,
    // so "apt-get install" starts at column 23 and ends before 38.
    EXPECT_EQ(location_of(finding), (Location{2, 23, 2, 38}));  // the fifteen bytes "apt-get install"
}

// expected lists one location per finding, in report order; an empty list means the rule must stay
// silent.
struct CacheCase {
    const char* name;
    std::string text;
    std::vector<Location> expected;
};

// Every finding of a case carries the rule's one message.
void expect_cache_cases(const RuleUnderTest& rule, std::string_view message, std::span<const CacheCase> cases) {
    for (const CacheCase& c : cases) {
        // Names the failing case in the test output, since all cases share one loop.
        SCOPED_TRACE(c.name);
        std::vector<ExpectedFinding> expected;
        for (const Location& at : c.expected) expected.push_back({at, std::string(message)});
        expect_findings(rule, c.text, expected);
    }
}

// A later cleanup RUN in the final stage does not help, because the install's layer already holds
// the lists. Only a cleanup in the same RUN, or a cache or tmpfs mount over the lists, stops the
// finding. Bind mounts and mounts elsewhere do not.
TEST(CheckDf004, FiresOnlyWhenTheListsCanReachAnImage) {
    const CacheCase cases[] = {
        {"cleanup in the same RUN",
         dockerfile({"FROM ubuntu", "RUN apt-get update && apt-get install -y curl && rm -rf /var/lib/apt/lists/*"}),
         {}},
        {"dist-clean in the same RUN",
         dockerfile({"FROM ubuntu", "RUN apt-get install -y curl && apt-get dist-clean"}),
         {}},
        {"plain clean is no cleanup",
         dockerfile({"FROM ubuntu", "RUN apt-get install -y curl && apt-get clean"}),
         {{2, 5, 2, 20}}},
        {"later cleanup in the final stage",
         dockerfile({"FROM ubuntu", "RUN apt install -y curl", "RUN rm -rf /var/lib/apt/lists/*"}),
         {{2, 5, 2, 16}}},
        {"option before install", dockerfile({"FROM ubuntu", "RUN apt-get -y install curl"}), {}},
        {"exec form", dockerfile({"FROM ubuntu", R"(RUN ["apt-get", "install", "curl"])"}), {}},
        {"no FROM", dockerfile({"RUN apt-get install -y curl"}), {}},
        {"ONBUILD RUN", dockerfile({"FROM ubuntu", "ONBUILD RUN apt-get install -y curl"}), {}},
        {"cache mount on the lists",
         dockerfile({"FROM ubuntu",
                     "RUN --mount=type=cache,target=/var/lib/apt/lists apt-get update && apt-get install -y curl"}),
         {}},
        {"tmpfs mount above the lists",
         dockerfile({"FROM ubuntu", "RUN --mount=type=tmpfs,target=/var/lib/apt apt-get install -y curl"}),
         {}},
        {"cache mount elsewhere",
         dockerfile({"FROM ubuntu", "RUN --mount=type=cache,target=/var/cache/apt apt-get install -y curl"}),
         {{2, 46, 2, 61}}},
        {"bind mount on the lists",
         dockerfile({"FROM ubuntu", "RUN --mount=type=bind,target=/var/lib/apt/lists apt-get install -y curl"}),
         {{2, 49, 2, 64}}},
        {"install split over a continuation: whole instruction",
         dockerfile({"FROM ubuntu", "RUN apt-get \\", "    install -y curl"}),
         {{2, 1, 3, 20}}},
        {"install in a here-document",
         dockerfile({"FROM ubuntu", "RUN <<EOF", "apt-get install -y curl", "EOF"}),
         {{3, 1, 3, 16}}},
        {"build stage copied in part",
         dockerfile(
             {"FROM ubuntu AS build", "RUN apt-get install -y gcc", "FROM alpine", "COPY --from=build /out /out"}),
         {}},
        {"build stage copied whole",
         dockerfile({"FROM ubuntu AS build", "RUN apt-get install -y gcc", "FROM alpine", "COPY --from=build / /"}),
         {{2, 5, 2, 20}}},
        {"build stage copied whole, later cleanup",
         dockerfile({"FROM ubuntu AS build", "RUN apt-get install -y gcc", "RUN rm -rf /var/lib/apt/lists",
                     "FROM alpine", "COPY --from=build / /"}),
         {}},
        {"later cleanup mounts do not matter, only the text",
         dockerfile({"FROM ubuntu AS build", "RUN apt-get install -y gcc",
                     "RUN --mount=type=cache,target=/var/lib/apt/lists true", "FROM alpine", "COPY --from=build / /"}),
         {{2, 5, 2, 20}}},
        {"base of the final stage, later cleanup",
         dockerfile(
             {"FROM ubuntu AS base", "RUN apt-get install -y gcc", "RUN rm -rf /var/lib/apt/lists/*", "FROM base"}),
         {{2, 5, 2, 20}}},
        {"named stage nobody uses, later cleanup",
         dockerfile({"FROM ubuntu AS tools", "RUN apt-get install -y gcc", "RUN apt-get dist-clean", "FROM alpine"}),
         {}},
        {"unnamed stage nobody uses", dockerfile({"FROM ubuntu", "RUN apt-get install -y gcc", "FROM alpine"}), {}},
        {"each install of a stage",
         dockerfile({"FROM ubuntu", "RUN apt install a", "RUN apt-get install b"}),
         {{2, 5, 2, 16}, {3, 5, 3, 20}}},
        // Only an apt word at a command position installs.
        {"an echoed install", dockerfile({"FROM ubuntu", "RUN echo apt-get install x"}), {}},
        {"an echoed install before one with an option first",
         dockerfile({"FROM ubuntu", "RUN echo 'apt-get install' && apt-get -y install x"}),
         {}},
        {"an echoed install before a real one",
         dockerfile({"FROM ubuntu", "RUN echo apt-get install && sudo apt-get install -y x"}),
         {{2, 34, 2, 49}}},
        {"apt-get install before apt install, at command positions",
         dockerfile({"FROM ubuntu", "RUN apt install -y a && apt-get install -y b"}),
         {{2, 25, 2, 40}}},
        {"after a build flag",
         dockerfile({"FROM ubuntu", "RUN --network=none apt-get install -y x"}),
         {{2, 20, 2, 35}}},
    };
    expect_cache_cases(kDf004, "apt cache not cleaned after install \u2014 adds unnecessary layer size", cases);
}

TEST(CheckDf029, ReportsTheLineWithMessageAndGribe) {
    const std::vector<Finding> findings = run_check(check_df029, dockerfile({"FROM alpine", "RUN apk add curl"}));
    ASSERT_EQ(findings.size(), 1u);
    // A fix must be present. Copying it into the expected value lets one equality check every
    // other field of the finding.
    ASSERT_TRUE(findings[0].fix);
    Finding expected = Finding::at_line("DF029", Severity::Warning, 2, "apk add without --no-cache flag",
                                        "Using `apk add` without `--no-cache`? You chose Alpine to save space and "
                                        "then immediately gained it all back. That's impressive, in a bad way.");
    expected.fix = findings[0].fix;
    EXPECT_EQ(findings[0], expected);
}

TEST(CheckDf029, FiresOnlyWhenTheApkCacheCanReachAnImage) {
    // Unlike DF004, DF029 reports only the RUN's first line (line_only), even for a continued
    // instruction whose apk add sits on the next line.
    const CacheCase cases[] = {
        {"--no-cache", dockerfile({"FROM alpine", "RUN apk add --no-cache curl"}), {}},
        {"--no-cache before add: no apk add text", dockerfile({"FROM alpine", "RUN apk --no-cache add curl"}), {}},
        {"--no-cache as part of another option",
         dockerfile({"FROM alpine", "RUN pip install --no-cache-dir x && apk add y"}),
         {}},
        {"cache removed", dockerfile({"FROM alpine", "RUN apk add curl && rm -rf /var/cache/apk/*"}), {}},
        {"cache mount", dockerfile({"FROM alpine", "RUN --mount=type=cache,target=/var/cache/apk apk add curl"}), {}},
        {"tmpfs mount above", dockerfile({"FROM alpine", "RUN --mount=type=tmpfs,target=/var/cache apk add curl"}), {}},
        {"bind mount",
         dockerfile({"FROM alpine", "RUN --mount=type=bind,target=/var/cache/apk apk add curl"}),
         {line_only(2)}},
        {"later removal in the final stage",
         dockerfile({"FROM alpine", "RUN apk add curl", "RUN rm -rf /var/cache/apk"}),
         {line_only(2)}},
        {"later removal in a copied stage",
         dockerfile({"FROM alpine AS b", "RUN apk add curl", "RUN rm -rf /var/cache/apk/*", "FROM scratch",
                     "COPY --from=b / /"}),
         {}},
        {"stage copied in part",
         dockerfile({"FROM alpine AS b", "RUN apk add curl", "FROM scratch", "COPY --from=b /bin /bin"}),
         {}},
        {"no FROM", dockerfile({"RUN apk add curl"}), {}},
        {"continued instruction: its first line",
         dockerfile({"FROM alpine", "RUN set -e; \\", "    apk add curl"}),
         {line_only(2)}},
    };
    expect_cache_cases(kDf029, "apk add without --no-cache flag", cases);
}

// Rule IDs in "only" and "skip" match in either case, so "df004" skips DF004. "skip" takes
// precedence over "only", and the two rules' findings come out with DF004 before DF029.
TEST(AptApkCacheSelection, EachRuleReportsExactlyWhenItIsEnabled) {
    const std::string text = dockerfile({"FROM ubuntu", "RUN apt-get install -y curl && apk add curl"});
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    const auto run = [&](std::vector<std::string> only, std::vector<std::string> skip) {
        LintOptions options;
        options.only = std::move(only);
        options.skip = std::move(skip);
        return rules_of(run_catalogue_checks(instructions, text, options));
    };
    EXPECT_THAT(run({"DF004", "DF029"}, {}), ElementsAre("DF004", "DF029"));
    EXPECT_THAT(run({"DF004", "DF029"}, {"DF029"}), ElementsAre("DF004"));
    EXPECT_THAT(run({"DF004", "DF029"}, {"df004"}), ElementsAre("DF029"));
    EXPECT_THAT(run({"df029"}, {}), ElementsAre("DF029"));
    EXPECT_THAT(run({"DF004"}, {}), ElementsAre("DF004"));
}

TEST(AptApkCacheSelection, BothRulesKeepTheOrderOfOneCombinedPass) {
    // The update-only RUN gets a DF029 finding and, on the same line and with
    // the same severity, a DF028 finding from a later catalogue row: the
    // combined pass runs at DF004's place, so DF029 comes first.
    const std::string text = dockerfile({"FROM ubuntu", "RUN apt-get update && apk add curl",
                                         "RUN apt-get install -y x", "RUN apk add a \\", "  && apt-get install b"});
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    LintOptions options;
    // The order of "only" does not set the output order. The findings follow catalogue order and
    // are then sorted by driver_order.
    options.only = {"DF028", "DF029", "DF004"};
    const std::vector<Finding> findings = driver_order(run_catalogue_checks(instructions, text, options));
    EXPECT_THAT(rules_of(findings), ElementsAre("DF029", "DF028", "DF004", "DF029", "DF004"));
    EXPECT_THAT(testing_util::lines_of(findings), ElementsAre(2, 2, 3, 4, 5));

    // Where the install text stands on the RUN's first line, DF004 precedes DF029.
    const std::string same_line = dockerfile({"FROM ubuntu", "RUN apk add a && apt-get install b"});
    const std::vector<Finding> combined =
        driver_order(run_catalogue_checks(parse_dockerfile_instructions(same_line), same_line, options));
    EXPECT_THAT(rules_of(combined), ElementsAre("DF004", "DF029"));
}

}  // namespace
}  // namespace kilnar
