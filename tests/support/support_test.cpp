#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "common/random_text.hpp"
#include "support/error.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

TEST(Utf8, DecodesAndRejectsInvalidSequences) {
    EXPECT_TRUE(is_valid_utf8("plain é € 𝄞"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));              // truncated
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    const std::string text = "aé€";
    EXPECT_EQ(decode_utf8(text, 1).code_point, U'é');
    EXPECT_EQ(decode_utf8(text, 1).length, 2u);
    EXPECT_FALSE(is_char_boundary(text, 2));
    EXPECT_EQ(floor_char_boundary(text, 2), 1u);
    EXPECT_EQ(utf8_prev_boundary(text, text.size()), 3u);
}

TEST(Utf8, ByteColumnsBecomeUtf16Columns) {
    struct Case {
        std::string_view line;
        std::uint64_t byte_column;
        std::uint64_t utf16_column;
    };
    const Case cases[] = {
        {"RUN apt-get install", 5, 5},         // ASCII: unchanged
        {"RUN apt-get install", 20, 20},       // just past the end
        {"\tRUN x", 2, 2},                     // a tab is one unit, never expanded
        {"# caf\u00e9 x", 8, 7},               // two bytes, one unit
        {"# \u20ac\u20ac x", 9, 5},            // three bytes, one unit each
        {"# \U0001F600 x", 7, 5},              // four bytes, a surrogate pair
        {"\u00e9\u20ac\U0001F600\tx", 11, 6},  // all of them before a tab
        {"\u00e9x", 2, 1},                     // inside a character: from its start
        {"\u00e9", 6, 5},                      // past the end: a unit per byte beyond
        {"a\xff"
         "b",
         3, 3},             // an invalid byte counts one
        {"\u00e9x", 0, 0},  // not set
    };
    for (const Case& c : cases) EXPECT_EQ(utf16_column(c.line, c.byte_column), c.utf16_column) << c.line;
}

TEST(Unicode, WhiteSpaceTrimAndSplit) {
    EXPECT_TRUE(is_white_space(U'\u0085'));
    EXPECT_TRUE(is_white_space(U'\u3000'));
    EXPECT_FALSE(is_white_space(U'\u200B'));  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space("\u00A0 a b\u2003\n"), "a b");
    const auto pieces = split_white_space("  a\u2028b\t\tc ");
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], "a");
    EXPECT_EQ(pieces[1], "b");
    EXPECT_EQ(pieces[2], "c");
    EXPECT_TRUE(split_white_space(" \t ").empty());
}

// Words are found sixteen bytes at a time; this reference decodes every
// character. Pieces long enough to fill whole blocks, with white space and
// other characters above ASCII at every place in a block.
TEST(Unicode, SplitWhiteSpaceMatchesACharacterByCharacterSplit) {
    const auto reference = [](std::string_view text) {
        std::vector<std::string_view> words;
        std::size_t start = std::string_view::npos;
        for (std::size_t p = 0; p < text.size();) {
            const DecodedChar decoded = decode_utf8(text, p);
            const bool space = is_white_space(decoded.code_point);
            if (space && start != std::string_view::npos) {
                words.push_back(text.substr(start, p - start));
                start = std::string_view::npos;
            } else if (!space && start == std::string_view::npos) {
                start = p;
            }
            p += decoded.length;
        }
        if (start != std::string_view::npos) words.push_back(text.substr(start));
        return words;
    };
    const std::vector<std::string> pieces = {"a",       "bcdefghijklmnopq",
                                             " ",       "\t",
                                             "\n",      "\r",
                                             "\v",      "\f",
                                             "\x1f",    "\x7f",
                                             " ",       "",
                                             "　",      " ",
                                             "​",     "é",
                                             "😀",       "\xc3",
                                             "\xe3\x80"};
    std::mt19937 random(23);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 24);
        ASSERT_EQ(split_white_space(text), reference(text)) << "text '" << text << "'";
    }
}

