#include "rules/analysis/pipe_lexer.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Pipelines whose failure hides nothing that matters. A pattern is searched
// only when the text holds every one of its needles (ignoring case); the
// needle that is least often in a script comes first, so a script without it
// is searched for that one only.
struct LowValuePattern {
    Regex regex;
    std::vector<std::string_view> needles;
};

const std::vector<LowValuePattern>& low_value_pipeline_patterns() {
    static const std::vector<LowValuePattern> patterns = [] {
        std::vector<LowValuePattern> list;
        const auto add = [&list](std::string_view pattern, std::vector<std::string_view> needles) {
            list.push_back({Regex(pattern), std::move(needles)});
        };
        add(R"re((?is)\bfind\b[^;&|\n]*\|\s*head\b[^;&|\n]*(?:\|\s*xargs\b[^;&|\n]*)?)re", {"head", "find"});
        add(R"re((?is)\b(?:pip|pip3|uv\s+pip)\s+freeze\s*\|\s*grep\b[^;&\n]*)re", {"freeze", "grep"});
        add(R"re((?is)\bif\s+apt\s+list\b[^;&|\n]*\|\s*grep\b[^;&\n]*)re", {"grep", "list", "apt"});
        add(R"re((?is)\b(?:if\s+)?cat\s+/etc/group\b[^;&|\n]*\|\s*grep\b[^;&\n]*)re", {"/etc/group", "grep"});
        add(R"re((?is)[`$]\(?\s*getent\s+group\b[^;&|\n]*\|\s*cut\b[^;&\n]*)re", {"getent", "cut"});
        add(R"re((?is)\becho\b[^;&|\n]*\|\s*debconf-set-selections\b[^;&\n]*)re", {"debconf-set-selections", "echo"});
        add(R"re((?is)\$\(\s*cat\b[^;&|\n]*\|\s*xargs\b[^;&\n]*\))re", {"xargs", "cat"});
        add(R"re((?is)\bls\s+-v\b[^;&|\n]*\|\s*tail\b[^;&\n]*)re", {"tail", "ls"});
        add(R"re((?is)\$\(\s*ls\b[^;&|\n]*\|\s*grep\b[^;&\n]*\))re", {"grep", "ls"});
        add(R"re((?is)\$\(\s*ls\b[^;&|\n]*\|\s*sed\b[^;&\n]*\))re", {"sed", "ls"});
        add(R"re((?is)\$\(\s*tar\b[^;&|\n]*\|\s*tail\b[^;&|\n]*\|\s*cut\b[^;&\n]*\))re", {"tail", "cut", "tar"});
        add(R"re((?is)\becho\s+[^;&\n]*\|\s*tee\b[^;&\n]*\|\s*tee\b[^;&\n]*)re", {"tee", "echo"});
        return list;
    }();
    return patterns;
}

// Whether one of `matches` (in text order, none overlapping) covers the pipe.
bool one_covers(const std::vector<RegexMatch>& matches, std::size_t pipe) {
    const auto after = std::upper_bound(matches.begin(), matches.end(), pipe,
                                        [](std::size_t p, const RegexMatch& m) { return p < m.start; });
    return after != matches.begin() && std::prev(after)->end > pipe;
}

// The matches of the low-value patterns in one text, each list found the
// first time a pipe needs it.
class LowValueMatches {
public:
    explicit LowValueMatches(std::string_view text) : text_(text), matches_(low_value_pipeline_patterns().size()) {}

    bool covers(std::size_t pipe) {
        for (std::size_t i = 0; i < matches_.size(); ++i) {
            if (one_covers(matches_of(i), pipe)) return true;
        }
        return false;
    }

private:
    const std::vector<RegexMatch>& matches_of(std::size_t index) {
        std::optional<std::vector<RegexMatch>>& matches = matches_[index];
        if (!matches) {
            const LowValuePattern& pattern = low_value_pipeline_patterns()[index];
            const bool possible = std::all_of(pattern.needles.begin(), pattern.needles.end(),
                                              [&](std::string_view n) { return holds(n); });
            matches = possible ? pattern.regex.find_all(text_) : std::vector<RegexMatch>{};
        }
        return *matches;
    }

    // Whether the text may hold the needle; several patterns share needles
    // ("grep", "ls", "echo"), each looked for once per text.
    bool holds(std::string_view needle) {
        for (const auto& [known, held] : needles_) {
            if (known == needle) return held;
        }
        const bool held = may_contain_ignoring_case(text_, needle);
        needles_.emplace_back(needle, held);
        return held;
    }

    std::string_view text_;
    std::vector<std::optional<std::vector<RegexMatch>>> matches_;
    std::vector<std::pair<std::string_view, bool>> needles_;
};

