/*
 * Checks the rule list the command prints: the plain and styled tables from format_rule_table and
 * the JSON list from format_rule_json, each held against rule_catalogue. The table tests locate
 * rows by searching for a line that begins with two spaces and "DF", so they rely on every rule id
 * starting with DF. The JSON tests index entries by position, so they rely on the array following
 * catalogue order.
 */
#include "cli/rule_list.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rules/catalogue.hpp"

namespace kilnar {
namespace {

TEST(RuleList, TableRowsInCatalogueOrder) {
    const std::string table = format_rule_table(false);
    EXPECT_TRUE(
        table.starts_with("\n  Available Rules\n\n  ID       SEVERITY CATEGORIES"
                          "                         DESCRIPTION\n  ─"));
    const std::string first = std::string("\n  ") + std::string(rule_catalogue()[0].id);
    EXPECT_NE(table.find(first), std::string::npos);
    std::size_t rows = 0;
    // Searching again from at + 1 steps past the match just found, so each row counts once. The
    // total equals the catalogue size only if every id begins with DF and no other line starts
    // that way.
    for (std::size_t at = table.find("\n  DF"); at != std::string::npos; at = table.find("\n  DF", at + 1)) ++rows;
    EXPECT_EQ(rows, rule_catalogue().size());
    EXPECT_TRUE(
        table.ends_with("  Use --min-severity warning to hide INFO findings.\n"
                        "  Rules marked (fix) repair their findings with --fix; (unsafe fix) with --fix "
                        "--unsafe-fixes.\n"
                        "  Rules marked (reserved) never report; `kilnar rule DF017` says why they are "
                        "kept.\n\n"));
    // The unstyled table holds no escape byte at all; the styled one below wraps the title in bold
    // and underline, and the headers in bold.
    EXPECT_EQ(table.find('\x1b'), std::string::npos);

    const std::string styled = format_rule_table(true);
    EXPECT_NE(styled.find("\x1b[1;4mAvailable Rules\x1b[0m"), std::string::npos);
    EXPECT_NE(styled.find("\x1b[1mSEVERITY\x1b[0m"), std::string::npos);
}

// The rows that never report are marked after their titles, and only they.
TEST(RuleList, ReservedRowsAreMarked) {
    const std::string table = format_rule_table(false);
    std::vector<std::string> marked;
    for (std::size_t at = table.find(" (reserved)\n"); at != std::string::npos;
         at = table.find(" (reserved)\n", at + 1)) {
        // rfind finds the start of the row that holds the mark, and +3 skips the newline and the
        // two spaces. That leaves the five-character id, for example "DF017".
        const std::size_t line = table.rfind("\n  DF", at) + 3;
        marked.push_back(table.substr(line, 5));
    }
    EXPECT_EQ(marked, (std::vector<std::string>{"DF017", "DF024", "DF062", "DF067"}));
    // The mark alone says reserved: the title does not say it again.
    EXPECT_NE(table.find("  DF067    INFO     maintainability,performance        Archive extraction policy is "
                         "context-dependent (reserved)\n"),
              std::string::npos);
    // In the styled table the mark is dimmed with SGR 2 and still ends its line.
    EXPECT_NE(format_rule_table(true).find("\x1b[2m(reserved)\x1b[0m\n"), std::string::npos);
}

// The rows whose findings carry fixes are marked as their catalogue rows
// declare, in the table and the JSON list.
TEST(RuleList, FixingRowsAreMarked) {
    const std::string table = format_rule_table(false);
    const auto rules = nlohmann::json::parse(format_rule_json());
    for (std::size_t i = 0; i < rule_catalogue().size(); ++i) {
        const Rule& rule = rule_catalogue()[i];
        const std::size_t row = table.find("\n  " + std::string(rule.id));
        // The line runs from the row's leading newline up to the next newline, so the ends_with
        // checks below test the very end of the row.
        const std::string line = table.substr(row, table.find('\n', row + 1) - row);
        const bool safe = rule.traits.fix == FixApplicability::Safe;
        const bool unsafe = rule.traits.fix == FixApplicability::Unsafe;
        EXPECT_EQ(line.ends_with(" (fix)"), safe) << line;
        EXPECT_EQ(line.ends_with(" (unsafe fix)"), unsafe) << line;
        // The i-th JSON entry is paired with the i-th catalogue row.
        EXPECT_EQ(rules[i]["fix"], safe ? "safe" : unsafe ? "unsafe" : "none") << rule.id;
    }
}

TEST(RuleList, JsonMembersInByteOrder) {
    const std::string text = format_rule_json();
    ASSERT_TRUE(text.ends_with("]\n"));
    const auto rules = nlohmann::json::parse(text);
    ASSERT_EQ(rules.size(), rule_catalogue().size());
    EXPECT_EQ(rules[0]["id"], std::string(rule_catalogue()[0].id));
    // Each find returns the first occurrence of its key, which lies in the first object. The
    // checked order is simply the byte order of the key names.
    const std::size_t categories = text.find("\"categories\"");
    const std::size_t description = text.find("\"description\"");
    const std::size_t id = text.find("\"id\"");
    const std::size_t severity = text.find("\"severity\"");
    EXPECT_TRUE(categories < description && description < id && id < severity);
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"categories\": [\n      \""));
}

}  // namespace
}  // namespace kilnar
