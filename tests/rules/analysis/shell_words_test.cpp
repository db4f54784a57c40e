/*
 * Tests quoted_word_ranges by turning each returned byte range back into its text. The
 * expectations then read as the words a shell splits on, with the quotes kept inside each word.
 */
#include "rules/analysis/shell_words.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kilnar {
namespace {

using ::testing::ElementsAre;

// Each range is half-open, so its length is end minus start. In "bash -c", the word "-c" spans
// start 5 to end 7.
std::vector<std::string> quoted_words(std::string_view text) {
    std::vector<std::string> words;
    for (const ByteRange& range : quoted_word_ranges(text)) {
        words.emplace_back(text.substr(range.start, range.end - range.start));
    }
    return words;
}

TEST(QuotedWordRanges, KeepsQuotedStretchesInOneWord) {
    EXPECT_THAT(quoted_words("bash -c 'source x && y' && [[ -f z ]]"),
                ElementsAre("bash", "-c", "'source x && y'", "&&", "[[", "-f", "z", "]]"));
    // A quote joins text across spaces in the middle of a word, so a"b c"d is one word. Outside
    // quotes, tab and newline split words as a space does.
    EXPECT_THAT(quoted_words("a\"b c\"d\t'e f'\ng"), ElementsAre("a\"b c\"d", "'e f'", "g"));
    EXPECT_THAT(quoted_words("\"a \\\" b\" c"), ElementsAre("\"a \\\" b\"", "c"));
    EXPECT_THAT(quoted_words("'a \\' b"), ElementsAre("'a \\'", "b"));  // backslash literal in '...'
    // An unclosed quote does not fail. Its stretch runs to the end of the text, and a trailing
    // backslash stays in the word.
    EXPECT_THAT(quoted_words("x 'open stretch"), ElementsAre("x", "'open stretch"));
    EXPECT_THAT(quoted_words("x \"a\\"), ElementsAre("x", "\"a\\"));
    EXPECT_THAT(quoted_words(" \u00A0 "), ElementsAre("\u00A0"));  // only ASCII white space separates
    EXPECT_THAT(quoted_words(""), ElementsAre());
}

}  // namespace
}  // namespace kilnar
