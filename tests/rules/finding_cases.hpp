#pragma once
// Table tests for one rule check: each case is a Dockerfile and the findings
// it must yield (location and message); rule, severity and gribe are the
// rule's own and checked on every finding.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rule_test_util.hpp"

namespace kilnar::testing_util {

struct RuleUnderTest {
    RuleCheck check;
    std::string_view id;
    Severity severity;
    std::string_view gribe;
};

struct FindingCase {
    std::initializer_list<std::string_view> lines;
    std::vector<ExpectedFinding> expected;
};

// One Dockerfile text, for texts built in code.
inline void expect_findings(const RuleUnderTest& rule, const std::string& text,
                            const std::vector<ExpectedFinding>& expected) {
    std::vector<ExpectedFinding> actual;
    for (const Finding& finding : run_check(rule.check, text)) {
        EXPECT_EQ(finding.rule, rule.id) << text;
        EXPECT_EQ(finding.severity, rule.severity) << text;
        EXPECT_EQ(finding.gribe, rule.gribe) << text;
        actual.push_back({location_of(finding), finding.message});
    }
    EXPECT_EQ(actual, expected) << text;
}

inline void expect_finding_cases(const RuleUnderTest& rule, std::span<const FindingCase> cases) {
    for (const FindingCase& c : cases) expect_findings(rule, dockerfile(c.lines), c.expected);
}

}  // namespace kilnar::testing_util
