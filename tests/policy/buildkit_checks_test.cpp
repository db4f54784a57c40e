/*
 * Tests how BuildKit check names map to catalogue rules. Every mapped check must name a rule that
 * exists. read_check_directive must read the `# check=` directive from the leading comment block
 * into a skip list and an error flag. apply_check_directive must then drop skipped findings and
 * raise only mapped findings to Error.
 */
#include "policy/buildkit_checks.hpp"

#include <gtest/gtest.h>

#include <set>

#include "rules/catalogue.hpp"

namespace kilnar {
namespace {

// Guards the mapping table itself: a check whose rule ID the catalogue lacks fails here, and the
// check's name is printed with the failure.
TEST(BuildkitChecks, EveryCounterpartIsACatalogueRule) {
    std::set<std::string_view> ids;
    for (const Rule& rule : rule_catalogue()) ids.insert(rule.id);
    for (const BuildkitCheck& check : buildkit_checks()) EXPECT_TRUE(ids.contains(check.rule)) << check.name;
}

TEST(BuildkitChecks, DirectiveReading) {
    struct Case {
        std::string text;
        std::vector<std::string> skipped;
        bool error;
    };
    // The second case shows the keyword matched in any case with spaces around `=`, names split on
    // commas, settings split on `;`, and two check names expanding to four rules. An unknown check
    // name is ignored rather than rejected.
    const Case cases[] = {
        {"# check=skip=JSONArgsRecommended\nFROM a\n", {"DF025"}, false},
        {"# syntax=docker/dockerfile:1\n#CHECK = skip=stagenamecasing, MultipleInstructionsDisallowed ; error=true\n",
         {"DF085", "DF038", "DF039", "DF041"},
         true},
        {"# check=error=TRUE\n", {}, true},
        {"# check=error=false;skip=NoSuchCheck\n", {}, false},
        // Only the leading directive block holds directives.
        {"FROM a\n# check=skip=JSONArgsRecommended\n", {}, false},
        {"# a comment\n# check=skip=JSONArgsRecommended\n", {}, false},
        {"\n# check=error=true\n", {}, false},
    };
    for (const Case& test : cases) {
        const CheckDirective directive = read_check_directive(test.text);
        EXPECT_EQ(directive.skipped_rules, test.skipped) << test.text;
        EXPECT_EQ(directive.error, test.error) << test.text;
    }
    // The test expects `skip=all` to yield exactly as many skipped rules as the table has checks.
    EXPECT_EQ(read_check_directive("# check=skip=all\n").skipped_rules.size(), buildkit_checks().size());
}

TEST(BuildkitChecks, SkipRemovesAndErrorRaisesOnlyCounterparts) {
    const auto finding = [](std::string_view rule) {
        return Finding::at_line(CompactText::copy(rule), Severity::Info, 1, "m", "g");
    };
    // DF005 shows a finding outside the mapping: it stays at Info even though error=true. DF025 is
    // removed and DF085 is raised to Error.
    std::vector<Finding> findings{finding("DF025"), finding("DF085"), finding("DF005")};
    apply_check_directive({.skipped_rules = {"DF025"}, .error = true}, findings);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].rule, "DF085");
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_EQ(findings[1].severity, Severity::Info);
}

}  // namespace
}  // namespace kilnar
