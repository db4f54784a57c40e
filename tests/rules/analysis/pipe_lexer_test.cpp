// The pipe lexer's text operations and its screen.
#include "rules/analysis/pipe_lexer.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

TEST(PipeLexer, SubstitutionCommandWord) {
    EXPECT_EQ(substitution_command_word("A=$(uname -m) && curl x ", 2), "uname");
    EXPECT_EQ(substitution_command_word("x $(FOO=1 dpkg --print-architecture ", 2), "dpkg");
    EXPECT_EQ(substitution_command_word("$(a=1 b=2", 0), std::nullopt);
    EXPECT_EQ(substitution_command_word("$(echo a; ls ", 0), "echo");
}

// The substitution that counts is the innermost one still open at the pipe,
// read as the shell nests parentheses.
TEST(PipeLexer, OpenSubstitutionAt) {
    struct Case {
        std::string text;                           // the pipe is its first "|"
        std::optional<std::string_view> opened_by;  // the text from the "$(" found on, to its first blank
    };
    const Case cases[] = {
        {"V=\"$(curl -s u | jq)\"", "$(curl"},
        {"V=\"$(curl -s u)\" | x", std::nullopt},  // closed before the pipe
        {"$(uname -m $(x) | tr a b)", "$(uname"},  // an inner one closed
        {"$(echo $(uname) | x)", "$(echo"},
        {"$(x $(uname | tr a b))", "$(uname"},    // the inner one is open
        {"$(x $((1 + 2)) | y)", "$(x"},           // arithmetic closes its own parentheses
        {"$(a (b) | c)", "$(a"},                  // a group inside
        {"$(a ( b | c ) )", "$(a"},               // a pipe inside a group inside
        {"$(echo \")\" | x)", "$(echo"},          // a quoted ")" closes nothing
        {"$(echo \\) | x)", "$(echo"},            // nor an escaped one
        {"echo '$(' | x", std::nullopt},          // no substitution in single quotes
        {"\"$(printf '%s|' a)\"", std::nullopt},  // the pipe is quoted inside it
        {"a | b", std::nullopt},
        {"a) $(b | c", "$(b"},  // a ")" with nothing open
    };
    for (const Case& c : cases) {
        const std::size_t pipe = c.text.find('|');
        const std::optional<std::size_t> dollar = open_substitution_at(c.text, pipe);
        const std::optional<std::string_view> opened_by =
            dollar ? std::optional<std::string_view>(std::string_view(c.text).substr(*dollar).substr(
                         0, std::string_view(c.text).substr(*dollar).find(' ')))
                   : std::nullopt;
        EXPECT_EQ(opened_by, c.opened_by) << c.text;
        EXPECT_EQ(pipe_in_open_substitution(c.text, pipe), c.opened_by.has_value()) << c.text;
    }
}

TEST(PipeLexer, UnquotedPipePositionsAndWords) {
    const std::string text = "a | b || c 'd | e' \"f | $(g | h)\" \\| i |& j";
    std::vector<std::size_t> expected = {text.find("| b"), text.find("| h"), text.find("|& j")};
    EXPECT_EQ(unquoted_pipe_positions(text), expected);
    EXPECT_EQ(find_pipe_followed_by(text, expected, "h)\""), text.find("| h"));
    EXPECT_EQ(find_pipe_followed_by(text, expected, "x"), std::nullopt);
    EXPECT_EQ(word_after_pipe("a | \\\n  tar xz", 2), "tar");
    EXPECT_EQ(trim_blanks_and_backslashes(" \\\n\t x y"), "x y");
}

TEST(PipeLexer, LowValuePipelinesCoverTheirPipe) {
    const std::string text = "find . -name x | head -1; curl x | sh";
    EXPECT_TRUE(in_low_value_pipeline(text, text.find('|')));
    EXPECT_FALSE(in_low_value_pipeline(text, text.rfind('|')));
    EXPECT_TRUE(in_low_value_pipeline("PIP3 FREEZE | GREP x", 12));
    const std::string tees = "echo a | tee x | tee y";
    EXPECT_TRUE(in_low_value_pipeline(tees, tees.rfind('|')));
}

TEST(PipeLexer, SinglePipeScreenPassesAllButPlainPairs) {
    struct Case {
        std::string_view script;
        bool may_hold;
    };
    for (const Case& c : std::vector<Case>{
             {"", false},
             {"a || b", false},
             {"a||b || c ||", false},
             {"'||'", false},
             {"a | b", true},
             {"a ||| b", true},
             {"a |||| b", true},
             {"|", true},
             {"cat \\|| tr", true},  // the backslash takes the first byte of the pair
             {"\xC3|| cat", true},   // a byte outside ASCII before the pair
             {"a || b; c | d", true},
         }) {
        EXPECT_EQ(may_hold_single_pipe(c.script), c.may_hold) << "[" << c.script << "]";
        if (!c.may_hold) {
            EXPECT_FALSE(first_unguarded_pipe(c.script, false)) << "[" << c.script << "]";
        }
    }
    EXPECT_EQ(first_unguarded_pipe("cat \\|| tr", false), 6u);
}

}  // namespace
}  // namespace kilnar
