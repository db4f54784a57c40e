/*
 * Tests StageWalk, which keeps one state per stage and lets a later stage look up an earlier one
 * by alias. An alias maps to the last state recorded for its stage. Matching follows the walk's
 * case mode.
 */
#include "rules/analysis/stage_walk.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

TEST(StageWalk, InheritsByAliasAndLaterAliasesReplace) {
    StageWalk<int> walk;
    walk.start_stage(1, std::string_view("Base"));
    walk.record();
    walk.state() = 2;
    walk.record();  // the stage's last state is what a later stage inherits
    ASSERT_NE(walk.stage_named("BASE"), nullptr);
    EXPECT_EQ(*walk.stage_named("BASE"), 2);
    // alias() returns the folded form, which is ASCII lower case by default.
    EXPECT_EQ(walk.alias(), "base");

    // A stage without an alias leaves earlier aliases reachable.
    walk.start_stage(7, std::nullopt);
    walk.record();
    EXPECT_EQ(walk.alias(), std::nullopt);
    EXPECT_EQ(*walk.stage_named("base"), 2);

    // Reusing an alias replaces the earlier stage's entry.
    walk.start_stage(9, std::string_view("base"));
    walk.record();
    EXPECT_EQ(*walk.stage_named("base"), 9);
    EXPECT_EQ(walk.stage_named("base:1"), nullptr);
}

TEST(StageWalk, AsciiAndUnicodeAliasCasing) {
    StageWalk<int> ascii;
    // By default only ASCII letters fold, so the non-ASCII first letter must match byte for byte.
    ascii.start_stage(1, std::string_view("ÄRGER"));
    ascii.record();
    EXPECT_NE(ascii.stage_named("Ärger"), nullptr);
    EXPECT_EQ(ascii.stage_named("ärger"), nullptr);

    StageWalk<int> unicode(AliasCase::Unicode);
    unicode.start_stage(1, std::string_view("ÄRGER"));
    unicode.record();
    EXPECT_NE(unicode.stage_named("ärger"), nullptr);
    EXPECT_EQ(unicode.alias(), "ärger");
}

TEST(StageWalk, ExactAliasesMatchByteForByte) {
    StageWalk<int> exact(AliasCase::Exact);
    exact.start_stage(1, std::string_view("Base"));
    exact.record();
    EXPECT_NE(exact.stage_named("Base"), nullptr);
    EXPECT_EQ(exact.stage_named("base"), nullptr);
    EXPECT_EQ(exact.alias(), "Base");
}

}  // namespace
}  // namespace kilnar