// Only the stretches around the needle are cut into words; the reference
// cuts the whole text.
TEST(Unicode, AnyWordHoldingAgreesWithAWholeSplit) {
    const std::vector<std::string> pieces = {"-",  "q",      "-q",     "--",     "x",    " ",   "\t",
                                             "\v", "\u00A0", "\u3000", "\u00E9", "\xc3", "-nv", "v"};
    const auto single_dash_with_q = [](std::string_view word) {
        return word.size() > 1 && word[0] == '-' && word[1] != '-' && word.find('q') != std::string_view::npos;
    };
    const auto is_nv = [](std::string_view word) { return word == "-nv"; };
    std::mt19937 random(29);
    int found = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 16);
        const std::vector<std::string_view> words = split_white_space(text);
        const bool q = std::any_of(words.begin(), words.end(), single_dash_with_q);
        const bool nv = std::any_of(words.begin(), words.end(), is_nv);
        ASSERT_EQ(any_word_holding(text, "q", single_dash_with_q), q) << "[" << text << "]";
        ASSERT_EQ(any_word_holding(text, "-nv", is_nv), nv) << "[" << text << "]";
        found += q ? 1 : 0;
    }
    EXPECT_GT(found, 1000);
}

TEST(Unicode, LowerCasingIsFullAndContextual) {
    EXPECT_EQ(to_lower_unicode("ABC"), "abc");
    EXPECT_EQ(to_lower_unicode("ÄÖÜ"), "äöü");
    EXPECT_EQ(to_lower_unicode("İ"), "i\u0307");  // one character becomes two
    EXPECT_EQ(to_lower_unicode("ΟΔΟΣ"), "οδος");  // final sigma
    EXPECT_EQ(ascii_lower("ÄBC"), "Äbc");
}

TEST(Unicode, UpperCasingIsFull) {
    EXPECT_EQ(to_upper_unicode("from"), "FROM");
    EXPECT_EQ(to_upper_unicode("straße"), "STRASSE");
    EXPECT_EQ(to_upper_unicode("onbu\u0131ld"), "ONBUILD");  // dotless i
}

TEST(Text, QuotedForm) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", "\"abc\""},
        {"a\tb\r\n", "\"a\\tb\\r\\n\""},
        {"q\"'\\", "\"q\\\"'\\\\\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {"\x1b[31m", "\"\\u{1b}[31m\""},
        {"e\u0301", "\"e\\u{301}\""},  // combining mark
        {"\u00A0", "\"\\u{a0}\""},     // Zs other than space
        {"é ü", "\"é ü\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoted_form(c.input), c.expected) << c.input;
}

TEST(Text, AsciiCaseInsensitiveSearch) {
    EXPECT_TRUE(ascii_iequals("Run", "RUN"));
    EXPECT_FALSE(ascii_iequals("é", "É"));
    EXPECT_EQ(ascii_ifind("xxCuRl -s", "curl"), 2u);
    EXPECT_TRUE(ascii_istarts_with("FROM x", "from"));
    EXPECT_EQ(split("a,,b", ',').size(), 3u);
}

// The fast searches against the obvious byte-by-byte one, over texts of a
// small alphabet so that partial matches and both cases are frequent. It
// screens sixty-four starts at a time and ends on blocks of sixteen, the
// last reaching back, so texts run past twice that width, and the alphabet
// has bytes one bit away from letters ('@' and '`', '[' and '{').
TEST(Text, AsciiCaseInsensitiveSearchMatchesTheSlowSearch) {
    const auto slow = [](std::string_view text, std::string_view needle, std::size_t from) {
        for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
            if (ascii_iequals(text.substr(i, needle.size()), needle)) return i;
        }
        return needle.empty() && from <= text.size() ? from : std::string_view::npos;
    };
    std::mt19937 random(19);
    constexpr std::string_view kAlphabet = "aAbB-1\xc3@`[{\xe1";
    const auto make = [&](std::size_t length) {
        std::string out;
        for (std::size_t i = 0; i < length; ++i) out += kAlphabet[random() % kAlphabet.size()];
        return out;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = make(random() % 160);
        const std::string needle = make(random() % 5);
        const std::size_t from = random() % 162;
        ASSERT_EQ(ascii_ifind(text, needle, from), slow(text, needle, from))
            << "text '" << text << "' needle '" << needle << "' from " << from;
        // The exact search screens the same way and must agree with find.
        ASSERT_EQ(find_screened(text, needle, from), std::string_view(text).find(needle, from))
            << "text '" << text << "' needle '" << needle << "' from " << from;
    }
}