// LowValueMatches for pipes taken in ascending order, each answered from the
// stretch of text around it: a script holds many commands, and most pipes
// are far from the words of any pattern. No pattern matches a ";" or "&", so
// a match that covers a pipe lies between the last of them before the pipe
// and the first after it; no match of the text starts before that stretch
// and reaches into it, so its matches there are the ones a search from its
// start finds. Each stretch is searched once, for the pipes it holds.
// Fast path kept: the plain form matches the whole text for each pipe, quadratic in the pipes.
class LowValueStretches {
public:
    explicit LowValueStretches(std::string_view text) : text_(text), matches_(low_value_pipeline_patterns().size()) {}

    bool covers(std::size_t pipe) {
        if (!known_ || pipe >= end_) move_to(pipe);
        for (std::size_t i = 0; i < matches_.size(); ++i) {
            if (one_covers(matches_of(i), pipe)) return true;
        }
        return false;
    }

private:
    static bool separates(char c) { return c == ';' || c == '&'; }

    // The stretch around `pipe`: a byte after the last stretch's end (a
    // separator) starts the search back, so every byte is looked at once.
    void move_to(std::size_t pipe) {
        const std::size_t floor = known_ ? end_ : 0;
        start_ = floor;
        for (std::size_t i = pipe; i > floor; --i) {
            if (separates(text_[i - 1])) {
                start_ = i;
                break;
            }
        }
        end_ = std::min(text_.find_first_of(";&", pipe), text_.size());
        known_ = true;
        for (std::optional<std::vector<RegexMatch>>& matches : matches_) matches.reset();
        needles_.clear();
    }

    const std::vector<RegexMatch>& matches_of(std::size_t index) {
        std::optional<std::vector<RegexMatch>>& matches = matches_[index];
        if (!matches) {
            matches.emplace();
            const LowValuePattern& pattern = low_value_pipeline_patterns()[index];
            const bool possible = std::all_of(pattern.needles.begin(), pattern.needles.end(),
                                              [&](std::string_view n) { return holds(n); });
            // The text up to the stretch's end: the byte before its start
            // still decides a "\b" there. No pattern matches empty text.
            const std::string_view searched = text_.substr(0, end_);
            for (std::size_t from = start_; possible && from < end_;) {
                const std::optional<RegexMatch> match = pattern.regex.find(searched, from);
                if (!match || match->empty()) break;
                matches->push_back(*match);
                from = match->end;
            }
        }
        return *matches;
    }

    bool holds(std::string_view needle) {
        for (const auto& [known, held] : needles_) {
            if (known == needle) return held;
        }
        const bool held = may_contain_ignoring_case(text_.substr(start_, end_ - start_), needle);
        needles_.emplace_back(needle, held);
        return held;
    }

    std::string_view text_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool known_ = false;
    std::vector<std::optional<std::vector<RegexMatch>>> matches_;
    std::vector<std::pair<std::string_view, bool>> needles_;
};

// The last occurrence of a needle that ends at or before a position, for
// positions that never decrease.
class LastBefore {
public:
    LastBefore(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

    std::size_t at(std::size_t pos) {
        if (pos < needle_.size()) return last_;
        const std::size_t limit = pos - needle_.size();  // the last start that fits
        const std::string_view before = text_.substr(0, pos);
        while (next_start_ <= limit) {
            const std::size_t found = before.find(needle_, next_start_);
            if (found == npos) break;
            last_ = found;
            next_start_ = found + 1;
        }
        next_start_ = std::max(next_start_, limit + 1);
        return last_;
    }

private:
    std::string_view text_;
    std::string_view needle_;
    std::size_t next_start_ = 0;
    std::size_t last_ = npos;
};

// The first of some bytes at or after a position, for positions that never
// decrease; the text's length when there is none.
class NextOf {
public:
    NextOf(std::string_view text, std::string_view bytes) : text_(text), bytes_(bytes) {}

    std::size_t from(std::size_t pos) {
        if (!known_ || next_ < pos) {
            next_ = std::min(text_.find_first_of(bytes_, pos), text_.size());
            known_ = true;
        }
        return next_;
    }

private:
    std::string_view text_;
    std::string_view bytes_;
    std::size_t next_ = 0;
    bool known_ = false;
};

// The command substitutions open at positions that never decrease, read as
// the shell nests them: one pass from the text's start keeps a stack of open
// parentheses, each with the quote state of its own text. "$(" outside single
// quotes opens a substitution, whose text starts outside quotes; a "(" outside
// quotes opens a group (a subshell, arithmetic, a pattern list); a ")"
// outside quotes closes the innermost. The stack moves only on bytes that can
// change it, the others are stepped over in runs.
class OpenSubstitutions {
public:
    explicit OpenSubstitutions(std::string_view text) : text_(text) { frames_.push_back({}); }

