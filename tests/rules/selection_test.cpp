/*
 * Exercises rule selection. It checks the categories assigned to each catalogue row, exact
 * category lookup, and how the only, skip, categories and skip_categories options combine into the
 * set of catalogue rules that run. It also covers the separate selection of ShellCheck codes. Most
 * expectations go through enabled_ids, which keeps catalogue order, so ElementsAre lists pin that
 * order too. Per-category counts use is_first_catalogue_row so that an id is tallied at most once,
 * however many rows carry it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/rule_test_util.hpp"
#include "rules/selection.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;

// Produces one entry per enabled catalogue row, in catalogue order, so with no options its size
// equals the catalogue's size.
std::vector<std::string> enabled_ids(const LintOptions& options) {
    std::vector<std::string> ids;
    for (const Rule& rule : rule_catalogue()) {
        if (is_rule_enabled(options, rule)) ids.emplace_back(rule.id);
    }
    return ids;
}

std::vector<std::string> as_strings(std::span<const std::string_view> views) { return {views.begin(), views.end()}; }

// A rule with two categories must list them in ascending string order; for example, "security"
// sorts before "supply-chain". Rules with two categories count toward both, so the pinned counts
// add up to more than the number of ids.
TEST(RuleCategories, EveryRuleHasOneOrTwoKnownCategories) {
    std::map<std::string, int> per_category;
    for (const Rule& rule : rule_catalogue()) {
        const auto categories = rule_categories_for(rule);
        ASSERT_GE(categories.size(), 1u) << rule.id;
        ASSERT_LE(categories.size(), 2u) << rule.id;
        if (categories.size() == 2) {
            EXPECT_LT(categories[0], categories[1]) << rule.id;
        }
        for (std::string_view category : categories) {
            EXPECT_THAT(as_strings(category_names()), ::testing::Contains(std::string(category)));
            if (testing_util::is_first_catalogue_row(rule.id)) ++per_category[std::string(category)];
        }
    }
    EXPECT_EQ(per_category["correctness"], 43);
    EXPECT_EQ(per_category["reliability"], 32);
    EXPECT_EQ(per_category["maintainability"], 24);
    EXPECT_EQ(per_category["performance"], 23);
    EXPECT_EQ(per_category["reproducibility"], 13);
    EXPECT_EQ(per_category["security"], 13);
    EXPECT_EQ(per_category["supply-chain"], 7);
    // The list of names has its own fixed order, not the sorted order used within a single rule.
    EXPECT_THAT(as_strings(category_names()), ElementsAre("security", "reliability", "supply-chain", "correctness",
                                                          "reproducibility", "performance", "maintainability"));
}

// Only exact ids match. A lowercase id, an id not in the catalogue, an extra digit and the empty
// string all give no categories.
TEST(RuleCategories, LookupIsExact) {
    EXPECT_THAT(as_strings(rule_categories("DF021")), ElementsAre("security", "supply-chain"));
    EXPECT_THAT(as_strings(rule_categories("DF003")), ElementsAre("performance"));
    EXPECT_THAT(as_strings(rule_categories("DF087")), ElementsAre("correctness", "reliability"));
    EXPECT_TRUE(rule_categories("df021").empty());
    EXPECT_TRUE(rule_categories("DF080").empty());
    EXPECT_TRUE(rule_categories("DF0211").empty());
    EXPECT_TRUE(rule_categories("").empty());
}

TEST(RuleSelection, EverythingRunsWithoutOptions) { EXPECT_EQ(enabled_ids({}).size(), rule_catalogue().size()); }

// An only list overrides the category filters: "df004" is matched despite its case, and DF004 runs
// although it was not picked by "security". The skip list still removes it.
TEST(RuleSelection, OnlyReplacesCategoriesButNotSkip) {
    LintOptions options;
    options.only = {"df004"};
    options.categories = {"security"};
    options.skip_categories = {"performance"};
    EXPECT_THAT(enabled_ids(options), ElementsAre("DF004"));
    options.skip = {"DF004"};
    EXPECT_TRUE(enabled_ids(options).empty());
}

// The selections of the catalogue's first rows are pinned; every row a
// category keeps has that category, or is exempt from the filter.
TEST(RuleSelection, CategoriesKeepSyntaxAndSuppressionRules) {
    // Every id a category filter keeps must be in that category, except DF071 and DF072, which
    // pass any category filter. Only first-row ids are collected for the pinned lists.
    const auto first_rows_kept = [](const LintOptions& options) {
        std::vector<std::string> first;
        for (const std::string& id : enabled_ids(options)) {
            const auto categories = rule_categories(id);
            const bool security = std::find(categories.begin(), categories.end(), "security") != categories.end();
            EXPECT_TRUE(security || id == "DF071" || id == "DF072") << id;
            if (testing_util::is_first_catalogue_row(id)) first.push_back(id);
        }
        return first;
    };
    LintOptions options;
    // Category names match in any case, so "Security" selects the security rows.
    options.categories = {"Security"};
    EXPECT_THAT(first_rows_kept(options), ElementsAre("DF002", "DF013", "DF014", "DF020", "DF010", "DF033", "DF034",
                                                      "DF021", "DF057", "DF066", "DF071", "DF072", "DF074", "DF089"));
    // Skipping correctness drops DF071, DF072 and DF074. This shows that the category exemption
    // does not protect DF071 and DF072 from skip_categories.
    options.skip_categories = {"correctness"};
    EXPECT_THAT(first_rows_kept(options), ElementsAre("DF002", "DF013", "DF014", "DF020", "DF010", "DF033", "DF034",
                                                      "DF021", "DF057", "DF066", "DF089"));
    // DF033 is still a security rule, but a skipped category wins over a chosen one.
    options.skip_categories = {"PERFORMANCE"};
    EXPECT_THAT(enabled_ids(options), ::testing::Not(::testing::Contains("DF033")));
}

// Skip ids match in any case, and the count falls by exactly two.
TEST(RuleSelection, SkipListAlwaysWins) {
    LintOptions options;
    options.skip = {"df071", "DF001"};
    const auto ids = enabled_ids(options);
    EXPECT_EQ(ids.size(), rule_catalogue().size() - 2);
    EXPECT_THAT(ids, ::testing::Not(::testing::Contains("DF071")));
}

// ShellCheck runs without an `only` list or with one naming a ShellCheck
// code; its findings are then kept by code.
TEST(RuleSelection, ShellcheckCodes) {
    struct Case {
        std::vector<std::string> only;
        std::vector<std::string> skip;
        bool runs;
        std::vector<std::string> kept;  // of SC2086, SC2046, SC0000
    };
    // An only list that names no SC code turns ShellCheck off. One that names an SC code keeps
    // just the listed codes plus SC0000, which only the skip list removes. Codes match in any
    // case.
    const std::vector<Case> cases = {
        {{}, {}, true, {"SC2086", "SC2046", "SC0000"}},
        {{"DF001"}, {}, false, {}},
        {{"SC2086"}, {}, true, {"SC2086", "SC0000"}},
        {{"DF001", "sc2046"}, {}, true, {"SC2046", "SC0000"}},
        {{}, {"sc2086"}, true, {"SC2046", "SC0000"}},
        {{"SC2086", "SC2046"}, {"SC2046", "SC0000"}, true, {"SC2086"}},
        {{"SC0000"}, {}, true, {"SC0000"}},
    };
    for (const Case& c : cases) {
        LintOptions options;
        options.only = c.only;
        options.skip = c.skip;
        EXPECT_EQ(runs_shellcheck(options), c.runs) << ::testing::PrintToString(c.only);
        if (!c.runs) continue;
        std::vector<std::string> kept;
        for (const char* code : {"SC2086", "SC2046", "SC0000"}) {
            if (is_shellcheck_code_enabled(options, code)) kept.emplace_back(code);
        }
        EXPECT_EQ(kept, c.kept) << ::testing::PrintToString(c.only) << ::testing::PrintToString(c.skip);
    }
    // An `only` list of ShellCheck codes runs no catalogue rule.
    LintOptions options;
    // An only list made up solely of ShellCheck codes leaves no catalogue rule enabled.
    options.only = {"SC2086"};
    EXPECT_TRUE(enabled_ids(options).empty());
    // A ShellCheck code is "SC" in any case followed by exactly four digits. Three or five digits,
    // a letter among the digits, another prefix, or the empty string are all rejected.
    for (const std::string_view code : {"SC2086", "sc0000", "Sc1234"}) EXPECT_TRUE(is_shellcheck_code(code)) << code;
    for (const std::string_view other : {"SC208", "SC20866", "SC208x", "DF001", "S2086", ""}) {
        EXPECT_FALSE(is_shellcheck_code(other)) << other;
    }
}

// Ids must have the exact DF-plus-three-digits form (case aside) and exist in the catalogue. A
// trailing space or an unknown number gives false. With a performance filter, DF072 stays enabled
// through its exemption while DF073 does not.
TEST(RuleSelection, IdLookupIgnoresCase) {
    LintOptions options;
    EXPECT_TRUE(is_rule_id_enabled(options, "df072"));
    EXPECT_FALSE(is_rule_id_enabled(options, "DF999"));
    EXPECT_FALSE(is_rule_id_enabled(options, "DF080"));
    for (const std::string_view other : {"DF72", "DF0072", "DF07x", "EF072", "", "DF087 "}) {
        EXPECT_FALSE(is_rule_id_enabled(options, other)) << other;
    }
    EXPECT_TRUE(is_rule_id_enabled(options, "dF001"));
    EXPECT_TRUE(is_rule_id_enabled(options, "DF087"));
    options.skip = {"DF072"};
    EXPECT_FALSE(is_rule_id_enabled(options, "Df072"));
    options.skip.clear();
    options.categories = {"performance"};
    EXPECT_TRUE(is_rule_id_enabled(options, "DF072"));
    EXPECT_FALSE(is_rule_id_enabled(options, "DF073"));
}

}  // namespace
}  // namespace kilnar