TEST(Text, TrimQuotesRemovesEveryOuterQuote) {
    EXPECT_EQ(trim_quotes("\"'a b'\""), "a b");
    EXPECT_EQ(trim_quotes("'a\"b"), "a\"b");  // inner quotes stay, unbalanced outer ones go
    EXPECT_EQ(trim_quotes("\"\"'"), "");
    EXPECT_EQ(trim_quotes(" 'a' "), " 'a' ");  // white space is the caller's business
    EXPECT_EQ(trim_quotes(""), "");
}

TEST(Error, ReportFormats) {
    EXPECT_EQ(format_error_report(Error("boom")), "Error: boom\n");
    const Error one = Error("inner").context("outer");
    EXPECT_EQ(format_error_report(one), "Error: outer\n\nCaused by:\n    inner\n");
    const Error two = Error("root").context("middle").context("top");
    EXPECT_EQ(format_error_report(two), "Error: top\n\nCaused by:\n    0: middle\n    1: root\n");
    EXPECT_EQ(two.chain_text(), "top: middle: root");
    Result<int> failed = Error("x");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(std::move(failed).context("y").error().causes().front(), "x");
}

TEST(Regex, AnchorsAlternationUnicodeClassesAndFlags) {
    // Without (?m), $ only matches at the very end, not before a final newline.
    EXPECT_FALSE(Regex("a$").is_match("a\n"));
    // With (?m), ^ also matches after a trailing newline.
    EXPECT_EQ(Regex("(?m)^").find_all("a\n").size(), 2u);
    // Leftmost-first alternation.
    EXPECT_EQ(Regex("a|ab").find("ab")->text, "a");
    // Unicode-aware classes.
    EXPECT_TRUE(Regex("^\\s$").is_match("\u3000"));
    EXPECT_TRUE(Regex("^\\w+$").is_match("héllo"));
    EXPECT_TRUE(Regex("\\bwörd\\b").is_match("ein wörd."));
    EXPECT_TRUE(Regex("(?i)CURL").is_match("curl"));
    EXPECT_FALSE(Regex("a.b").is_match("a\nb"));
    EXPECT_TRUE(Regex("(?s)a.b").is_match("a\nb"));
}

// The caseless prefilter relies on these two being the only characters
// outside ASCII that match an ASCII letter under (?i).
TEST(Regex, WhiteSpaceClassesFollowUnicodeWhiteSpace) {
    const std::string next_line = "\u0085";
    EXPECT_TRUE(Regex("^\\s$").is_match(next_line));
    EXPECT_FALSE(Regex("^\\S$").is_match(next_line));
    EXPECT_TRUE(Regex("^[\\s]$").is_match(next_line));
    EXPECT_FALSE(Regex("^[^\\s\"']$").is_match(next_line));
    EXPECT_TRUE(Regex("^[^\\s\"']+$").is_match("ab"));
    EXPECT_FALSE(Regex("^\\s$").is_match("\u200B"));  // zero width space is no white space
    // An escaped backslash, a literal "]" first in a class and a POSIX class
    // keep their meaning.
    EXPECT_TRUE(Regex("^\\\\s$").is_match("\\s"));
    EXPECT_TRUE(Regex("^[]\\s]+$").is_match("]" + next_line));
    EXPECT_TRUE(Regex("^[[:alpha:]\\s]+$").is_match("a" + next_line));
    EXPECT_TRUE(Regex("^x\\s+y$").is_match("x " + next_line + "y"));
    // Errors are reported against the pattern as written.
    const auto bad = UserPattern::compile("\\s(");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message().find("at offset 3"), std::string::npos) << bad.error().message();
}

