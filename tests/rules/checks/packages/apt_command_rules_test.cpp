#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::expect_finding_cases;
using testing_util::expect_findings;
using testing_util::ExpectedFinding;
using testing_util::FindingCase;
using testing_util::line_only;
using testing_util::Location;
using testing_util::run_check;
using testing_util::RuleUnderTest;

// Holds the check, id, severity and gribe shared by every DF028 case, so the tables below list
// only location and message.
const RuleUnderTest kDf028{check_df028, "DF028", Severity::Warning,
                           "Splitting `apt-get update` and `apt-get install` into separate RUN layers is a classic "
                           "mistake. Docker caches the update layer and your install may use a stale index. Combine "
                           "them with && or enjoy mysterious 404 errors."};
const RuleUnderTest kDf059{check_df059, "DF059", Severity::Warning,
                           "`apt` is designed for humans: it has progress bars, color output, and a warning that says "
                           "'do not use in scripts'. You are in a script. Use apt-get or apt-cache instead."};
const RuleUnderTest kDf069{check_df069, "DF069", Severity::Warning,
                           "apt-get upgrade: 'let's upgrade everything and see what breaks in six months'. Your image "
                           "will be different every time you build it. Pin the packages you actually need instead of "
                           "upgrading everything blindly."};

TEST(CheckDf028, ReportsTheUpdateLine) {
    const std::vector<Finding> findings =
        run_check(check_df028, dockerfile({"FROM x", "RUN apt-get update", "RUN apt-get install -y curl"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0],
              Finding::at_line("DF028", Severity::Warning, 2,
                               "apt-get update in a separate RUN from apt-get install causes cache poisoning",
                               "Splitting `apt-get update` and `apt-get install` into separate RUN layers is a classic "
                               "mistake. Docker caches the update layer and your install may use a stale index. "
                               "Combine them with && or enjoy mysterious 404 errors."));
}

TEST(CheckDf028, OnlyAnUpdateDirectlyFollowedByAnInstallAmongTheRuns) {
    // Expected split finding for a line counted from 1 within the case's own instruction list,
    // carrying a line and no columns.
    const auto split = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line),
                               "apt-get update in a separate RUN from apt-get install causes cache poisoning"};
    };
    const FindingCase cases[] = {
        {{"RUN apt-get update && apt-get install -y curl"}, {}},
        {{"RUN apt-get update", "COPY . /app", "RUN apt-get install -y curl"}, {split(1)}},
        {{"RUN apt-get update", "RUN echo hi", "RUN apt-get install -y curl"}, {}},
        {{"RUN apt-get update", "RUN apt-get update", "RUN apt-get install -y x"}, {split(2)}},
        {{"RUN apt-get update", "RUN apt-get install a", "RUN apt-get install b"}, {split(1)}},
        {{"RUN apt update", "RUN apt install a"}, {split(1)}},
        {{"RUN apt-get update", "RUN apt-get update && apt-get install b", "RUN apt-get install c"}, {}},
        {{"RUN apt-get update", "FROM y", "RUN apt-get install b"}, {split(1)}},
        {{"RUN apt-get install a", "RUN apt-get update"}, {}},
        {{"RUN apt-get  update", "RUN apt-get install a"}, {}},
    };
    expect_finding_cases(kDf028, cases);
}

// Locations are 1-based with an exclusive end column. In RUN sudo apt update the word apt fills
// columns 10 to 12, so the span is 10 to 13. A word after sudo still stands at a command position.
TEST(CheckDf059, ReportsTheAptWord) {
    const std::vector<Finding> findings = run_check(check_df059, dockerfile({"FROM x", "RUN sudo apt update"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].rule, "DF059");
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].message, "apt used instead of apt-get — apt is an end-user tool, not suited for scripts");
    EXPECT_EQ(findings[0].gribe,
              "`apt` is designed for humans: it has progress bars, color output, and a warning that says 'do not use "
              "in scripts'. You are in a script. Use apt-get or apt-cache instead.");
    EXPECT_EQ(testing_util::location_of(findings[0]), (Location{2, 10, 2, 13}));
}

