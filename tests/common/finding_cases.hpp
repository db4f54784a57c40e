#pragma once
// Table tests for one rule check: each case is a Dockerfile and the findings
// it must yield (location and message); rule, severity and gribe are the
// rule's own and checked on every finding (a case may name a severity of its
// own where the finding departs from the rule's). Cases come in two shapes: lines
// with their expected findings written out, or a named text whose expected
// locations are written as the text they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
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
        if (!rule.gribe.empty()) {
            EXPECT_EQ(finding.gribe, rule.gribe) << text;
        }
        // The rule's own severity is the default, so only a departure is compared;
        // a finding's own gribe is compared where the case expects one.
        std::optional<Severity> severity;
        if (finding.severity != rule.severity) severity = finding.severity;
        std::optional<std::string> gribe;
        if (actual.size() < expected.size() && expected[actual.size()].gribe) gribe = finding.gribe.str();
        actual.push_back({location_of(finding), finding.message.str(), severity, gribe});
    }
    EXPECT_EQ(actual, expected) << text;
}

inline void expect_finding_cases(const RuleUnderTest& rule, std::span<const FindingCase> cases) {
    for (const FindingCase& c : cases) expect_findings(rule, dockerfile(c.lines), c.expected);
}

// Where a finding lies, written as the text it covers: the `occurrence`-th
// (0-based) `needle` on line `line` of the case's lines.
struct At {
    std::uint64_t line;
    std::string_view needle;
    int occurrence = 0;
};

struct NeedleCase {
    std::initializer_list<std::string_view> lines;
    std::vector<At> findings;
    std::vector<std::string> messages = {};  // when empty, every finding carries the rule's one message
};

inline Location location_on_line(std::span<const std::string_view> lines, const At& at) {
    if (at.line == 0 || at.line > lines.size()) {
        ADD_FAILURE() << "no line " << at.line;
        return {};
    }
    const std::string_view line = lines[at.line - 1];
    std::size_t pos = line.find(at.needle);
    for (int i = 0; i < at.occurrence && pos != std::string_view::npos; ++i) pos = line.find(at.needle, pos + 1);
    if (pos == std::string_view::npos) {
        ADD_FAILURE() << "no " << at.needle << " on line " << at.line;
        return {};
    }
    return {at.line, pos + 1, at.line, pos + 1 + at.needle.size()};
}

// Cases whose findings are located by the text they cover; `message` is the
// message of every finding of a case that lists no messages of its own.
inline void expect_needle_cases(const RuleUnderTest& rule, std::string_view message,
                                std::span<const NeedleCase> cases) {
    for (const NeedleCase& c : cases) {
        const std::vector<std::string_view> lines(c.lines);
        std::vector<ExpectedFinding> expected;
        for (std::size_t i = 0; i < c.findings.size(); ++i) {
            const std::string text = c.messages.empty()      ? std::string(message)
                                     : i < c.messages.size() ? c.messages[i]
                                                             : std::string();
            expected.push_back({location_on_line(lines, c.findings[i]), text});
        }
        if (!c.messages.empty()) {
            EXPECT_EQ(c.messages.size(), c.findings.size()) << "a message for each finding";
        }
        expect_findings(rule, dockerfile(c.lines), expected);
    }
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
inline std::function<std::vector<ExpectedFinding>(std::string_view)> finding_at(std::string needle, std::string message,
                                                                                std::size_t occurrence = 0) {
    return [needle, message, occurrence](std::string_view text) {
        return std::vector<ExpectedFinding>{{location_in(text, needle, occurrence), message}};
    };
}

// Every named case gives exactly its findings, in order, with the rule,
// severity and gribe given (an empty gribe is left to the test).
inline void expect_finding_table(RuleCheck check, std::string_view rule, Severity severity, std::string_view gribe,
                                 const std::vector<TextFindingCase>& cases) {
    const RuleUnderTest under_test{check, rule, severity, gribe};
    for (const TextFindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_findings(under_test, c.text, c.expected ? c.expected(c.text) : std::vector<ExpectedFinding>{});
    }
}

}  // namespace kilnar::testing_util