    // The "$(" of the innermost substitution open at `pos`, when `pos` stands
    // outside that substitution's own quotes; npos otherwise.
    std::size_t at(std::size_t pos) {
        advance(std::min(pos, text_.size()));
        const Frame& top = frames_.back();
        return top.scan.quote == 0 ? top.substitution : npos;
    }

private:
    struct Frame {
        std::size_t substitution = npos;  // the "$(" of the innermost substitution at or below this frame
        QuoteScan scan;
    };

    void advance(std::size_t to) {
        static constexpr QuoteScanStops kStops("()$", "$");
        while (pos_ < to) {
            Frame& top = frames_.back();
            const std::size_t next = kStops.next(top.scan, text_, pos_);
            if (next >= to) {
                // Only bytes that leave the stack and the scan as they are.
                pos_ = to;
                return;
            }
            pos_ = next;
            const char c = text_[pos_];
            if (c == '$' && !top.scan.escaped && top.scan.quote != '\'' && pos_ + 1 < text_.size() &&
                text_[pos_ + 1] == '(') {
                if (pos_ + 1 >= to) return;  // its "(" is not before `to`
                frames_.push_back({pos_, QuoteScan{}});
                pos_ += 2;
                continue;
            }
            if (top.scan.outside_quotes() && c == '(') {
                frames_.push_back({top.substitution, QuoteScan{}});
            } else if (top.scan.outside_quotes() && c == ')') {
                if (frames_.size() > 1) frames_.pop_back();
            } else {
                top.scan.step(c);
            }
            ++pos_;
        }
    }

    std::string_view text_;
    std::vector<Frame> frames_;  // frames_[0]: the text outside every parenthesis
    std::size_t pos_ = 0;
};

bool is_assignment(std::string_view word) { return !word.starts_with('=') && contains(word, "="); }

bool is_low_value_command(std::string_view word) {
    return word == "yes" || word == "echo" || word == "dpkg" || word == "uname" || word == "readlink";
}

// Whether the word at `pos` is exactly `word`: followed by white space or the end.
bool word_at_is(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.substr(pos, word.size()) != word) return false;
    const std::size_t end = pos + word.size();
    return end == text.size() || white_space_length_at(text, end) > 0;
}

std::size_t skip_blanks_and_backslashes(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        if (text[pos] == '\\') {
            ++pos;
            continue;
        }
        const std::size_t length = white_space_length_at(text, pos);
        if (length == 0) break;
        pos += length;
    }
    return pos;
}

// `substitution_command_word` of the substitution that opens at `dollar`
// (its "$(") in `text`, the text before the pipe.
std::optional<std::string> command_word_after(std::string_view text, std::size_t dollar) {
    const std::size_t start = dollar + 2;
    const std::size_t end = std::min(text.find_first_of("&;|", start), text.size());
    WhiteSpaceWords words(text.substr(start, end - start));
    while (const std::optional<std::string_view> word = words.next()) {
        if (!contains(*word, "=")) return std::string(*word);
    }
    return std::nullopt;
}

// Is a trimmed piece of a `{ ...; }` group only "}", "echo" or an echo command?
bool is_echo_piece(std::string_view piece) {
    piece = trim_white_space(piece);
    return piece.empty() || piece == "}" || piece == "echo" || piece.starts_with("echo ");
}

// The pipeline that the pipe at `pipe` belongs to, read from the pipe on:
// where it ends, whether it ends in a test that "&&" or "||" acts on, and
// the pipes of the same pipeline after this one (whose answer is the same).
struct PipelineTail {
    std::size_t end = 0;
    bool tested = false;
    std::vector<std::size_t> later_pipes;
};

bool is_status_test_command(std::string_view text, std::size_t pos) {
    return word_at_is(text, pos, "grep") || word_at_is(text, pos, "test") || word_at_is(text, pos, "[");
}

