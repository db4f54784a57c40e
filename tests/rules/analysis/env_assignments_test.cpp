/*
 * Checks env_assignments, which reads an ENV or ARG instruction's words as key/value pairs with
 * spans. Each one-line case is parsed, its first instruction's words are read, and the result is
 * reduced to Pairs that one EXPECT_EQ compares.
 */
#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include "rules/analysis/env_assignments.hpp"

namespace kilnar {
namespace {

// Owning copy of an assignment, so results outlive the parse and print readably when a case fails.
struct Pair {
    std::string key;
    std::string value;
    std::uint64_t column = 0;      // start column of the span, on line 1
    std::uint64_t end_column = 0;  // end column of the span, on line 1

    friend bool operator==(const Pair&, const Pair&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Pair& p) {
        return out << p.key << "=" << p.value << " @" << p.column << "-" << p.end_column;
    }
};

// at(0) throws if the line parses to no instruction.
std::vector<Pair> pairs_of(std::string_view line) {
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(line);
    std::vector<Pair> pairs;
    for (const EnvAssignment& a : env_assignments(instructions.at(0).words)) {
        EXPECT_EQ(a.span.start_line, 1u);
        EXPECT_EQ(a.span.end_line, 1u);
        pairs.push_back({std::string(a.key), std::string(a.value), a.span.start_column, a.span.end_column});
    }
    return pairs;
}

TEST(EnvAssignments, KeyValueAndSpaceSeparatedForms) {
    struct Case {
        std::string_view line;
        std::vector<Pair> pairs;
    };
    // Columns count from 1 and the end is one past: A=1 in "ENV A=1 B=2 C" spans 5-8. In the
    // space-separated form only the value is spanned, as NAME's value at 10-15 shows.
    const Case cases[] = {
        {"ENV A=1 B=2 C", {{"A", "1", 5, 8}, {"B", "2", 9, 12}}},
        {"ENV NAME value with blanks", {{"NAME", "value", 10, 15}}},
        {"ARG NAME", {}},
        {"ENV", {}},
        {"ENV X==y", {{"X", "=y", 5, 9}}},
        {"ARG A=", {{"A", "", 5, 7}}},
        {"ENV A=\"x y\" 'B'=z", {{"A", "x y", 5, 12}, {"B", "z", 13, 18}}},
        {"ENV \"A=1 2\"", {{"A", "1 2", 5, 12}}},
        {"ENV A B=2", {{"A", "B=2", 7, 10}}},  // the first word decides the form
        {"ENV C A=1", {{"C", "A=1", 7, 10}}},
    };
    for (const Case& c : cases) EXPECT_EQ(pairs_of(c.line), c.pairs) << c.line;
}

}  // namespace
}  // namespace kilnar
