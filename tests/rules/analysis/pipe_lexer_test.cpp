// The pipe lexer's text operations, and the lexer against a from-scratch
// reference on generated scripts.
#include "rules/analysis/pipe_lexer.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/random_text.hpp"
#include "rules/analysis/shell_text.hpp"
#include "support/unicode.hpp"

namespace kilnar {
namespace {

TEST(PipeLexer, SubstitutionCommandWord) {
    EXPECT_EQ(substitution_command_word("A=$(uname -m) && curl x "), "uname");
    EXPECT_EQ(substitution_command_word("x $(FOO=1 dpkg --print-architecture "), "dpkg");
    EXPECT_EQ(substitution_command_word("$(a=1 b=2"), std::nullopt);
    EXPECT_EQ(substitution_command_word("no substitution "), std::nullopt);
    EXPECT_EQ(substitution_command_word("$(echo a; ls "), "echo");
}

TEST(PipeLexer, PipeInOpenSubstitution) {
    const std::string text = "V=\"$(curl -s u | jq)\" | x";
    EXPECT_TRUE(pipe_in_open_substitution(text, text.find('|')));
    EXPECT_FALSE(pipe_in_open_substitution(text, text.rfind('|')));  // ")" closed it
    const std::string quoted = "V=\"$(printf '%s|' a)\"";
    EXPECT_FALSE(pipe_in_open_substitution(quoted, quoted.find('|')));
    EXPECT_FALSE(pipe_in_open_substitution("a | b", 2));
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
                if (c == '\'') quote_ = 0; else pending_ += c;
                ++i;
            } else if (quote_ == '"') {
                if (c == '"') {
                    quote_ = 0;
                    ++i;
                } else if (c == '\\') {
                    if (i + 1 < text_.size()) pending_ += text_[i + 1];
                    i += 2;
                } else if (c == '|' && pipe_in_open_substitution(text_, i)) {
                    if (i + 1 < text_.size() && text_[i + 1] == '|') {
                        pending_ += "||";
                        i += 2;
                    } else if (pipefail_ || into_checker(i) || low_value_substitution(i) || in_low_value_pipeline(text_, i)) {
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
                if (i + 1 < text_.size()) pending_ += text_[i + 1]; else end_word();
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
        if (!pipe_in_open_substitution(text_, p)) return false;
        const auto word = substitution_command_word(text_.substr(0, p));
        return word && low_value(*word);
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
        if (single && (scan.quote == 0 || (scan.quote == '"' && pipe_in_open_substitution(text, pos)))) {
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
             {"cat \\|| tr", true},          // the backslash takes the first byte of the pair
             {"\xC3|| cat", true},           // a byte outside ASCII before the pair
             {"a || b; c | d", true},
         }) {
        EXPECT_EQ(may_hold_single_pipe(c.script), c.may_hold) << "[" << c.script << "]";
        if (!c.may_hold) EXPECT_FALSE(first_unguarded_pipe(c.script, false)) << "[" << c.script << "]";
    }
    EXPECT_EQ(first_unguarded_pipe("cat \\|| tr", false), 6u);
}

TEST(PipeLexer, UnquotedPipePositionsAgreeWithAByteByByteScan) {
    const std::vector<std::string> pieces = {"a", " ", "|", "||", "|&", "'", "\"", "\\", "\\|", "$(", ")",
                                             "\n", "\u00e9", ";"};
    std::mt19937 random(5);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 30);
        ASSERT_EQ(unquoted_pipe_positions(text), reference_unquoted_pipe_positions(text)) << "[" << text << "]";
    }
}

TEST(PipeLexer, AgreesWithAFromScratchReferenceOnGeneratedScripts) {
    const std::vector<std::string> pieces = {
        "a", "b", "cat", "echo", "yes", "set", "-o", "+o", "pipefail", "-eo", "-x", "|", "|", "|", "||", "|&",
        "&&", "&", ";", ";;", " ", " ", " ", "\n", "\t", "'", "\"", "\\", "$(", ")", ")", "(", "{", "}", "case ",
        " in ", "esac", "#", "uname", "sha256sum", ":", "find", "head", "A=1", "=x", "tee", "\u00A0", "é", "!",
        "if", "then", "pip freeze", "grep", "ls -v", "tail",
        // Words are taken in runs: a "#" inside a word, other white space.
        "x#y", "\u3000", "\v",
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