PipelineTail scan_pipeline_tail(std::string_view text, std::size_t pipe) {
    PipelineTail tail;
    std::size_t last_pipe = pipe;
    std::size_t depth = 0;  // parentheses opened after the pipe
    QuoteScan scan;
    const auto pipe_end = [&](std::size_t at) {
        return at + 1 < text.size() && text[at + 1] == '&' ? at + 2 : at + 1;  // `|&` pipes stderr too
    };
    std::size_t i = pipe_end(pipe);
    const auto finish = [&](std::size_t end, bool lists) {
        tail.end = end;
        tail.tested = lists && is_status_test_command(text, skip_blanks_and_backslashes(text, pipe_end(last_pipe)));
        return tail;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (!scan.outside_quotes()) {
            scan.step(c);
            ++i;
            continue;
        }
        const bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) return finish(i, false);
            --depth;
        } else if (depth == 0 && (c == ';' || c == '\n')) {
            return finish(i, false);
        } else if (depth == 0 && c == '&') {
            return finish(i, doubled);
        } else if (depth == 0 && c == '|') {
            if (doubled) return finish(i, true);
            last_pipe = i;
            tail.later_pipes.push_back(i);
            i = pipe_end(i);
            continue;
        } else if (c == '#' && (white_space_length_at(text, i - 1) > 0 || text[i - 1] == '|')) {
            return finish(i, false);  // a comment: the text ends here
        }
        scan.step(c);
        ++i;
    }
    return finish(text.size(), false);
}

// Whether a simple command's words open a condition whose status is tested:
// `if`, `elif`, `while`, `until` or `!`, after any `then`, `do`, `else` or `{`.
template <typename Words>
bool opens_condition(const Words& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "then" || word == "do" || word == "else" || word == "{") continue;
        return word == "if" || word == "elif" || word == "while" || word == "until" || word == "!";
    }
    return false;
}

// The words of the simple command being read, the last of them still open,
// in one buffer that keeps its room from command to command: a script has
// thousands of words, and a list of strings took an allocation for many.
class CommandWords {
public:
    void append(std::string_view bytes) { text_.append(bytes); }
    bool open_word_empty() const { return text_.size() == closed_; }
    // Closes the open word, unless it is empty.
    void close_word() {
        if (text_.size() == closed_) return;
        ends_.push_back(text_.size());
        closed_ = text_.size();
    }
    // Forgets every word, the open one too.
    void clear() {
        text_.clear();
        ends_.clear();
        closed_ = 0;
    }

    // The closed words.
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(start, ends_[index] - start);
    }
    std::string_view back() const { return (*this)[ends_.size() - 1]; }

private:
    std::string text_;
    std::vector<std::size_t> ends_;  // where each closed word ends in text_
    std::size_t closed_ = 0;         // where the open word starts
};

// Fast path kept: the plain lexer below (with the screen before it) makes a corpus run cost 18% more.
class PipeLexer {
public:
    PipeLexer(std::string_view text, bool pipefail)
        : text_(text),
          pipefail_(pipefail),
          low_value_(text),
          open_substitutions_(text),
          case_(text, "case "),
          esac_(text, "esac"),
          double_semicolon_(text, ";;"),
          in_(text, " in "),
          line_feed_(text, "\n"),
          close_paren_(text, ")"),
          open_brace_(text, "{"),
          pattern_end_(text, "\n;"),
          next_close_paren_(text, ")") {}

    std::optional<std::size_t> run() {
        std::size_t pos = 0;
        while (pos < text_.size()) {
            const char c = text_[pos];
            if (quote_ == '\'') {
                if (c == '\'') {
                    quote_ = 0;
                    ++pos;
                } else {
                    pos = append_quoted_run(pos, [](const Bytes16& block) { return block == '\''; });
                }
            } else if (quote_ == '"') {
                if (c == '"') {
                    quote_ = 0;
                    ++pos;
                } else if (c == '\\') {
                    pos = pos + 1 < text_.size() ? append_char(pos + 1) : pos + 1;
                } else if (c == '|' && open_substitutions_.at(pos) != npos) {
                    if (next_is(pos, '|')) {
                        words_.append("||");
                        pos += 2;
                    } else if (harmless_in_double_quotes(pos)) {
                        ++pos;
                    } else {
                        return pos;
                    }
                } else {
                    pos = append_quoted_run(
                        pos, [](const Bytes16& block) { return (block == '"') | (block == '\\') | (block == '|'); });
                }
            } else {
                const std::optional<std::size_t> next = step_unquoted(pos);
                if (!next) return pos;                   // an unguarded pipe
                if (*next == npos) return std::nullopt;  // a comment
                pos = *next;
            }
        }
        return std::nullopt;
    }

private:
    // One step outside quotes: the next position, npos to stop without a
    // finding, or nothing for an unguarded pipe at `pos`.
    std::optional<std::size_t> step_unquoted(std::size_t pos) {
        const char c = text_[pos];
        if (c == '"' || c == '\'') {
            quote_ = c;
            return pos + 1;
        }
        if (c == '\\') {
            if (pos + 1 < text_.size()) return append_char(pos + 1);
            end_word();
            return pos + 1;
        }
        if (const std::size_t space = white_space_length_at(text_, pos); space > 0) {
            end_word();
            return pos + space;
        }
        if (c == '#' && words_.open_word_empty()) return npos;
        if (c == '&') {
            const bool list = next_is(pos, '&');
            finish_simple_command(list);
            return list ? pos + 2 : pos + 1;
        }
        if (c == ';') {
            finish_simple_command(false);
            return pos + 1;
        }
        if (c == '|') {
            if (next_is(pos, '|')) {
                finish_simple_command(true);
                return pos + 2;
            }
            if (separates_case_patterns(pos)) {
                words_.clear();
                return pos + 1;
            }
            end_word();
            if (!harmless_outside_quotes(pos)) return std::nullopt;
            condition_ = condition_ || opens_condition(words_);
            words_.clear();
            return pos + 1;
        }
        return append_unquoted_run(pos);
    }

