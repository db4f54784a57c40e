#pragma once
// Shared by the rule tests: parse a Dockerfile text and run one check, build
// texts from lines, and print findings readably in failure messages.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/parser.hpp"
#include "records/finding.hpp"
#include "rules/catalogue.hpp"

namespace kilnar {

inline void PrintTo(const Finding& finding, std::ostream* out) {
    *out << finding.rule << " " << severity_label(finding.severity) << " " << finding.line << ":" << finding.column
         << "-" << finding.end_line << ":" << finding.end_column << " \"" << finding.message << "\"";
}

namespace testing_util {

// Whether a row is one of the catalogue's first, DF001 to DF090, whose facts
// (severities, categories, selections) the catalogue tests pin; rows added
// since are appended after them and checked where the tests derive their
// expectations from the catalogue.
inline bool is_first_catalogue_row(std::string_view id) { return id <= "DF090"; }

// The lines joined, each followed by a line feed.
inline std::string dockerfile(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// Bare instructions with only their keyword and line set, one per keyword.
inline std::vector<Instruction> instructions_of(std::initializer_list<std::string_view> keywords) {
    std::vector<Instruction> instructions;
    for (std::string_view keyword : keywords) {
        Instruction instruction;
        instruction.keyword = keyword;
        instruction.line = instructions.size() + 1;
        instructions.push_back(std::move(instruction));
    }
    return instructions;
}

// An instruction whose raw text is `source` from `start` to the end.
inline Instruction instruction_at(std::string_view source, std::size_t start) {
    Instruction instruction;
    instruction.keyword = "RUN";
    instruction.raw = source.substr(start);
    instruction.span = offset_to_line_column(source, start, 0, source.size() - start);
    return instruction;
}

// Parses `source` and runs `check` on it, as the lint driver does.
inline std::vector<Finding> run_check(RuleCheck check, std::string_view source) {
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    return check(instructions, source);
}

inline std::vector<std::uint64_t> lines_of(const std::vector<Finding>& findings) {
    std::vector<std::uint64_t> lines;
    for (const Finding& finding : findings) lines.push_back(finding.line);
    return lines;
}

inline std::vector<std::string> messages_of(const std::vector<Finding>& findings) {
    std::vector<std::string> messages;
    for (const Finding& finding : findings) messages.push_back(finding.message.str());
    return messages;
}

// Line, column, end line, end column.
struct Location {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;

    friend bool operator==(const Location&, const Location&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Location& l) {
        return out << l.line << ":" << l.column << "-" << l.end_line << ":" << l.end_column;
    }
};

inline Location location_of(const Finding& finding) {
    return {finding.line, finding.column, finding.end_line, finding.end_column};
}

// A finding located by line only.
inline Location line_only(std::uint64_t line) { return {line, 0, 0, 0}; }

// What a table test expects of one finding; rule, severity and gribe are
// checked by the table helpers (finding_cases.hpp). `severity` is set only for
// a finding that departs from the rule's severity, `gribe` only where the
// gribe depends on the finding.
struct ExpectedFinding {
    Location location;
    std::string message;
    std::optional<Severity> severity = std::nullopt;
    std::optional<std::string> gribe = std::nullopt;

    friend bool operator==(const ExpectedFinding&, const ExpectedFinding&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ExpectedFinding& e) {
        out << e.location << " \"" << e.message << "\"";
        if (e.severity) out << " " << severity_label(*e.severity);
        if (e.gribe) out << " / \"" << *e.gribe << "\"";
        return out;
    }
};

inline std::vector<Location> locations_of(const std::vector<Finding>& findings) {
    std::vector<Location> locations;
    for (const Finding& finding : findings) locations.push_back(location_of(finding));
    return locations;
}

inline std::vector<std::string> rules_of(const std::vector<Finding>& findings) {
    std::vector<std::string> rules;
    for (const Finding& finding : findings) rules.push_back(finding.rule.str());
    return rules;
}

}  // namespace testing_util
}  // namespace kilnar
