#pragma once
// Table tests for one rule check: each case is a Dockerfile and the findings
// it must yield (location and message); rule, severity and gribe are the
// rule's own and checked on every finding. Cases come in two shapes: lines
// with their expected findings written out, or a named text whose expected
// locations are written as the text they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
    // Empty when the gribe depends on the finding; its test checks it then.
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
        if (!rule.gribe.empty()) {
            EXPECT_EQ(finding.gribe, rule.gribe) << text;
        }
        actual.push_back({location_of(finding), finding.message.str()});
    }
    EXPECT_EQ(actual, expected) << text;
}

inline void expect_finding_cases(const RuleUnderTest& rule, std::span<const FindingCase> cases) {
    for (const FindingCase& c : cases) expect_findings(rule, dockerfile(c.lines), c.expected);
}

// The location of the `occurrence`-th (0-based) appearance of `needle` in `text`.
inline Location location_in(std::string_view text, std::string_view needle, std::size_t occurrence = 0) {
    std::size_t at = text.find(needle);
    for (std::size_t i = 0; i < occurrence && at != std::string_view::npos; ++i) at = text.find(needle, at + 1);
    if (at == std::string_view::npos) {
        ADD_FAILURE() << "no " << needle << " in " << text;
        return {};
    }
    const auto position = [&](std::size_t offset) {
        const std::size_t feed = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
        const std::size_t line_start = feed == std::string_view::npos ? 0 : feed + 1;
        const auto line = static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + offset, '\n')) + 1;
        return std::pair<std::uint64_t, std::uint64_t>(line, offset - line_start + 1);
    };
    const auto [line, column] = position(at);
    const auto [end_line, end_column] = position(at + needle.size());
    return {line, column, end_line, end_column};
}

struct TextFindingCase {
    std::string name;
    std::string text;
    // Builds the expected findings from the text (so locations can be found in it).
    std::function<std::vector<ExpectedFinding>(std::string_view)> expected;
};

// One expected finding on the `occurrence`-th appearance of `needle`.
inline std::function<std::vector<ExpectedFinding>(std::string_view)> finding_at(std::string needle,
                                                                                std::string message,
                                                                                std::size_t occurrence = 0) {
    return [needle, message, occurrence](std::string_view text) {
        return std::vector<ExpectedFinding>{{location_in(text, needle, occurrence), message}};
    };
}

// Every named case gives exactly its findings, in order, with the rule,
// severity and gribe given (an empty gribe is left to the test).
inline void expect_finding_table(RuleCheck check, std::string_view rule, Severity severity,
                                 std::string_view gribe, const std::vector<TextFindingCase>& cases) {
    const RuleUnderTest under_test{check, rule, severity, gribe};
    for (const TextFindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_findings(under_test, c.text, c.expected ? c.expected(c.text) : std::vector<ExpectedFinding>{});
    }
}

}  // namespace kilnar::testing_util