    bool next_is(std::size_t pos, char c) const { return pos + 1 < text_.size() && text_[pos + 1] == c; }

    std::size_t append_char(std::size_t pos) {
        const std::size_t length = std::max<std::size_t>(1, utf8_char_length(text_, pos));
        words_.append(text_.substr(pos, length));
        return pos + length;
    }

    // Appends the byte at `pos` and the bytes after it up to the first one
    // the screen `stops` picks (exactly the stops, all ASCII, so never inside
    // a character): the same bytes as taking them one character at a time,
    // sixteen at a time.
    template <typename Screen>
    std::size_t append_quoted_run(std::size_t pos, const Screen& stops) {
        const std::size_t end = find_screened_byte(text_, pos + 1, text_.size(), stops, [](char) { return true; });
        words_.append(text_.substr(pos, end - pos));
        return end;
    }

    // Appends the character at `pos` (one that step_unquoted takes as part of
    // a word) and the characters after it that it would take the same way:
    // all but quotes, backslashes, white space and "&", ";", "|". A "#" is
    // part of the word once the word has begun.
    // The bytes between the screen's candidates (ASCII controls, the space,
    // bytes outside ASCII and the stops) are ASCII, each a character the word
    // takes, and are stepped over sixteen at a time.
    std::size_t append_unquoted_run(std::size_t pos) {
        const auto candidates = [](const Bytes16& block) {
            return ((SignedBytes16)block <= ' ') | (block == '"') | (block == '\'') | (block == '\\') | (block == '&') |
                   (block == ';') | (block == '|');
        };
        std::size_t end = pos + std::max<std::size_t>(1, utf8_char_length(text_, pos));
        while (true) {
            end = find_screened_byte(text_, end, text_.size(), candidates, [](char) { return true; });
            if (end >= text_.size()) break;
            const char b = text_[end];
            if (static_cast<unsigned char>(b) < 0x80) {
                if (b == '"' || b == '\'' || b == '\\' || b == '&' || b == ';' || b == '|' || b == ' ' ||
                    (b >= '\t' && b <= '\r')) {
                    break;
                }
                ++end;
            } else {
                if (white_space_length_at(text_, end) > 0) break;
                end += std::max<std::size_t>(1, utf8_char_length(text_, end));
            }
        }
        words_.append(text_.substr(pos, end - pos));
        return end;
    }

    void end_word() { words_.close_word(); }

    // Ends a simple command; a `set` command may turn pipefail on or off.
    // After "&&" or "||" (`list`) a condition goes on to the next command.
    void finish_simple_command(bool list) {
        end_word();
        if (words_.size() >= 2 && words_[0] == "set") {
            if (const std::optional<bool> set = pipefail_from_options(words_, 1)) pipefail_ = *set;
        }
        condition_ = list && (condition_ || opens_condition(words_));
        words_.clear();
    }

    // A "|" between the patterns of a `case` item (`a|b)`).
    bool separates_case_patterns(std::size_t pipe) {
        const std::size_t case_word = case_.at(pipe);
        if (case_word == npos) return false;
        const std::size_t esac = esac_.at(pipe);
        if (esac != npos && case_word < esac) return false;
        std::size_t item_start = 0;
        if (const std::size_t semicolons = double_semicolon_.at(pipe); semicolons != npos) {
            item_start = semicolons + 2;
        } else if (const std::size_t in = in_.at(pipe); in != npos) {
            item_start = in + 4;
        } else if (const std::size_t feed = line_feed_.at(pipe); feed != npos) {
            item_start = feed + 1;
        }
        const std::size_t paren = close_paren_.at(pipe);
        if (paren != npos && paren >= item_start) return false;  // a real pipe in the item's commands
        return next_close_paren_.from(pipe + 1) < pattern_end_.from(pipe + 1);
    }

