/*
 * Tests placeholder expansion in override messages and case-insensitive lookup of overrides.
 */
#include "messages/message_overrides.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

// Arguments are the text, rule, severity, file, line and default message. Unknown placeholders
// stay as written, and repeated ones are all replaced.
TEST(MessagePlaceholders, ReplacedInOrderEachOverThePreviousResult) {
    EXPECT_EQ(expand_message_placeholders("Rule {rule} at {file}:{line}", "DF013", "ERROR", "Dockerfile", 7, "m"),
              "Rule DF013 at Dockerfile:7");
    EXPECT_EQ(expand_message_placeholders("{severity} {line}", "DF013", "INFO", "f", 0, "m"), "INFO 0");
    EXPECT_EQ(expand_message_placeholders("{default_message}|{default_message}", "r", "s", "f", 1, "say {rule}"),
              "say {rule}|say {rule}");
    // The file name is inserted before the {line} step, the message after every step.
    EXPECT_EQ(expand_message_placeholders("{file} {default_message}", "r", "s", "a{line}", 4, "{file}"), "a4 {file}");
    EXPECT_EQ(expand_message_placeholders("{rule}{rule} {unknown}", "R", "s", "f", 1, "m"), "RR {unknown}");
}

// Lookup upper-cases the ID, so df013 finds DF013. A rule with no override gives nullptr.
TEST(MessageOverrides, LookupIgnoresCase) {
    MessageOverrideSet set;
    set.rules["DF013"] = {"custom", std::nullopt};
    ASSERT_NE(lookup_message_override(set, "df013"), nullptr);
    EXPECT_EQ(lookup_message_override(set, "df013")->message, "custom");
    EXPECT_EQ(lookup_message_override(set, "SC2086"), nullptr);
    EXPECT_EQ(message_mode_name(MessageMode::Append), "append");
    // A default-constructed set's mode is reported as "message".
    EXPECT_EQ(message_mode_name(MessageOverrideSet{}.mode), "message");
}

}  // namespace
}  // namespace kilnar
