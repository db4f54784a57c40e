#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "rules/runner.hpp"

namespace kilnar {
namespace {

using testing_util::instructions_of;
using testing_util::is_first_catalogue_row;

std::vector<std::string> catalogue_ids() {
    std::vector<std::string> ids;
    for (const Rule& rule : rule_catalogue()) ids.emplace_back(rule.id);
    return ids;
}

// DF001 to DF090 but DF080 and DF081, each once, then the rows added since.
// The order itself, with each row's title, severity and categories, is the
// output of `--list-rules -f json` (the end-to-end case list_rules_json).
TEST(RuleCatalogue, HoldsUniqueRowsFirstRowsFirst) {
    const std::vector<std::string> ids = catalogue_ids();
    ASSERT_GE(ids.size(), 88u);
    std::set<std::string> expected;
    for (int number = 1; number <= 90; ++number) {
        if (number == 80 || number == 81) continue;
        char id[8];
        std::snprintf(id, sizeof id, "DF%03d", number);
        expected.insert(id);
    }
    const std::set<std::string> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    std::set<std::string> first;
    std::copy_if(ids.begin(), ids.end(), std::inserter(first, first.end()), is_first_catalogue_row);
    EXPECT_EQ(first, expected);
    // Later rows come after the first ones, in the order they were added.
    EXPECT_TRUE(
        std::all_of(ids.begin() + 88, ids.end(), [](const std::string& id) { return !is_first_catalogue_row(id); }));
    for (const Rule& rule : rule_catalogue()) {
        EXPECT_FALSE(rule.title.empty()) << rule.id;
        EXPECT_NE(rule.check, nullptr) << rule.id;
    }
}

TEST(RuleCatalogue, ElevenRowsProduceNoFindingsOfTheirOwn) {
    std::vector<std::string> silent;
    for (const Rule& rule : rule_catalogue()) {
        if (rule.check == &no_findings) silent.emplace_back(rule.id);
    }
    EXPECT_THAT(silent, ::testing::ElementsAre("DF017", "DF024", "DF033", "DF062", "DF065", "DF067", "DF072", "DF073",
                                               "DF074", "DF075", "DF077"));
    EXPECT_TRUE(no_findings({}, "").empty());
}

// Four rows never report at all: no check of theirs and no other step of the
// run reports under them. They keep their identifiers valid for the
// configurations that name them.
TEST(RuleCatalogue, ReservedRowsAreTheRowsThatNeverReport) {
    std::vector<std::string> reserved;
    for (const Rule& rule : rule_catalogue()) {
        if (!rule.traits.reserved) continue;
        reserved.emplace_back(rule.id);
        EXPECT_EQ(rule.check, &no_findings) << rule.id;
    }
    EXPECT_THAT(reserved, ::testing::ElementsAre("DF017", "DF024", "DF062", "DF067"));
}

TEST(RunCatalogueChecks, RunsNothingWhenOnlySelectsSilentRules) {
    LintOptions options;
    options.only = {"DF017", "DF065"};
    EXPECT_TRUE(run_catalogue_checks(instructions_of({"CMD", "CMD"}), "", options).empty());
}

// The lint driver only counts the diagnostics of its parse, and the syntax
// row then parses again for them: the findings, with the syntax row's in
// their catalogue place among the other rows', are those of the kept
// diagnostics and of the row's own check.
TEST(RunCatalogueChecks, CountedDiagnosticsGiveTheSameFindings) {
    const std::string_view texts[] = {
        "",
        "run a \\\n\nb\nfrom x as Y\nFROBNICATE z\nCOPY a b c\n",
        "# escape=x\nFROM a AS b\nRUN <<EOF\nbody\n",
        "FROM alpine:3.19\nRUN apk add curl\nUSER app\nCMD [\"a\"]\n",
        "FROM a\nCOPY onlyone\nRUN x \\\n\ny\nEXPOSE 80:80\n",
    };
    const LintOptions options;
    for (const std::string_view text : texts) {
        const ParsedDockerfile parsed = parse_dockerfile(text);
        const std::vector<Finding> kept = run_catalogue_checks(parsed, text, options);
        EXPECT_EQ(run_catalogue_checks(parsed.instructions, text, options, parsed.diagnostics.size()), kept) << text;
        EXPECT_EQ(run_catalogue_checks(parsed.instructions, text, options), kept) << text;
    }
    // A count of none is believed: the row does not parse again.
    const std::string_view broken = "FROM a\nRUN x \\\n\n";
    const std::vector<Finding> without =
        run_catalogue_checks(parse_dockerfile_instructions(broken), broken, options, 0);
    EXPECT_TRUE(std::none_of(without.begin(), without.end(), [](const Finding& f) { return f.rule == "DF071"; }));
    // What the builder refuses is found in the instructions, whatever the count.
    const std::string_view refused = "FROM a\nCOPY onlyone\n";
    const std::vector<Finding> found =
        run_catalogue_checks(parse_dockerfile_instructions(refused), refused, options, 0);
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const Finding& f) { return f.rule == "DF071"; }), 1);
}