    bool harmless_outside_quotes(std::size_t pipe) {
        return pipefail_ || starts_low_value_command() || pipes_into_checker(pipe) || in_low_value_substitution(pipe) ||
               low_value_.covers(pipe) || pipes_echo_group(pipe) || status_is_tested(pipe);
    }

    // The pipeline's status is itself a test: a condition, or a pipeline
    // into `grep`, `test` or `[` that "&&" or "||" acts on. Inside a command
    // substitution the status is only the substitution's.
    bool status_is_tested(std::size_t pipe) {
        if (open_substitutions_.at(pipe) != npos) return false;
        if (condition_ || opens_condition(words_)) return true;
        if (tail_next_ < tail_.later_pipes.size() && tail_.later_pipes[tail_next_] < pipe) {
            // Pipes of the known pipeline that another test let pass.
            while (tail_next_ < tail_.later_pipes.size() && tail_.later_pipes[tail_next_] < pipe) ++tail_next_;
        }
        if (tail_next_ < tail_.later_pipes.size() && tail_.later_pipes[tail_next_] == pipe) return tail_.tested;
        tail_ = scan_pipeline_tail(text_, pipe);
        tail_next_ = 0;
        return tail_.tested;
    }

    bool harmless_in_double_quotes(std::size_t pipe) {
        return pipefail_ || pipes_into_checker(pipe) || in_low_value_substitution(pipe) || low_value_.covers(pipe);
    }

    // The simple command before the pipe is `yes`, `echo`, `dpkg`, `uname` or `readlink`.
    bool starts_low_value_command() const {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            const std::string_view word = words_[i];
            if (is_assignment(word)) continue;
            if (word == "!" || word == "{" || word == "}" || word == "if" || word == "do" || word == "then" ||
                word == "elif" || word == "while" || word == "until") {
                continue;
            }
            return is_low_value_command(word);
        }
        return false;
    }

    bool pipes_into_checker(std::size_t pipe) const {
        const std::size_t word = skip_blanks_and_backslashes(text_, pipe + 1);
        return word_at_is(text_, word, "sha256sum") || word_at_is(text_, word, "shasum") ||
               word_at_is(text_, word, ":");
    }

    // The innermost substitution open at the pipe is a `$(yes ...)`,
    // `$(uname ...)`, ...: an outer or an already closed one says nothing.
    bool in_low_value_substitution(std::size_t pipe) {
        const std::size_t dollar = open_substitutions_.at(pipe);
        if (dollar == npos) return false;
        if (dollar != substitution_dollar_) {
            substitution_dollar_ = dollar;
            substitution_word_ = command_word_after(text_.substr(0, pipe), dollar);
        }
        return substitution_word_ && is_low_value_command(*substitution_word_);
    }

    // `{ echo a; echo b; } | tee f`: a group of echo commands.
    bool pipes_echo_group(std::size_t pipe) {
        if (words_.empty() || words_.back() != "}") return false;
        const std::size_t brace = open_brace_.at(pipe);
        if (brace == npos) return false;
        if (brace != group_brace_) {
            group_brace_ = brace;
            group_checked_ = brace + 1;
            group_echo_only_ = true;
        }
        // Pieces that end in ";" before the pipe are judged once.
        const std::string_view before = text_.substr(0, pipe);
        for (std::size_t semicolon = before.find(';', group_checked_); semicolon != npos;
             semicolon = before.find(';', group_checked_)) {
            group_echo_only_ = group_echo_only_ &&
                               is_echo_piece(before.substr(group_checked_, semicolon - group_checked_));
            group_checked_ = semicolon + 1;
        }
        return group_echo_only_ && is_echo_piece(before.substr(group_checked_));
    }

    std::string_view text_;
    bool pipefail_;
    char quote_ = 0;
    CommandWords words_;

    LowValueStretches low_value_;
    OpenSubstitutions open_substitutions_;
    LastBefore case_;
    LastBefore esac_;
    LastBefore double_semicolon_;
    LastBefore in_;
    LastBefore line_feed_;
    LastBefore close_paren_;
    LastBefore open_brace_;
    NextOf pattern_end_;
    NextOf next_close_paren_;

    std::size_t substitution_dollar_ = npos;
    std::optional<std::string> substitution_word_;
    std::size_t group_brace_ = npos;
    std::size_t group_checked_ = 0;
    bool group_echo_only_ = true;

    bool condition_ = false;  // the command being read is part of a condition
    PipelineTail tail_;       // the pipeline last read ahead
    std::size_t tail_next_ = 0;
};

}  // namespace

