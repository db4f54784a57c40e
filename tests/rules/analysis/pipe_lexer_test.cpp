// The pipe lexer's text operations, and the lexer against a from-scratch
// reference on generated scripts.
#include "rules/analysis/pipe_lexer.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/random_text.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "support/unicode.hpp"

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

// The innermost substitution open at `p` (see open_substitution_at), from
// scratch: every byte before it stepped over, one at a time.
std::optional<std::size_t> reference_open_substitution(std::string_view text, std::size_t p) {
    struct Frame {
        std::optional<std::size_t> substitution;
        QuoteScan scan;
    };
    std::vector<Frame> frames(1);
    for (std::size_t i = 0; i < p; ++i) {
        Frame& top = frames.back();
        const char c = text[i];
        if (c == '$' && !top.scan.escaped && top.scan.quote != '\'' && i + 1 < p && text[i + 1] == '(') {
            frames.push_back({i, {}});
            ++i;
        } else if (top.scan.outside_quotes() && c == '(') {
            frames.push_back({top.substitution, {}});
        } else if (top.scan.outside_quotes() && c == ')') {
            if (frames.size() > 1) frames.pop_back();
        } else {
            top.scan.step(c);
        }
    }
    return frames.back().scan.quote == 0 ? frames.back().substitution : std::nullopt;
}

// The lexer answers every "last ... before the pipe" question with trackers
// that only move forward; this reference recomputes each one from scratch.
class ReferenceLexer {
public:
    ReferenceLexer(std::string_view text, bool pipefail) : text_(text), pipefail_(pipefail) {}

    std::optional<std::size_t> run() {
        std::size_t i = 0;
        while (i < text_.size()) {
            const char c = text_[i];
            if (quote_ == '\'') {
                if (c == '\'') quote_ = 0;
                else pending_ += c;
                ++i;
            } else if (quote_ == '"') {
                if (c == '"') {
                    quote_ = 0;
                    ++i;
                } else if (c == '\\') {
                    if (i + 1 < text_.size()) pending_ += text_[i + 1];
                    i += 2;
                } else if (c == '|' && reference_open_substitution(text_, i)) {
                    if (i + 1 < text_.size() && text_[i + 1] == '|') {
                        pending_ += "||";
                        i += 2;
                    } else if (pipefail_ || into_checker(i) || low_value_substitution(i) ||
                               in_low_value_pipeline(text_, i)) {
                        ++i;
                    } else {
                        return i;
                    }
                } else {
                    pending_ += c;
                    ++i;
                }
            } else if (c == '"' || c == '\'') {
                quote_ = c;
                ++i;
            } else if (c == '\\') {
                if (i + 1 < text_.size()) pending_ += text_[i + 1];
                else end_word();
                i += 2;
            } else if (const std::size_t space = white_space_length_at(text_, i); space > 0) {
                end_word();
                i += space;
            } else if (c == '#' && pending_.empty()) {
                return std::nullopt;
            } else if (c == '&' || c == ';') {
                finish();
                i += (c == '&' && i + 1 < text_.size() && text_[i + 1] == '&') ? 2 : 1;
            } else if (c == '|') {
                if (i + 1 < text_.size() && text_[i + 1] == '|') {
                    finish();
                    i += 2;
                    continue;
                }
                if (case_separator(i)) {
                    pending_.clear();
                    words_.clear();
                    ++i;
                    continue;
                }
                end_word();
                if (!(pipefail_ || first_command_is_low_value() || into_checker(i) || low_value_substitution(i) ||
                      in_low_value_pipeline(text_, i) || echo_group(i))) {
                    return i;
                }
                words_.clear();
                ++i;
            } else {
                pending_ += c;
                ++i;
            }
        }
        return std::nullopt;
    }

private:
    static bool low_value(std::string_view w) {
        return w == "yes" || w == "echo" || w == "dpkg" || w == "uname" || w == "readlink";
    }
    void end_word() {
        if (!pending_.empty()) words_.push_back(pending_);
        pending_.clear();
    }
    void finish() {
        end_word();
        if (words_.size() >= 2 && words_[0] == "set") {
            for (std::size_t k = 1; k < words_.size(); ++k) {
                const std::string& w = words_[k];
                const bool next = k + 1 < words_.size();
                if ((w == "-o" || w == "+o") && next) {
                    if (words_[k + 1] == "pipefail") {
                        pipefail_ = w == "-o";
                        break;
                    }
                    ++k;
                } else if (w.size() > 1 && w[0] == '-' && w.find('o', 1) != std::string::npos) {
                    if (next && words_[k + 1] == "pipefail") {
                        pipefail_ = true;
                        break;
                    }
                    ++k;
                }
            }
        }
        words_.clear();
    }
    bool case_separator(std::size_t p) const {
        const std::string_view before = text_.substr(0, p);
        const std::size_t case_word = before.rfind("case ");
        if (case_word == std::string_view::npos) return false;
        const std::size_t esac = before.rfind("esac");
        if (esac != std::string_view::npos && case_word < esac) return false;
        std::size_t item = 0;
        if (before.rfind(";;") != std::string_view::npos) {
            item = before.rfind(";;") + 2;
        } else if (before.rfind(" in ") != std::string_view::npos) {
            item = before.rfind(" in ") + 4;
        } else if (before.rfind('\n') != std::string_view::npos) {
            item = before.rfind('\n') + 1;
        }
        if (before.substr(item).find(')') != std::string_view::npos) return false;
        const std::string_view after = text_.substr(p + 1);
        return after.substr(0, after.find_first_of("\n;")).find(')') != std::string_view::npos;
    }
    bool first_command_is_low_value() const {
        for (const std::string& w : words_) {
            if ((w.find('=') != std::string::npos && w[0] != '=') || w == "!" || w == "{" || w == "}" || w == "if" ||
                w == "do" || w == "then" || w == "elif" || w == "while" || w == "until") {
                continue;
            }
            return low_value(w);
        }
        return false;
    }
    bool into_checker(std::size_t p) const {
        const std::string_view word = word_after_pipe(text_, p);
        return word == "sha256sum" || word == "shasum" || word == ":";
    }
    bool low_value_substitution(std::size_t p) const {
        const std::optional<std::size_t> dollar = reference_open_substitution(text_, p);
        if (!dollar) return false;
        const std::string_view inside = text_.substr(*dollar + 2, p - *dollar - 2);
        for (const std::string_view word : split_white_space(inside.substr(0, inside.find_first_of("&;|")))) {
            if (word.find('=') == std::string_view::npos) return low_value(word);
        }
        return false;
    }
    bool echo_group(std::size_t p) const {
        if (words_.empty() || words_.back() != "}") return false;
        const std::string_view before = text_.substr(0, p);
        const std::size_t brace = before.rfind('{');
        if (brace == std::string_view::npos) return false;
        std::string_view rest = before.substr(brace + 1);
        while (true) {
            const std::size_t semicolon = rest.find(';');
            const std::string_view piece = trim_white_space(rest.substr(0, semicolon));
            if (!(piece.empty() || piece == "}" || piece == "echo" || piece.starts_with("echo "))) return false;
            if (semicolon == std::string_view::npos) return true;
            rest = rest.substr(semicolon + 1);
        }
    }