TEST(Regex, OnlyKelvinSignAndLongSFoldToAsciiLetters) {
    const Regex letter("(?i)^[a-z]$");
    std::vector<char32_t> folding;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text;
        append_utf8(text, c);
        if (letter.is_match(text)) folding.push_back(c);
    }
    EXPECT_EQ(folding, (std::vector<char32_t>{0x017F, 0x212A}));
}

TEST(Regex, MayContainIgnoringCase) {
    EXPECT_TRUE(may_contain_ignoring_case("RUN CURL x", "curl"));
    EXPECT_FALSE(may_contain_ignoring_case("RUN wget x", "curl"));
    EXPECT_TRUE(may_contain_ignoring_case("\u017Fha256sum", "sha256sum"));
    EXPECT_TRUE(Regex("(?i)sha256sum").is_match("\u017Fha256sum"));
    EXPECT_TRUE(may_contain_ignoring_case("\u212Aeep", "keep"));
    EXPECT_FALSE(may_contain_ignoring_case("\u212Aeep", "curl"));
    EXPECT_TRUE(may_contain_ignoring_case("anything", ""));
    // Each sign is sought by one of its bytes: characters sharing the others
    // (a dash and a quote start like the Kelvin sign), a lone byte, and a
    // sign at either end.
    EXPECT_FALSE(may_contain_ignoring_case("a \u2014 \u201Cq\u201D \u00AA \u0141", "keeps"));
    EXPECT_FALSE(may_contain_ignoring_case(std::string("\xaa\x84\xaa\xc5", 4), "ks"));
    EXPECT_TRUE(may_contain_ignoring_case("\u2014\u212A", "k"));
    EXPECT_TRUE(may_contain_ignoring_case("\u0141\u017F", "s"));
    EXPECT_TRUE(may_contain_ignoring_case("\u212A \u2014", "k"));
}

TEST(Regex, BackslashSIsUnicodeWhiteSpace) {
    const Regex space(R"(\s)");
    const Regex not_space(R"(\S)");
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text;
        append_utf8(text, c);
        ASSERT_EQ(is_white_space(c), space.is_match(text)) << static_cast<std::uint32_t>(c);
        ASSERT_NE(is_white_space(c), not_space.is_match(text)) << static_cast<std::uint32_t>(c);
    }
}

TEST(Regex, CapturesNamedGroupsAndIteration) {
    const Regex re("(?P<key>\\w+)=(?P<value>\\w*)");
    const auto captures = re.captures("x a=1 b=");
    ASSERT_TRUE(captures);
    EXPECT_EQ(captures->name("key")->text, "a");
    EXPECT_EQ(captures->name("value")->start, 4u);
    const auto all = re.captures_all("a=1 b= c=3");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].name("value")->text, "");
    const Regex optional_group("a(b)?");
    EXPECT_FALSE(optional_group.captures("a")->get(1).has_value());
    // Empty matches: one per position, none right after a non-empty match.
    const auto stars = Regex("a*").find_all("baa");
    ASSERT_EQ(stars.size(), 2u);
    EXPECT_EQ(stars[0].start, 0u);
    EXPECT_EQ(stars[1].text, "aa");
    // Iteration steps over whole characters.
    EXPECT_EQ(Regex("").find_all("é").size(), 2u);
}

TEST(Regex, GroupNumbersByName) {
    const Regex re("(?P<a>x)|(y)(?P<b>z)");
    EXPECT_EQ(re.group_number("a"), 1u);
    EXPECT_EQ(re.group_number("b"), 3u);
    EXPECT_EQ(re.group_number("c"), std::nullopt);
}

TEST(Regex, EscapeAndErrors) {
    const std::string literal = "a.b*c(d)[e]{f}^$|?+\\#&-~";
    EXPECT_TRUE(Regex("^" + regex_escape(literal) + "$").is_match(literal));
    EXPECT_FALSE(Regex(regex_escape("a.b")).is_match("axb"));
    auto bad = UserPattern::compile("(unclosed");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().message().find("missing closing parenthesis"), std::string::npos);
    // A built-in pattern compiles on first need: each use of a bad one
    // throws, and so does compiling the patterns made so far while it lives.
    {
        const Regex unclosed("(unclosed");
        EXPECT_THROW(unclosed.is_match("x"), InternalError);
        EXPECT_THROW(unclosed.group_count(), InternalError);
        EXPECT_THROW(compile_built_in_patterns(), InternalError);
    }
    EXPECT_NO_THROW(compile_built_in_patterns());
}