// Fast path kept: without this screen before the lexer a corpus run costs 2% more.
bool may_hold_single_pipe(std::string_view script) {
    for (std::size_t pos = script.find('|'); pos != npos; pos = script.find('|', pos)) {
        std::size_t end = pos;
        while (end < script.size() && script[end] == '|') ++end;
        if (end - pos != 2) return true;
        // A pair is one "||" unless its first byte is taken by what stands
        // before it: a backslash, or (were the text not valid UTF-8) a byte
        // outside ASCII.
        if (pos > 0 && (script[pos - 1] == '\\' || static_cast<unsigned char>(script[pos - 1]) >= 0x80)) return true;
        pos = end;
    }
    return false;
}

std::optional<std::size_t> first_unguarded_pipe(std::string_view script, bool pipefail) {
    if (!may_hold_single_pipe(script)) return std::nullopt;
    return PipeLexer(script, pipefail).run();
}

bool in_low_value_pipeline(std::string_view text, std::size_t pipe) { return LowValueMatches(text).covers(pipe); }

std::optional<std::size_t> open_substitution_at(std::string_view text, std::size_t pipe) {
    const std::size_t dollar = OpenSubstitutions(text).at(pipe);
    return dollar == npos ? std::nullopt : std::optional<std::size_t>(dollar);
}

std::optional<std::string> substitution_command_word(std::string_view text_before_pipe, std::size_t dollar) {
    return command_word_after(text_before_pipe, dollar);
}

bool pipe_in_open_substitution(std::string_view text, std::size_t pipe) {
    return open_substitution_at(text, pipe).has_value();
}

// Fast path kept: the plain form below makes a corpus run cost 6% more.
std::vector<std::size_t> unquoted_pipe_positions(std::string_view text) {
    std::vector<std::size_t> pipes;
    OpenSubstitutions open_substitutions(text);
    static constexpr QuoteScanStops kStops("|", "|");
    QuoteScan scan;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        pos = kStops.next(scan, text, pos);
        if (pos == text.size()) break;
        const char c = text[pos];
        const bool single = c == '|' && !scan.escaped && (pos == 0 || text[pos - 1] != '|') &&
                            (pos + 1 == text.size() || text[pos + 1] != '|');
        if (single && (scan.quote == 0 || (scan.quote == '"' && open_substitutions.at(pos) != npos))) {
            pipes.push_back(pos);
        }
        scan.step(c);
    }
    return pipes;
}

std::string_view word_after_pipe(std::string_view text, std::size_t pipe) {
    const std::size_t start = skip_blanks_and_backslashes(text, pipe + 1);
    std::size_t end = start;
    while (end < text.size() && white_space_length_at(text, end) == 0) {
        end += std::max<std::size_t>(1, utf8_char_length(text, end));
    }
    return text.substr(start, end - start);
}

std::optional<std::size_t> find_pipe_followed_by(std::string_view text, const std::vector<std::size_t>& pipes,
                                                 std::string_view word) {
    for (const std::size_t pipe : pipes) {
        if (word_at_is(text, skip_blanks_and_backslashes(text, pipe + 1), word)) return pipe;
    }
    return std::nullopt;
}

std::string_view trim_blanks_and_backslashes(std::string_view text) {
    return text.substr(skip_blanks_and_backslashes(text, 0));
}

bool pipeline_status_is_tested(std::string_view text, std::size_t pipe) {
    return scan_pipeline_tail(text, pipe).tested;
}

