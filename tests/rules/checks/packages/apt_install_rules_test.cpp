/*
 * Tests DF015, which reports an apt-get or apt install that could stop at a yes/no prompt, and
 * checks that a simulated install is ignored by four install rules. DF015 cases are Df015Case
 * rows, each with a trace name, a full Dockerfile text and the expected apt-word spans. They run
 * through expect_df015_cases against one RuleUnderTest. The cases fix which options answer the
 * prompt, which words stand at a command position, and how an Assume-Yes setting carries across
 * stages and aliases.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <span>

#include "common/finding_cases.hpp"
#include "rules/analysis/apt_installs.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/unicode.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::expect_findings;
using testing_util::ExpectedFinding;
using testing_util::Location;
using testing_util::location_of;
using testing_util::run_check;
using testing_util::RuleUnderTest;

// Only the apt-get that installs is reported. In this line it fills columns 23 to 29, so the
// exclusive end is 30.
TEST(CheckDf015, ReportsTheAptWordWithMessageAndGribe) {
    const std::vector<Finding> findings =
        run_check(check_df015, dockerfile({"FROM ubuntu", "RUN apt-get update && apt-get install curl"}));
    ASSERT_EQ(findings.size(), 1u);
    const Finding& finding = findings[0];
    EXPECT_EQ(finding.rule, "DF015");
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.message, "apt-get install without -y flag will hang waiting for user input");
    EXPECT_EQ(finding.gribe,
              "apt-get install without -y? Your build is going to sit there, patiently waiting for a 'yes' that will "
              "never come, like a golden retriever waiting for an owner who's on a cruise ship.");
    EXPECT_EQ(location_of(finding), (Location{2, 23, 2, 30}));  // the second apt-get
}

// text is a whole Dockerfile with no FROM added, so expected lines count from its own first line.
struct Df015Case {
    const char* name;
    std::string text;
    std::vector<Location> expected;
};

// Builds the DF015 rule description once and checks each case against it with the shared message,
// so only the locations vary.
void expect_df015_cases(std::span<const Df015Case> cases) {
    const RuleUnderTest rule{check_df015, "DF015", Severity::Error,
                             "apt-get install without -y? Your build is going to sit there, patiently waiting for a "
                             "'yes' that will never come, like a golden retriever waiting for an owner who's on a "
                             "cruise ship."};
    for (const Df015Case& c : cases) {
        // Labels any failure with the case name, since many cases run inside one test.
        SCOPED_TRACE(c.name);
        std::vector<ExpectedFinding> expected;
        for (const Location& at : c.expected) {
            expected.push_back({at, "apt-get install without -y flag will hang waiting for user input"});
        }
        expect_findings(rule, c.text, expected);
    }
}

TEST(CheckDf015, AnswersToThePrompt) {
    // -y, --yes, -qq, -q=2, --quiet 2 and the bundle -qy all answer the prompt; -q, -q=1 and
    // --force-yes do not. DEBIAN_FRONTEND=noninteractive helps only as a prefix of the same
    // command, not through ENV. An exec-form RUN is not read. A here-document install is reported
    // at its own body line, column 1. Each unanswered install in another command or RUN is
    // reported. In the upper-case case the unanswered install is the second command, yet the span
    // lands on APT-GET at column 5.
    const Df015Case cases[] = {
        {"-y after install", dockerfile({"RUN apt-get install -y curl"}), {}},
        {"-y before install", dockerfile({"RUN apt-get -y install curl"}), {}},
        {"--yes", dockerfile({"RUN apt-get install --yes curl"}), {}},
        {"-qq", dockerfile({"RUN apt-get -qq install curl"}), {}},
        {"-q=2", dockerfile({"RUN apt-get -q=2 install curl"}), {}},
        {"--quiet 2", dockerfile({"RUN apt-get --quiet 2 install curl"}), {}},
        {"-qy", dockerfile({"RUN apt-get install -qy curl"}), {}},
        {"-q", dockerfile({"RUN apt-get -q install curl"}), {{1, 5, 1, 12}}},
        {"-q=1", dockerfile({"RUN apt-get -q=1 install curl"}), {{1, 5, 1, 12}}},
        {"--force-yes", dockerfile({"RUN apt-get install --force-yes curl"}), {{1, 5, 1, 12}}},
        {"frontend in the RUN", dockerfile({"RUN DEBIAN_FRONTEND=noninteractive apt-get install curl"}), {}},
        {"frontend in ENV only",
         dockerfile({"ENV DEBIAN_FRONTEND=noninteractive", "RUN apt-get install curl"}),
         {{2, 5, 2, 12}}},
        {"apt", dockerfile({"RUN apt install curl"}), {{1, 5, 1, 8}}},
        {"update only", dockerfile({"RUN apt-get update"}), {}},
        {"remove", dockerfile({"RUN apt-get remove curl"}), {}},
        {"exec form", dockerfile({R"(RUN ["apt-get", "install", "curl"])"}), {}},
        {"here-document",
         dockerfile({"FROM ubuntu", "RUN <<EOF", "set -e", "apt-get install curl", "EOF"}),
         {{4, 1, 4, 8}}},
        {"sudo", dockerfile({"RUN sudo apt-get install curl"}), {{1, 10, 1, 17}}},
        {"second command", dockerfile({"RUN apt-get install -y a; apt install b"}), {{1, 27, 1, 30}}},
        {"two RUNs",
         dockerfile({"RUN apt install a", "RUN apt install -y b", "RUN apt install c"}),
         {{1, 5, 1, 8}, {3, 5, 3, 8}}},
        {"an apt word with the install before it starts no command",
         dockerfile({"RUN install apt apt; apt-get install x"}),
         {{1, 22, 1, 29}}},
        {"apt-getx is no apt word", dockerfile({"RUN apt-getx install; apt-get install x"}), {{1, 23, 1, 30}}},
        // A comment line inside the continuation is no part of the command.
        {"a yes flag in a comment line", dockerfile({"RUN apt-get install \\", "# -y", "  curl"}), {{1, 5, 1, 12}}},
        // Detection is exact, the location caseless.
        {"location at an upper-case apt word",
         dockerfile({"RUN APT-GET install x; apt-get install y"}),
         {{1, 5, 1, 12}}},
    };
    expect_df015_cases(cases);
}

TEST(CheckDf015, OnlyAnAptWordAtACommandPositionInstalls) {
    // An apt word after echo or as an argument of xargs installs nothing. After env with
    // assignments, a --mount flag, then, or an opening parenthesis, a word still stands at a
    // command position. After RUN x && RUN, the finding spans the whole 30-character instruction,
    // columns 1 to 31. A simulation is passed by, so the real install after && is reported at
    // column 29.
    const Df015Case cases[] = {
        {"an echoed install", dockerfile({"RUN echo apt-get install foo && apt-get install -y bar"}), {}},
        {"an echoed install before a real one",
         dockerfile({"RUN echo apt-get install && apt-get install y"}),
         {{1, 29, 1, 36}}},
        {"an argument of another command", dockerfile({"RUN xargs apt-get install < list"}), {}},
        {"after a build flag",
         dockerfile({"RUN --mount=type=cache,target=/var/cache/apt apt-get install x"}),
         {{1, 46, 1, 53}}},
        {"after env and assignments", dockerfile({"RUN env A=1 apt-get install x"}), {{1, 13, 1, 20}}},
        {"after then", dockerfile({"RUN if true; then apt-get install x; fi"}), {{1, 19, 1, 26}}},
        {"in a subshell", dockerfile({"RUN (apt-get install x)"}), {{1, 6, 1, 13}}},
        // A command named RUN after a separator takes the apt word as an argument.
        {"after a command named RUN", dockerfile({"RUN x && RUN apt-get install y"}), {{1, 1, 1, 31}}},
        {"after a command named RUN, then a real one",
         dockerfile({"RUN x && RUN apt-get install y; apt-get install z"}),
         {{1, 33, 1, 40}}},
        {"a continuation line starts no command", dockerfile({"RUN echo \\", "  apt-get install x"}), {}},
        {"a simulation before the install",
         dockerfile({"RUN apt-get install -s a && apt-get install b"}),
         {{1, 29, 1, 36}}},
        {"echoed in a here-document",
         dockerfile({"FROM ubuntu", "RUN <<EOF", "echo apt-get install curl", "apt-get install -y curl", "EOF"}),
         {}},
    };
    expect_df015_cases(cases);
}

// A simulation installs nothing: no prompt, no package to pin, no
// recommends, no lists left behind. The same command without its simulation
// option is reported by every one of the four rules.
TEST(AptSimulation, InstallsNothing) {
    // rules_reporting runs each check on the text and keeps, in list order, the ids of those with
    // at least one finding.
    const std::vector<std::pair<std::string_view, RuleCheck>> rules = {
        {"DF004", check_df004}, {"DF005", check_df005}, {"DF015", check_df015}, {"DF016", check_df016}};
    const auto rules_reporting = [&](const std::string& text) {
        std::vector<std::string_view> reporting;
        for (const auto& [id, check] : rules) {
            if (!run_check(check, text).empty()) reporting.push_back(id);
        }
        return reporting;
    };
    const std::vector<std::string_view> all = {"DF004", "DF005", "DF015", "DF016"};
    // Every spelling of the simulation option silences all four rules: short or long, before or
    // after install, bundled as -qs, or inside an if condition. A simulation does not hide a later
    // real install in the same RUN. --show-progress is not split into letters, so its s marks no
    // simulation.
    const std::pair<std::string, std::vector<std::string_view>> cases[] = {
        {"RUN apt-get install -s curl", {}},
        {"RUN apt-get install --simulate curl", {}},
        {"RUN apt-get install --dry-run curl", {}},
        {"RUN apt-get install --just-print curl", {}},
        {"RUN apt-get install --recon curl", {}},
        {"RUN apt-get install --no-act curl", {}},
        {"RUN apt-get -s install curl", {}},
        {"RUN apt-get install -qs curl", {}},
        {R"(RUN if apt-get install -s "postgresql-$PG_MAJOR-jit" > /dev/null 2>&1; then echo jit; fi)", {}},
        {"RUN apt-get install curl", all},
        {"RUN apt-get install -s curl && apt-get install wget", all},
        {"RUN apt-get install --show-progress curl", all},
    };
    for (const auto& [run, expected] : cases) {
        // The streamed text names the failing RUN.
        EXPECT_EQ(rules_reporting(dockerfile({"FROM debian:12", run})), expected) << run;
    }
}

// In a here-document body a simulation is passed by and the real install
// after it is reported on its own line.
TEST(AptSimulation, BodyInstallAfterASimulationIsReportedOnItsLine) {
    const std::string text = dockerfile(
        {"FROM debian:12", "RUN <<EOF", "apt-get install -s curl", "apt-get update", "apt-get install wget", "EOF"});
    // DF004 is left out here; each of the other three must report exactly once.
    for (const RuleCheck check : {check_df005, check_df015, check_df016}) {
        const std::vector<Finding> findings = run_check(check, text);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].line, 5u) << findings[0].rule.view();
    }
}

TEST(CheckDf015, AssumeYesSettingsFollowStagesAndAliases) {
    // A RUN that writes Assume-Yes true into an apt.conf.d file. Placed earlier in a stage, it
    // answers later installs.
    const std::string set_yes = R"(RUN echo 'APT::Get::Assume-Yes "true";' > /etc/apt/apt.conf.d/90yes)";
    // The setting follows FROM of a stage's alias, matched caselessly and through chains of
    // aliases. It does not follow a tagged name like base:1 or a fresh base image. A later false
    // turns it off, and one RUN may both set it and install. A FROM giving only --platform keeps
    // the current stage. A setting before any FROM is not carried into the first stage.
    const Df015Case cases[] = {
        {"set earlier in the stage", dockerfile({"FROM ubuntu", set_yes, "RUN apt-get install curl"}), {}},
        {"set on the command line", dockerfile({"RUN apt-get -o APT::Get::Assume-Yes=true install curl"}), {}},
        {"inherited through an alias in another case",
         dockerfile({"FROM ubuntu AS Base", set_yes, "FROM base", "RUN apt-get install curl"}),
         {}},
        {"inherited through two aliases",
         dockerfile({"FROM ubuntu AS a", set_yes, "FROM a AS b", "FROM B", "RUN apt-get install curl"}),
         {}},
        {"a new base resets",
         dockerfile({"FROM ubuntu AS base", set_yes, "FROM base", "FROM ubuntu", "RUN apt-get install curl"}),
         {{5, 5, 5, 12}}},
        {"not inherited by an image of the same name with a tag",
         dockerfile({"FROM ubuntu AS base", set_yes, "FROM base:1", "RUN apt-get install curl"}),
         {{4, 5, 4, 12}}},
        {"turned off again",
         dockerfile(
             {"FROM ubuntu", set_yes, "RUN echo 'APT::Get::Assume-Yes \"false\";' > f", "RUN apt-get install curl"}),
         {{4, 5, 4, 12}}},
        {"a RUN that sets it true and installs",
         dockerfile({"RUN echo 'APT::Get::Assume-Yes=1' > f && apt-get install curl"}),
         {}},
        {"a FROM without an image keeps the stage and updates its entry",
         dockerfile(
             {"FROM ubuntu AS base", "FROM --platform=linux/amd64", set_yes, "FROM base", "RUN apt-get install curl"}),
         {}},
        {"before any FROM", dockerfile({set_yes, "FROM ubuntu", "RUN apt-get install curl"}), {{3, 5, 3, 12}}},
        // The caseless setting pattern lets "s" match U+017F LATIN SMALL LETTER LONG S.
        {"a long s in the setting name",
         dockerfile(
             {"FROM ubuntu", "RUN echo 'APT::Get::A\u017f\u017fume-Yes \"true\";' > f", "RUN apt-get install curl"}),
         {}},
    };
    expect_df015_cases(cases);
}

}  // namespace
}  // namespace kilnar
