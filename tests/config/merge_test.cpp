/*
 * Tests for how settings combine. `preset_settings` builds a preset's settings. `overlay_settings`
 * lays a layer's own keys over its preset. `merge_settings` folds an upper layer into a lower one,
 * and `extend_unique` appends entries without duplicates. Each key follows its own rule: replace,
 * keep the first, append without duplicates, keep the smaller value, or change in one direction
 * only. The cases here trace each rule with small inputs.
 */
#include <gtest/gtest.h>

#include "config/merge.hpp"

namespace kilnar {
namespace {

// merge_settings changes its first argument in place and takes the second by move, so this helper
// takes copies and returns the merged lower layer, leaving the test's own values reusable.
Settings merged(Settings lower, Settings upper) {
    merge_settings(lower, std::move(upper));
    return lower;
}

// Preset names match regardless of case, and strict sets exactly these five fields, leaving every
// other field at its default.
TEST(Presets, FiveNamesInAnyCase) {
    auto strict = preset_settings(std::string("STRICT"));
    ASSERT_TRUE(strict.ok());
    Settings expected;
    expected.min_severity = "info";
    expected.no_gribe = true;
    expected.require_suppression_reason = true;
    expected.require_suppression_expiration = true;
    expected.report_unused_suppressions = true;
    EXPECT_EQ(*strict, expected);

    auto security = preset_settings(std::string("Security"));
    ASSERT_TRUE(security.ok());
    EXPECT_EQ(security->min_severity, "warning");
    EXPECT_EQ(security->categories, (StringList{"security", "supply-chain"}));
    EXPECT_EQ(preset_settings(std::string("performance"))->categories, StringList{"performance"});
    EXPECT_EQ(preset_settings(std::string("minimal"))->min_severity, "error");
    EXPECT_EQ(preset_settings(std::string("production"))->min_severity, "warning");
    // production leaves categories unset rather than setting an empty list.
    EXPECT_FALSE(preset_settings(std::string("production"))->categories.has_value());
    EXPECT_EQ(*preset_settings(std::nullopt), Settings{});

    // A trailing space is not trimmed, so the name is unknown; the error has no causes and renders
    // without a cause section.
    auto unknown = preset_settings(std::string("Paranoid "));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(),
              "Unknown preset 'Paranoid '; expected minimal, security, performance, production, or strict");
    EXPECT_TRUE(unknown.error().causes().empty());
}

// Within one layer, an explicit false replaces the preset's true, unlike merging across layers,
// where these switches only tighten.
TEST(Overlay, ExplicitKeysBeatThePresetWithinOneLayer) {
    Settings layer = *preset_settings(std::string("strict"));
    Settings own;
    own.require_suppression_reason = false;
    own.min_severity = "error";
    own.skip = StringList{"DF001"};
    own.extend_approved_registries = StringList{"a"};
    own.required_labels = {{"x", "text"}};
    overlay_settings(layer, own);
    EXPECT_EQ(layer.require_suppression_reason, false);
    EXPECT_EQ(layer.require_suppression_expiration, true);
    EXPECT_EQ(layer.min_severity, "error");
    EXPECT_EQ(layer.skip, StringList{"DF001"});
    EXPECT_EQ(layer.extend_approved_registries, StringList{"a"});
    EXPECT_EQ(layer.required_labels, (StringMap{{"x", "text"}}));
}

// Checks each kind of key: skip lists join ignoring case with the first spelling kept, categories
// are replaced, skip_categories are deduplicated, severity_overrides keep keys that differ only in
// case apart with the upper value winning, and required_labels keep the lower value for a key both
// layers set.
TEST(Merge, ListsAndMaps) {
    Settings lower, upper;
    lower.skip = StringList{"DF001"};
    upper.skip = StringList{"df001", "DF002", "df002"};
    lower.categories = StringList{"security"};
    upper.categories = StringList{"performance"};
    upper.skip_categories = StringList{"Security", "security"};
    lower.severity_overrides = {{"DF001", "error"}, {"DF009", "info"}};
    upper.severity_overrides = {{"DF001", "info"}, {"df001", "warning"}};
    lower.required_labels = {{"org.source", "url"}};
    upper.required_labels = {{"org.source", "text"}, {"version", "semver"}};
    const Settings result = merged(lower, upper);
    EXPECT_EQ(result.skip, (StringList{"DF001", "DF002"}));
    EXPECT_EQ(result.categories, StringList{"performance"});
    EXPECT_EQ(result.skip_categories, StringList{"Security"});
    EXPECT_EQ(result.severity_overrides, (StringMap{{"DF001", "info"}, {"DF009", "info"}, {"df001", "warning"}}));
    EXPECT_EQ(result.required_labels, (StringMap{{"org.source", "url"}, {"version", "semver"}}));
}

// A layer names the fixable rules anew; rules it makes unfixable add to the
// layers below, as skipped ones do.
TEST(Merge, FixSettings) {
    Settings lower, upper;
    lower.fix = true;
    lower.fixable = StringList{"DF015"};
    lower.unfixable = StringList{"DF076"};
    upper.fixable = StringList{"DF030"};
    upper.unfixable = StringList{"df076", "DF038"};
    upper.unsafe_fixes = true;
    // fix stays true because upper leaves it unset. fixable is replaced by DF030. unfixable joins
    // and drops "df076" as a duplicate of DF076.
    const Settings result = merged(lower, upper);
    EXPECT_EQ(result.fix, true);
    EXPECT_EQ(result.fixable, StringList{"DF030"});
    EXPECT_EQ(result.unfixable, (StringList{"DF076", "DF038"}));
    EXPECT_EQ(result.unsafe_fixes, true);
}

// inline_suppressions can only go from true to false, and the other four switches only from false
// to true. An unset upper keeps the lower value, and an unset lower takes the upper one: {true,
// false} gives false and true.
TEST(Merge, SuppressionAndLabelSwitchesOnlyTighten) {
    struct Case {
        std::optional<bool> lower;
        std::optional<bool> upper;
        std::optional<bool> inline_result;  // only from true to false
        std::optional<bool> other_result;   // only from false to true
    };
    const Case cases[] = {
        {false, true, false, true},       {std::nullopt, false, false, false},
        {true, false, false, true},       {true, true, true, true},
        {false, false, false, false},     {std::nullopt, true, true, true},
        {true, std::nullopt, true, true}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Settings lower, upper;
        // The chained assignment gives all five switches the same value, so one case checks every
        // switch.
        lower.inline_suppressions = lower.require_suppression_reason = lower.require_suppression_expiration =
            lower.report_unused_suppressions = lower.strict_labels = c.lower;
        upper.inline_suppressions = upper.require_suppression_reason = upper.require_suppression_expiration =
            upper.report_unused_suppressions = upper.strict_labels = c.upper;
        const Settings result = merged(lower, upper);
        EXPECT_EQ(result.inline_suppressions, c.inline_result);
        EXPECT_EQ(result.require_suppression_reason, c.other_result);
        EXPECT_EQ(result.require_suppression_expiration, c.other_result);
        EXPECT_EQ(result.report_unused_suppressions, c.other_result);
        EXPECT_EQ(result.strict_labels, c.other_result);
    }
}

TEST(Merge, ReplacedKeysFirstPatternAndSmallerDayLimit) {
    Settings lower, upper;
    lower.min_severity = "info";
    upper.min_severity = "error";
    lower.format = "json";
    upper.no_fail = true;
    lower.suppression_reason_pattern = "^A";
    upper.suppression_reason_pattern = "^B";
    lower.max_suppression_days = 30;
    upper.max_suppression_days = 90;
    // min_severity takes the upper value; format stays because upper leaves it unset; the lower
    // pattern stays; the day limit keeps the smaller of 30 and 90.
    Settings result = merged(lower, upper);
    EXPECT_EQ(result.min_severity, "error");
    EXPECT_EQ(result.format, "json");
    EXPECT_EQ(result.no_fail, true);
    EXPECT_EQ(result.suppression_reason_pattern, "^A");
    EXPECT_EQ(result.max_suppression_days, 30u);

    Settings tighter;
    tighter.max_suppression_days = 10;
    // An upper limit of 10 is below the held 30, so it wins.
    EXPECT_EQ(merged(result, tighter).max_suppression_days, 10u);
    Settings none;
    Settings ninety;
    ninety.max_suppression_days = 90;
    ninety.suppression_reason_pattern = "^B";
    // With nothing set below, the upper limit and pattern are taken as they stand.
    EXPECT_EQ(merged(none, ninety).max_suppression_days, 90u);
    EXPECT_EQ(merged(none, ninety).suppression_reason_pattern, "^B");
}

TEST(Merge, ExtendListsAppendToTheApprovedLists) {
    Settings lower, upper;
    lower.approved_registries = StringList{"A"};
    upper.extend_approved_registries = StringList{"B", "a"};
    // An extension list joins the lower approved list without duplicates ("a" matches "A") and is
    // cleared once applied.
    Settings result = merged(lower, upper);
    EXPECT_EQ(result.approved_registries, (StringList{"A", "B"}));
    EXPECT_FALSE(result.extend_approved_registries.has_value());

    Settings replacing;
    replacing.approved_registries = StringList{"C"};
    replacing.extend_approved_registries = StringList{"D"};
    Settings two;
    two.approved_registries = StringList{"A", "B"};
    // A layer that sets both lists first replaces the approved list with its own, then appends its
    // extension, giving C and D.
    EXPECT_EQ(merged(two, replacing).approved_registries, (StringList{"C", "D"}));

    Settings empty_extension;
    empty_extension.extend_approved_base_images = StringList{};
    // An empty extension still creates an empty approved list, whereas no extension leaves it
    // unset.
    EXPECT_EQ(merged(Settings{}, empty_extension).approved_base_images, StringList{});
    EXPECT_FALSE(merged(Settings{}, Settings{}).approved_base_images.has_value());

    // The lower layer's own extension list is never touched by a merge.
    Settings with_own_extension;
    with_own_extension.extend_approved_registries = StringList{"X"};
    EXPECT_EQ(merged(with_own_extension, upper).extend_approved_registries, StringList{"X"});
}

TEST(ExtendUnique, KeepsTheFirstSpelling) {
    std::optional<StringList> target;
    // An absent addition leaves the target unset, while an empty one creates an empty list.
    extend_unique(target, std::nullopt);
    EXPECT_FALSE(target.has_value());
    extend_unique(target, StringList{});
    EXPECT_EQ(target, StringList{});
    extend_unique(target, StringList{"Ab", "aB", "c"});
    // A duplicate within the added list is matched too: "aB" is dropped after "Ab".
    EXPECT_EQ(target, (StringList{"Ab", "c"}));
    // Entries already held and those just added are both matched; case is
    // folded in ASCII only.
    extend_unique(target, StringList{"C", "d", "AB", "D", "\u00e9", "\u00c9", "\u00e9"});
    EXPECT_EQ(target, (StringList{"Ab", "c", "d", "\u00e9", "\u00c9"}));
}

}  // namespace
}  // namespace kilnar