// A trigger's RUN runs in every child image: the rows that judge RUN scripts
// read it too, located in the trigger, while the other rows see the ONBUILD.
TEST(RunCatalogueChecks, RunRowsReadTheRunAnOnbuildCarries) {
    struct Case {
        std::string_view rule;
        std::string_view text;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> at;  // line and column of each finding
    };
    const Case cases[] = {
        {"DF021", "FROM a\nONBUILD RUN curl -fsSL https://h/i.sh | sh\n", {{2, 13}}},
        {"DF021", "FROM a\nonbuild   run curl -fsSL https://h/i.sh | sh\n", {{2, 15}}},
        {"DF057", "FROM a\nONBUILD RUN a | b\n", {{2, 15}}},
        {"DF015", "FROM a\nONBUILD RUN apt-get install x\n", {{2, 13}}},
        {"DF057", "FROM a\nONBUILD RUN \\\n  a | b\n", {{3, 5}}},  // continued
        {"DF021", "FROM a\nONBUILD RUN <<EOF\ncurl -fsSL https://h/i.sh | sh\nEOF\n", {{3, 1}}},
        // Controls: a plain RUN keeps its finding; other triggers and the
        // exec form of the shell are no scripts of their own.
        {"DF021", "FROM a\nRUN curl -fsSL https://h/i.sh | sh\n", {{2, 5}}},
        {"DF021", "FROM a\nONBUILD COPY a.sh /\n", {}},
        {"DF057", "FROM a\nONBUILD RUN [\"sh\", \"-c\", \"a | b\"]\n", {}},
        // A row that is not about one RUN's script still sees the ONBUILD.
        {"DF003", "FROM a\nONBUILD RUN a\nRUN b\n", {}},
        {"DF068", "FROM a\nONBUILD RUN a\n", {}},
    };
    for (const Case& c : cases) {
        LintOptions options;
        options.only = {std::string(c.rule)};
        const std::vector<Finding> found = run_catalogue_checks(parse_dockerfile_instructions(c.text), c.text, options);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> at;
        for (const Finding& finding : found) at.emplace_back(finding.line, finding.column);
        EXPECT_EQ(at, c.at) << c.rule << ": " << c.text;
    }
}

// The image records a trigger with its stage's SHELL, ENV and base image,
// and a child image's own are unknown: a trigger's RUN is judged with the
// state of the stage it stands in, from the instructions before it.
TEST(RunCatalogueChecks, AnOnbuildRunIsJudgedWithItsStagesState) {
    struct Case {
        std::string_view rule;
        std::string text;
        std::size_t findings;
    };
    using testing_util::dockerfile;
    const std::string pipe = "ONBUILD RUN curl x | tar x";
    const std::string pip = "ONBUILD RUN pip install flask==3.0.0";
    const std::string wget = "ONBUILD RUN wget https://h/a.tgz";
    const Case cases[] = {
        {"DF057", dockerfile({"FROM a", R"(SHELL ["/bin/bash", "-o", "pipefail", "-c"])", pipe}), 0},
        {"DF057", dockerfile({"FROM a", pipe}), 1},
        {"DF057", dockerfile({"FROM a", pipe, R"(SHELL ["/bin/bash", "-o", "pipefail", "-c"])"}), 1},
        {"DF057", dockerfile({"FROM a", R"(SHELL ["/bin/bash", "-o", "pipefail", "-c"])", "FROM b", pipe}), 1},
        {"DF030", dockerfile({"FROM python", "ENV PIP_NO_CACHE_DIR=1", pip}), 0},
        {"DF030", dockerfile({"FROM python", pip}), 1},
        {"DF056", dockerfile({"FROM alpine:3.20", wget}), 0},
        {"DF056", dockerfile({"FROM debian:12", wget}), 1},
    };
    for (const Case& c : cases) {
        LintOptions options;
        options.only = {std::string(c.rule)};
        const std::vector<Finding> found = run_catalogue_checks(parse_dockerfile_instructions(c.text), c.text, options);
        EXPECT_EQ(found.size(), c.findings) << c.rule << ": " << c.text;
    }
}

}  // namespace
}  // namespace kilnar