namespace {

// The innermost substitution open at `p` (see open_substitution_at), from
// scratch: every byte before it stepped over, one at a time.
std::optional<std::size_t> plain_open_substitution(std::string_view text, std::size_t p) {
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

// The plain form of first_unguarded_pipe: the lexer answers every "last ...
// before the pipe" question with trackers that only move forward; this one
// recomputes each from scratch.
class PlainPipeLexer {
public:
    PlainPipeLexer(std::string_view text, bool pipefail) : text_(text), pipefail_(pipefail) {}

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
                } else if (c == '|' && plain_open_substitution(text_, i)) {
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
                const bool list = c == '&' && i + 1 < text_.size() && text_[i + 1] == '&';
                finish(list);
                i += list ? 2 : 1;
            } else if (c == '|') {
                if (i + 1 < text_.size() && text_[i + 1] == '|') {
                    finish(true);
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
                      in_low_value_pipeline(text_, i) || echo_group(i) || status_tested(i))) {
                    return i;
                }
                condition_ = condition_ || opens_condition(words_);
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
    void finish(bool list) {
        end_word();
        if (words_.size() >= 2 && words_[0] == "set") {
            if (const std::optional<bool> set = pipefail_from_options(words_, 1)) pipefail_ = *set;
        }
        condition_ = list && (condition_ || opens_condition(words_));
        words_.clear();
    }
    bool status_tested(std::size_t p) const {
        if (plain_open_substitution(text_, p)) return false;
        return condition_ || opens_condition(words_) || scan_pipeline_tail(text_, p).tested;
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
        const std::optional<std::size_t> dollar = plain_open_substitution(text_, p);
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
    bool condition_ = false;
};

// The plain form of unquoted_pipe_positions: every byte stepped over.
std::vector<std::size_t> plain_unquoted_pipe_positions(std::string_view text) {
    std::vector<std::size_t> pipes;
    QuoteScan scan;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        const bool single = c == '|' && !scan.escaped && (pos == 0 || text[pos - 1] != '|') &&
                            (pos + 1 == text.size() || text[pos + 1] != '|');
        if (single && (scan.quote == 0 || (scan.quote == '"' && plain_open_substitution(text, pos)))) {
            pipes.push_back(pos);
        }
        scan.step(c);
    }
    return pipes;
}

constexpr std::string_view kPipeWords[] = {"|",
                                           "||",
                                           "|&",
                                           "set -o pipefail",
                                           "set +o pipefail",
                                           "-eo pipefail",
                                           "case ",
                                           " in ",
                                           "esac",
                                           ";;",
                                           "$(",
                                           "$((",
                                           "))",
                                           "{",
                                           "}",
                                           "yes",
                                           "echo",
                                           "uname",
                                           "sha256sum",
                                           ":",
                                           "find . | head",
                                           "pip freeze | grep",
                                           "tee",
                                           "if ",
                                           "! ",
                                           "; then",
                                           "&&",
                                           "grep -q x",
                                           "[ -n x ]",
                                           "(",
                                           ")",
                                           "+xo pipefail"};

std::vector<std::string> pipe_words() { return std::vector<std::string>(std::begin(kPipeWords), std::end(kPipeWords)); }

const FastPathPair kPipeLexerPair(
    "PipeLexer", FastPathContract::kEqual, pipe_words,
    [](std::string_view script) {
        return std::vector{first_unguarded_pipe(script, false), first_unguarded_pipe(script, true)};
    },
    [](std::string_view script) {
        return std::vector{PlainPipeLexer(script, false).run(), PlainPipeLexer(script, true).run()};
    });

const FastPathPair kUnquotedPipePositionsPair(
    "UnquotedPipePositions", FastPathContract::kEqual, pipe_words,
    [](std::string_view text) { return unquoted_pipe_positions(text); },
    [](std::string_view text) { return plain_unquoted_pipe_positions(text); });

// Whole-text matches against the stretches around each pipe.
const FastPathPair kLowValueStretchesPair(
    "LowValueStretches", FastPathContract::kEqual,
    [] {
        // Whole pipelines, so that texts hold matches, and their pieces.
        return std::vector<std::string>{"find . -name x | head -1",
                                        "pip3 freeze | grep x",
                                        "if apt list x | grep y",
                                        "cat /etc/group | grep x",
                                        "$(getent group x | cut -d: -f3)",
                                        "echo x | debconf-set-selections",
                                        "$(cat f | xargs)",
                                        "ls -v x | tail -1",
                                        "$(ls x | grep y)",
                                        "$(ls x | sed s/a/b/)",
                                        "$(tar tf x | tail -1 | cut -d/ -f1)",
                                        "echo a | tee x | tee y",
                                        "find",
                                        "| head",
                                        "xargs",
                                        "grep",
                                        "| tee y",
                                        "FIND",
                                        "\u212A"};
    },
    [](std::string_view text) {
        std::vector<bool> covered;
        LowValueStretches stretches(text);
        for (std::size_t pipe = text.find('|'); pipe != npos; pipe = text.find('|', pipe + 1)) {
            covered.push_back(stretches.covers(pipe));
        }
        return covered;
    },
    [](std::string_view text) {
        std::vector<bool> covered;
        for (std::size_t pipe = text.find('|'); pipe != npos; pipe = text.find('|', pipe + 1)) {
            covered.push_back(in_low_value_pipeline(text, pipe));
        }
        return covered;
    });

// The screen before the lexer.
const FastPathPair kSinglePipeScreenPair(
    "SinglePipeScreen", FastPathContract::kMayMatch, pipe_words,
    [](std::string_view script) { return may_hold_single_pipe(script); },
    [](std::string_view script) { return first_unguarded_pipe(script, false).has_value(); });

}  // namespace

}  // namespace kilnar