TEST(CheckDf059, AptAtACommandPositionWithAPackageSubcommand) {
    // Only an apt word at a command position with certain subcommands is reported: install, list,
    // purge and search count, but autoremove does not. Command positions are the start, after &&
    // or ;, and after a build flag such as --mount. An echoed string, a commented line and a
    // trailing argument like apt-get install -y apt are not. The word matches caselessly, and with
    // two apt commands in one RUN only the first is reported.
    const std::pair<std::string, std::vector<Location>> cases[] = {
        {"RUN apt install curl", {{2, 5, 2, 8}}},
        {"RUN apt-get update && apt list --upgradable", {{2, 23, 2, 26}}},
        {"RUN --mount=type=cache,target=/var/cache/apt apt install curl", {{2, 46, 2, 49}}},
        {"RUN set -e; \\\n    apt purge x", {{3, 5, 3, 8}}},
        {"run APT Search x", {{2, 5, 2, 8}}},
        {"RUN apt-get install curl", {}},
        {R"(RUN echo "apt install curl")", {}},
        {"RUN set -e \\\n  # apt install curl\n  && true", {}},
        {"RUN apt-cache search curl", {}},
        {"RUN apt autoremove", {}},
        {"RUN apt install a && apt install b", {{2, 5, 2, 8}}},
        // Any white space after the word counts, tabs and no-break spaces too.
        {"RUN apt-get update; apt\tinstall x", {{2, 21, 2, 24}}},
        {"RUN apt-get update; apt\u00A0install x", {{2, 21, 2, 24}}},
        {"RUN apt-get install -y apt", {}},
        // A continuation line starts a command only after a separator.
        {"RUN echo \\\n  apt install curl", {}},
        {"RUN apt-get update && \\\n  apt install curl", {{3, 3, 3, 6}}},
    };
    for (const auto& [run, locations] : cases) {
        std::vector<ExpectedFinding> expected;
        for (const Location& at : locations) {
            expected.push_back(
                {at, "apt used instead of apt-get \u2014 apt is an end-user tool, not suited for scripts"});
        }
        expect_findings(kDf059, dockerfile({"FROM x", run}), expected);
    }
}

// Unlike DF059, an upgrade finding carries only its line, through Finding::at_line, with no column
// span.
TEST(CheckDf069, FindingHasMessageGribeAndOnlyALine) {
    const std::vector<Finding> findings = run_check(check_df069, dockerfile({"FROM x", "RUN apt-get upgrade -y"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0],
              Finding::at_line("DF069", Severity::Warning, 2,
                               "apt-get upgrade/dist-upgrade makes builds non-reproducible",
                               "apt-get upgrade: 'let's upgrade everything and see what breaks in six months'. Your "
                               "image will be different every time you build it. Pin the packages you actually need "
                               "instead of upgrading everything blindly."));
}

TEST(CheckDf069, UpgradeRightAfterTheAptWord) {
    // upgrade or dist-upgrade must be the very next word after the apt word, though a line
    // continuation may sit between them. An option first (-y upgrade), full-upgrade, the longer
    // word upgrades and pip's --upgrade are not reported. Matching here is case-sensitive, so
    // APT-GET UPGRADE passes.
    const std::pair<std::string, bool> cases[] = {
        {"RUN apt-get upgrade -y", true},
        {"RUN apt-get dist-upgrade", true},
        {"RUN apt upgrade", true},
        {"RUN apt-get update && apt-get \\\n    upgrade -y", true},
        {"RUN apt-get -y upgrade", false},
        {"RUN apt-get full-upgrade", false},
        {"RUN APT-GET UPGRADE", false},
        {"RUN apt-get upgrades", false},
        {"RUN pip install --upgrade pip", false},
    };
    const ExpectedFinding upgrade{line_only(2), "apt-get upgrade/dist-upgrade makes builds non-reproducible"};
    for (const auto& [run, reported] : cases) {
        expect_findings(kDf069, dockerfile({"FROM x", run}),
                        reported ? std::vector<ExpectedFinding>{upgrade} : std::vector<ExpectedFinding>{});
    }
}

}  // namespace
}  // namespace kilnar
