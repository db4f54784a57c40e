/*
 * Tests the apt helpers. has_apt_yes_flag reads the words after apt. apt_install_invocations
 * splits a script into pieces and keeps each piece whose first apt word at a command position is
 * followed by "install". apt_install_invocation checks a single piece.
 */
#include "rules/analysis/apt_installs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kilnar {
namespace {

using ::testing::ElementsAre;

TEST(HasAptYesFlag, YesFlagsAndQuietLevelsOfTwo) {
    using Words = std::vector<std::string_view>;
    // The rows expect -y, --yes or --assume-yes, alone or bundled with other short flags, to
    // count. A quiet level of 2 or more counts too: "-qq", or a decimal value from 2 to 255, with
    // an optional "+" and leading zeros, given after "=" or as the next word. A lone "-" is
    // skipped and the scan goes on.
    const std::pair<Words, bool> cases[] = {
        {{"-y"}, true},
        {{"--yes"}, true},
        {{"--assume-yes"}, true},
        {{"install", "-qy", "curl"}, true},
        {{"-yq"}, true},
        {{"-qq"}, true},
        {{"-q=2"}, true},
        {{"-q=+2"}, true},
        {{"-q=255"}, true},
        {{"-q=0002"}, true},
        {{"--quiet=3"}, true},
        {{"-q", "2"}, true},
        {{"--quiet", "+2"}, true},
        {{"-", "-y"}, true},
        {{"-q"}, false},
        {{"-q=1"}, false},
        {{"-q=300"}, false},
        {{"-q=x"}, false},
        {{"-q", "256"}, false},
        {{"--quiet", "1"}, false},
        {{"-q", "-2"}, false},
        {{"--force-yes"}, false},
        {{"--Yes"}, false},
        {{"-Y"}, false},
        {{"-"}, false},
        {{"install", "y"}, false},
        {{}, false},
    };
    for (const auto& [words, expected] : cases) {
        EXPECT_EQ(has_apt_yes_flag(words), expected) << ::testing::PrintToString(words);
    }
}

TEST(AptInstallInvocations, FirstAptWordOfEachPiece) {
    const auto invocations =
        apt_install_invocations("apt-get update && sudo apt-get -y install a; apt install b|apt x");
    ASSERT_EQ(invocations.size(), 2u);
    EXPECT_THAT(invocations[0].words, ElementsAre("-y", "install", "a"));
    EXPECT_EQ(invocations[0].install_index, 1u);
    EXPECT_THAT(invocations[1].words, ElementsAre("install", "b"));
    EXPECT_EQ(invocations[1].install_index, 0u);
    EXPECT_TRUE(apt_install_invocations("apt-get remove install-info").empty());
    EXPECT_TRUE(apt_install_invocations("APT-GET install x").empty());
    // The JSON array form of RUN is not split into words, so it yields nothing.
    EXPECT_TRUE(apt_install_invocations(R"(["apt-get", "install", "curl"])").empty());
    // Only the first apt word of a piece counts.
    EXPECT_TRUE(apt_install_invocation("apt-get update apt install x").has_value());
    // A bare apt word with nothing after it gives no value.
    EXPECT_FALSE(apt_install_invocation("apt-get").has_value());
}

TEST(AptInstallInvocations, OnlyAnAptWordAtACommandPosition) {
    using Words = std::vector<std::string_view>;
    // echo and xargs take apt-get as an argument, not as a command. Assignments, "sudo -E", "env
    // A=1", "if"/"then" and "!" are stepped over. A leading "(" is dropped but the closing ")"
    // stays in the last word.
    const std::pair<std::string_view, std::vector<Words>> cases[] = {
        {"echo apt-get install x", {}},
        {"echo apt-get install x && apt-get install -y y", {{"install", "-y", "y"}}},
        {"xargs apt-get install < list", {}},
        {"DEBIAN_FRONTEND=noninteractive sudo -E env A=1 apt install x", {{"install", "x"}}},
        {"if true; then apt-get install x; fi", {{"install", "x"}}},
        {"(apt-get install x)", {{"install", "x)"}}},
        {"! apt install x", {{"install", "x"}}},
        // Here-document lines start commands, unless the line before ends in an escape.
        {"echo hi\napt-get install x", {{"install", "x"}}},
        {"echo \\\napt-get install x", {}},
        // The first apt word at a command position of a piece, not its first apt word.
        {"echo apt\napt-get -y install x", {{"-y", "install", "x"}}},
    };
    for (const auto& [script, expected] : cases) {
        std::vector<Words> found;
        for (const AptInstallInvocation& invocation : apt_install_invocations(script))
            found.push_back(invocation.words);
        EXPECT_EQ(found, expected) << script;
    }
}

}  // namespace
}  // namespace kilnar