TEST(Regex, LimitHitIsAnErrorNotNoMatch) {
    const Regex catastrophic("^(a+)+$");
    const std::string text = std::string(40, 'a') + "b";
    EXPECT_THROW(catastrophic.is_match(text), InternalError);
}

// A user's pattern never fails a search: a limit hit is no match, noted in
// the innermost log of the searching thread, once per pattern.
TEST(UserPattern, LimitHitIsNoMatchAndLogged) {
    const auto catastrophic = UserPattern::compile("^(a+)+$");
    const auto plain = UserPattern::compile("b$");
    ASSERT_TRUE(catastrophic.ok() && plain.ok());
    const std::string text = std::string(40, 'a') + "b";
    EXPECT_FALSE(catastrophic->is_match(text));  // no log: nothing to note
    UserPatternLimitLog outer;
    {
        UserPatternLimitLog inner;
        EXPECT_FALSE(catastrophic->is_match(text));
        EXPECT_FALSE(catastrophic->is_match(text + "b"));
        EXPECT_TRUE(catastrophic->is_match("aaa"));
        EXPECT_TRUE(plain->is_match(text));
        std::jthread([&] { EXPECT_FALSE(catastrophic->is_match(text)); }).join();  // another thread's hit
        EXPECT_EQ(inner.patterns(), std::vector<std::string>{"^(a+)+$"});
    }
    EXPECT_TRUE(outer.patterns().empty());
    EXPECT_FALSE(catastrophic->is_match(text));
    EXPECT_EQ(outer.patterns(), std::vector<std::string>{"^(a+)+$"});
}

TEST(Regex, InterpretedMatchesLikeCompiled) {
    for (const char* pattern : {R"((?im)(?:^|[;&|]\s*)(?:sh|bash)\s+["']?/tmp/\x{e9}\.sh["']?(?:\s|$))", R"(\bé\w*)"}) {
        const Regex compiled(pattern);
        const Regex interpreted = Regex::interpreted(pattern);
        for (const char* text : {"RUN x && sh /tmp/é.sh", "a\n  BASH '/tmp/é.sh'\n", "x é éa bé", "sh /tmp/é.shx"}) {
            EXPECT_EQ(compiled.find_all(text).size(), interpreted.find_all(text).size()) << pattern << " on " << text;
            EXPECT_EQ(compiled.find(text).has_value() ? compiled.find(text)->start : 99,
                      interpreted.find(text).has_value() ? interpreted.find(text)->start : 99);
        }
    }
    // The limits hold without the JIT too.
    EXPECT_THROW(Regex::interpreted("^(a+)+$").is_match(std::string(40, 'a') + "b"), InternalError);
}

// A built-in pattern is made ready for searching on its first search: many
// threads searching a fresh pattern (and a copy of it) at once all get the
// answer, and the limit still holds for each.
TEST(Regex, FirstSearchesOnManyThreadsAgree) {
    const Regex pattern(R"((?i)\bcurl\b.*\|\s*(?:ba)?sh\b)");
    const Regex copy = pattern;
    const Regex catastrophic("^(a+)+$");
    std::atomic<int> agreed{0};
    std::atomic<int> limited{0};
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                const Regex& mine = i % 2 == 0 ? pattern : copy;
                if (mine.is_match("RUN CURL -fsSL https://x | bash") && !mine.is_match("RUN curl -o x https://x")) {
                    ++agreed;
                }
                try {
                    catastrophic.is_match(std::string(40, 'a') + "b");
                } catch (const InternalError&) {
                    ++limited;
                }
            });
        }
    }
    EXPECT_EQ(agreed, 8);
    EXPECT_EQ(limited, 8);
}

}  // namespace
}  // namespace kilnar
