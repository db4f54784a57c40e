#pragma once
// Table tests for one check: each case is a Dockerfile text and the findings
// it must give (location, message); rule, severity and gribe are checked for
// every finding. Locations are written as the text they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rule_test_util.hpp"

namespace kilnar::testing_util {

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

// Every case gives exactly its findings, in order, with the rule, severity and
// gribe given (a gribe that depends on the finding is checked by its test).
inline void expect_finding_table(RuleCheck check, std::string_view rule, Severity severity,
                                 std::string_view gribe, const std::vector<TextFindingCase>& cases) {
    for (const TextFindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Finding> findings = run_check(check, c.text);
        const std::vector<ExpectedFinding> expected = c.expected ? c.expected(c.text) : std::vector<ExpectedFinding>{};
        ASSERT_EQ(findings.size(), expected.size()) << c.text << ::testing::PrintToString(findings);
        for (std::size_t i = 0; i < findings.size(); ++i) {
            EXPECT_EQ(findings[i].rule, rule);
            EXPECT_EQ(findings[i].severity, severity);
            if (!gribe.empty()) {
                EXPECT_EQ(findings[i].gribe, gribe);
            }
            EXPECT_EQ(location_of(findings[i]), expected[i].location) << c.text;
            EXPECT_EQ(findings[i].message, expected[i].message);
        }
    }
}

}  // namespace kilnar::testing_util