    std::string_view text_;
    bool pipefail_;
    char quote_ = 0;
    std::string pending_;
    std::vector<std::string> words_;
};

// Every byte stepped over: the scanner skips the bytes that cannot change its
// state or be a pipe, and must find the same pipes.
std::vector<std::size_t> reference_unquoted_pipe_positions(std::string_view text) {
    std::vector<std::size_t> pipes;
    QuoteScan scan;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        const bool single = c == '|' && !scan.escaped && (pos == 0 || text[pos - 1] != '|') &&
                            (pos + 1 == text.size() || text[pos + 1] != '|');
        if (single && (scan.quote == 0 || (scan.quote == '"' && reference_open_substitution(text, pos)))) {
            pipes.push_back(pos);
        }
        scan.step(c);
    }
    return pipes;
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

TEST(PipeLexer, UnquotedPipePositionsAgreeWithAByteByByteScan) {
    const std::vector<std::string> pieces = {"a",   " ",  "|", "||", "|&", "'",      "\"", "\\",
                                             "\\|", "$(", ")", "(",  "\n", "\u00e9", ";"};
    std::mt19937 random(5);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 30);
        ASSERT_EQ(unquoted_pipe_positions(text), reference_unquoted_pipe_positions(text)) << "[" << text << "]";
    }
}

TEST(PipeLexer, AgreesWithAFromScratchReferenceOnGeneratedScripts) {
    const std::vector<std::string> pieces = {
        "a",
        "b",
        "cat",
        "echo",
        "yes",
        "set",
        "-o",
        "+o",
        "pipefail",
        "-eo",
        "-x",
        "|",
        "|",
        "|",
        "||",
        "|&",
        "&&",
        "&",
        ";",
        ";;",
        " ",
        " ",
        " ",
        "\n",
        "\t",
        "'",
        "\"",
        "\\",
        "$(",
        ")",
        ")",
        "(",
        "{",
        "}",
        "case ",
        " in ",
        "esac",
        "#",
        "uname",
        "sha256sum",
        ":",
        "find",
        "head",
        "A=1",
        "=x",
        "tee",
        "\u00A0",
        "é",
        "!",
        "if",
        "then",
        "pip freeze",
        "grep",
        "ls -v",
        "tail",
        // Words are taken in runs: a "#" inside a word, other white space.
        "x#y",
        "\u3000",
        "\v",
        // Nested substitutions and parentheses that close nothing.
        "$(uname ",
        "$(echo ",
        "$((",
        "))",
        "\\)",
        "\\$(",
        "')'",
    };
    std::mt19937 random(7);
    int found = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 1, 24);
        for (const bool pipefail : {false, true}) {
            const auto expected = ReferenceLexer(text, pipefail).run();
            ASSERT_EQ(first_unguarded_pipe(text, pipefail), expected) << "[" << text << "] pipefail " << pipefail;
            if (expected) ++found;
        }
    }
    EXPECT_GT(found, 1000);
}

}  // namespace
}  // namespace kilnar
