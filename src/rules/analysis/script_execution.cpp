#include "rules/analysis/script_execution.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fast/fast_path.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The pieces of the two execution shapes.
constexpr std::string_view kCommandStart = R"((?:^\s*RUN\s+|[;&|]\s*|\n\s*))";
constexpr std::string_view kRunnerPrefixes =
    R"((?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?)";
constexpr std::string_view kInterpreter =
    R"((?:(?:/[^\s]*/)?(?:ba|a|z|fi)?sh|(?:/[^\s]*/)?python(?:[0-9]+(?:\.[0-9]+)?)?|)"
    R"((?:/[^\s]*/)?php(?:[0-9]+(?:\.[0-9]+)?)?|(?:/[^\s]*/)?(?:node|perl|ruby)|)"
    R"(\$\{?(?:PYTHON|PYTHON_BIN|PYTHON_EXECUTABLE)\}?))";

std::string interpreter_execution_pattern(std::string_view escaped_name) {
    std::string pattern = "(?im)";
    pattern += kCommandStart;
    pattern += kRunnerPrefixes;
    pattern += kInterpreter;
    pattern += R"((?:\s+-\S+)*\s+["']?(?:[^\s"']*/)?)";
    pattern += escaped_name;
    pattern += R"(["']?)";
    return pattern;
}

std::string direct_execution_pattern(std::string_view escaped_name) {
    std::string pattern = "(?im)";
    pattern += kCommandStart;
    pattern += R"(["']?(?:\./|[^\s"']*/))";
    pattern += escaped_name;
    pattern += R"(["']?(?:\s|$))";
    return pattern;
}

// The command head of the interpreter shape, anchored at the search start:
// it ends right after the interpreter word.
const Regex& interpreter_head() {
    static const Regex head([] {
        std::string pattern = "(?im)\\G";
        pattern += kCommandStart;
        pattern += kRunnerPrefixes;
        pattern += kInterpreter;
        pattern += R"((?=\s))";
        return pattern;
    }());
    return head;
}

// The general search for one name, used for names the single pass does not
// handle (outside ASCII, or holding blanks or quotes).
std::optional<std::size_t> execution_offset_by_search(std::string_view script, std::string_view name) {
    // Both patterns need the name's longest ASCII stretch, ignoring case.
    std::string_view longest_ascii;
    for (std::size_t start = 0; start < name.size();) {
        std::size_t end = start;
        while (end < name.size() && static_cast<unsigned char>(name[end]) < 0x80) ++end;
        if (end - start > longest_ascii.size()) longest_ascii = name.substr(start, end - start);
        start = end + 1;
    }
    if (!may_contain_ignoring_case(script, longest_ascii)) return std::nullopt;
    const std::string escaped = regex_escape(name);
    if (const auto found = Regex::interpreted(interpreter_execution_pattern(escaped)).find(script)) return found->start;
    for (const RegexMatch& match : Regex::interpreted(direct_execution_pattern(escaped)).find_all(script)) {
        if (!contains(match.text, "://")) return match.start;
    }
    return std::nullopt;
}

constexpr bool is_separator(char c) { return c == ';' || c == '&' || c == '|'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

// Length of the white space character at `pos` (what the patterns' \s
// matches), else 0.
std::size_t space_length_at(std::string_view text, std::size_t pos) { return white_space_length_at(text, pos); }

std::size_t char_length_at(std::string_view text, std::size_t pos) {
    return std::max<std::size_t>(1, utf8_char_length(text, pos));
}

std::size_t skip_spaces(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const std::size_t length = space_length_at(text, pos);
        if (length == 0) break;
        pos += length;
    }
    return pos;
}

// The character at `pos` as the lower-case ASCII letter it matches ignoring
// case (KELVIN SIGN and LONG S included), with its length; 0 for a character
// that matches no ASCII character.
std::pair<char, std::size_t> folded_at(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) < 0x80) return {ascii_lower_char(c), 1};
    if (text.substr(pos, 3) == "\u212A") return {'k', 3};
    if (text.substr(pos, 2) == "\u017F") return {'s', 2};
    return {0, char_length_at(text, pos)};
}

bool is_plain_name(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == ' ' || (byte >= 0x09 && byte <= 0x0D) || is_quote(c) || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

bool is_space_byte(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The start of the blank-separated word that ends at `end`.
std::size_t word_start_before(std::string_view text, std::size_t end) {
    while (end > 0 && !is_space_byte(text[end - 1])) --end;
    return end;
}

// Whether `word` ends as an interpreter of the execution shape may (any
// case): sh, python, php, node, perl, ruby or a PYTHON variable, with the
// version digits and the closing brace those may have. Looser than the
// shape, which is all a screen needs.
bool may_end_as_interpreter(std::string_view word) {
    if (!word.empty() && word.back() == '}') word.remove_suffix(1);
    while (!word.empty() && (is_ascii_digit(word.back()) || word.back() == '.')) word.remove_suffix(1);
    static constexpr std::string_view kEndings[] = {"sh",   "python", "php",        "node",
                                                    "perl", "ruby",   "python_bin", "python_executable"};
    // Most words end in none of the endings' last letters.
    if (word.empty()) return false;
    switch (ascii_lower_char(word.back())) {
        case 'h':
        case 'n':
        case 'p':
        case 'e':
        case 'l':
        case 'y': break;
        default: return false;
    }
    return std::any_of(std::begin(kEndings), std::end(kEndings),
                       [&](std::string_view ending) { return ascii_iends_with(word, ending); });
}

// Whether the word at `word` may be a command's first, or its first after
// the runner prefixes: a separator in it or before it, a line feed or the
// text's start before it, or a word before it that a start or a prefix may
// end with (RUN, sudo, env, an option or an assignment).
bool may_start_command(std::string_view script, std::size_t word) {
    for (std::size_t pos = word; pos < script.size() && !is_space_byte(script[pos]); ++pos) {
        if (is_separator(script[pos])) return true;
    }
    // Back over the prefixes' options and assignments to what stands before them.
    while (true) {
        std::size_t blank = word;
        while (blank > 0 && is_space_byte(script[blank - 1])) --blank;
        if (blank == 0 || script.substr(blank, word - blank).find('\n') != npos) return true;
        word = word_start_before(script, blank);
        const std::string_view previous = script.substr(word, blank - word);
        if (previous.find_first_of(";&|") != npos || ascii_iends_with(previous, "run") ||
            ascii_iends_with(previous, "sudo") || ascii_iends_with(previous, "env")) {
            return true;
        }
        if (previous.front() != '-' && previous.find('=') == npos) return false;
    }
}

bool is_ascii(std::string_view text) {
    unsigned char any = 0;
    for (const char c : text) any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// An interpreter word (with its directory) whose options ask only for a
// syntax check of the file that follows: a shell's -n (in a cluster too),
// php's -l, perl's and ruby's -c (in a cluster too).
constexpr std::string_view kSyntaxCheckCommand =
    R"((?i)(?<![^\s;&|])(?:[^\s;&|"']*/)?(?:(?:ba|a|z|fi|da|k)?sh(?:\s+-\S+)*?\s+(?-i:-[A-Za-z]*n[A-Za-z]*)|)"
    R"(php(?:[0-9]+(?:\.[0-9]+)?)?(?:\s+-\S+)*?\s+(?-i:-l)|)"
    R"((?:perl|ruby)(?:\s+-\S+)*?\s+(?-i:-[A-Za-z]*c[A-Za-z]*))(?=\s))";

const Regex& syntax_check_command() {
    static const Regex command{std::string(kSyntaxCheckCommand)};
    return command;
}

// The same pattern held to the start offset it is given.
const Regex& syntax_check_command_at() {
    static const Regex command{"\\G" + std::string(kSyntaxCheckCommand)};
    return command;
}

// When `text` may end with an interpreter a syntax check names (any case),
// the letter of its checking option: "n" for a shell, "l" for php (with its
// version), "c" for perl and ruby; else 0. Looser than the pattern.
char syntax_check_letter(std::string_view text) {
    while (!text.empty() && (is_ascii_digit(text.back()) || text.back() == '.')) text.remove_suffix(1);
    // Most words end in none of the names' last letters.
    if (text.empty()) return 0;
    switch (ascii_lower_char(text.back())) {
        case 'h': return ascii_iends_with(text, "sh") ? 'n' : 0;
        case 'p': return ascii_iends_with(text, "php") ? 'l' : 0;
        case 'l': return ascii_iends_with(text, "perl") ? 'c' : 0;
        case 'y': return ascii_iends_with(text, "ruby") ? 'c' : 0;
        default: return 0;
    }
}

// Whether one of the option words from `at` on (each starting with "-",
// up to the first word that does not) holds `letter`.
bool option_words_hold(std::string_view script, std::size_t at, char letter) {
    while (at < script.size() && script[at] == '-') {
        for (; at < script.size() && !is_space_byte(script[at]); ++at) {
            if (script[at] == letter) return true;
        }
        while (at < script.size() && is_space_byte(script[at])) ++at;
    }
    return false;
}

bool is_word_stop(char c) { return is_space_byte(c) || c == ';' || c == '&' || c == '|'; }

// The syntax checks of a script, as the pattern finds them from left to
// right. A match starts at a word start, its word ends with the
// interpreter's name and is followed by blanks and option words, one of them
// holding the checking option's letter; in an ASCII script the pattern is
// tried only at such words, found from the "-" bytes.
// Fast path kept: corpus, callgrind: the pattern at every byte costs 41.0M instructions, this 2.7M, of a 195M run.
std::vector<RegexMatch> syntax_checks(std::string_view script, bool ascii) {
    if (!ascii) return syntax_check_command().find_all(script);
    std::vector<RegexMatch> found;
    std::size_t resume = 0;
    for (std::size_t dash = script.find('-'); dash != npos; dash = script.find('-', dash + 1)) {
        if (dash == 0 || !is_space_byte(script[dash - 1])) continue;
        std::size_t end = dash - 1;
        while (end > 0 && is_space_byte(script[end - 1])) --end;
        const char letter = syntax_check_letter(script.substr(0, end));
        if (letter == 0 || !option_words_hold(script, dash, letter)) continue;
        std::size_t start = end;
        while (start > 0 && !is_word_stop(script[start - 1]) && !is_quote(script[start - 1])) --start;
        // A word cut short by a quote, or none: no interpreter word starts here.
        if (start == end || start < resume || (start > 0 && is_quote(script[start - 1]))) continue;
        if (std::optional<RegexMatch> match = syntax_check_command_at().find(script, start)) {
            resume = match->end;
            found.push_back(*match);
        }
    }
    return found;
}

std::vector<std::size_t> match_bounds(const std::vector<RegexMatch>& matches) {
    std::vector<std::size_t> bounds;
    for (const RegexMatch& match : matches) {
        bounds.push_back(match.start);
        bounds.push_back(match.end);
    }
    return bounds;
}

const FastPathPair kSyntaxChecksPair(
    "SyntaxChecks", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"sh -n ",    "bash -xn ", "PHP7.4 -l ", "perl -wc ", "Ruby -c ", " -e ", " f ",
                                        "/usr/bin/", "'",         "\"",         ";",         "&&",       "|",    "\n"};
    },
    [](std::string_view script) { return match_bounds(syntax_checks(script, is_ascii(script))); },
    [](std::string_view script) { return match_bounds(syntax_check_command().find_all(script)); });

// The script with its syntax checks' interpreter words blanked, when it
// holds any; `ascii` tells whether it is all ASCII.
std::optional<std::string> blank_syntax_checks(std::string_view script, bool ascii) {
    std::optional<std::string> masked;
    for (const RegexMatch& match : syntax_checks(script, ascii)) {
        if (!masked) masked.emplace(script);
        // The interpreter word ends at the match's first blank.
        std::size_t end = match.start;
        while (end < match.end && white_space_length_at(script, end) == 0) ++end;
        std::fill(masked->begin() + static_cast<std::ptrdiff_t>(match.start),
                  masked->begin() + static_cast<std::ptrdiff_t>(end), ' ');
    }
    return masked;
}

}  // namespace

std::optional<std::string> without_syntax_checks(std::string_view script) {
    return blank_syntax_checks(script, is_ascii(script));
}

namespace {

// Whether the copy at `at` of a name of `size` bytes may be run. It is tried
// as the operand of an interpreter (after blanks and a quote, or after a "/"
// of its word; the words between it and the interpreter all options) and as
// a direct run (after a "/", ending the word, the word at a command start:
// after a separator, a line feed, the text's start or a RUN word). Blanks are
// ASCII bytes only in an ASCII text, where no character folds to a name's
// letter either.
bool copy_may_be_executed(std::string_view script, std::size_t at, std::size_t size) {
    const std::size_t word = word_start_before(script, at);
    const bool after_slash = at > word && script[at - 1] == '/';
    const bool word_first = at == word || (at == word + 1 && is_quote(script[word]));
    // The interpreter shape: option words back to the interpreter.
    if ((after_slash || word_first) && word > 0) {
        std::size_t end = word;
        while (end > 0) {
            while (end > 0 && is_space_byte(script[end - 1])) --end;
            const std::size_t start = word_start_before(script, end);
            if (start == end) break;
            const std::string_view previous = script.substr(start, end - start);
            // An option word may hold a separator and the interpreter after it.
            if (may_end_as_interpreter(previous) && may_start_command(script, start)) return true;
            if (previous.front() != '-') break;
            end = start;
        }
    }
    if (!after_slash) return false;
    // The direct shape: the name ends the word (an optional quote, then a blank or the end).
    const std::size_t after = at + size;
    const bool ends_word =
        after == script.size() || is_space_byte(script[after]) ||
        (is_quote(script[after]) && (after + 1 == script.size() || is_space_byte(script[after + 1])));
    return ends_word && may_start_command(script, word);
}

}  // namespace

bool may_execute_plain_name(std::string_view script, std::string_view name) {
    for (std::size_t at = ascii_ifind(script, name); at != npos; at = ascii_ifind(script, name, at + 1)) {
        if (copy_may_be_executed(script, at, name.size())) return true;
    }
    return false;
}

std::string FileNameSet::key_of(std::string_view name) {
    return is_plain_name(name) ? ascii_lower(name) : std::string(name);
}

void FileNameSet::add(std::string_view name) {
    if (name.empty()) return;
    if (!is_plain_name(name)) {
        const auto [entry, inserted] = other_.try_emplace(std::string(name), 0);
        ++entry->second;
        return;
    }
    ++plain_[ascii_lower(name)];
    if (plain_lengths_.size() <= name.size()) plain_lengths_.resize(name.size() + 1, 0);
    ++plain_lengths_[name.size()];
}

void FileNameSet::remove(std::string_view name) {
    if (name.empty()) return;
    if (!is_plain_name(name)) {
        const auto entry = other_.find(name);
        if (entry != other_.end() && --entry->second == 0) other_.erase(entry);
        return;
    }
    const auto entry = plain_.find(ascii_lower(name));
    if (entry == plain_.end()) return;
    if (--entry->second == 0) plain_.erase(entry);
    if (--plain_lengths_[name.size()] == 0) {
        while (!plain_lengths_.empty() && plain_lengths_.back() == 0) plain_lengths_.pop_back();
    }
}

// One pass over a script for all plain names of a set.
//
// Every match of either shape starts at a command start: a line start before
// "RUN", a separator or a line feed, each followed by white space up to a
// word. Command starts that lead to the same word lead to the same match, so
// per word only the earliest start of each kind is tried (the direct shape,
// which skips over URL matches, can ask for the first start at or after an
// offset). After an interpreter head the operand is any of the option words
// and the first other word, at its start or after any "/" in it; a direct
// match is always the last "/" component of the word at the command start.
// Fast path kept: the plain form compiles two patterns per name for each script.
class ExecutionScan {
public:
    // `ascii`: the script is known to be all ASCII.
    ExecutionScan(std::string_view script, const FileNameSet& names, bool ascii = false)
        : text_(script), names_(names), known_ascii_(ascii) {}

    std::unordered_map<std::string, std::size_t> run() {
        std::unordered_map<std::string, std::size_t> offsets;
        if (!names_.plain_.empty() && may_name_a_plain_name()) {
            scan_words();
            // An interpreter run comes first; a direct run counts only without one.
            offsets = std::move(interpreter_found_);
            for (const auto& [name, offset] : direct_found_) offsets.try_emplace(name, offset);
        }
        for (const auto& [name, count] : names_.other_) {
            if (const auto offset = execution_offset_by_search(text_, name)) offsets.emplace(name, *offset);
        }
        return offsets;
    }

private:
    // Every match holds its name, ignoring case: a few names are looked for
    // first, which spares the pass over a script that names none of them, or
    // names them only where no execution can (see `may_execute_plain_name`).
    // Many names are left to the pass, which handles them all at once.
    // Fast path kept: without this screen a corpus run costs 6% more.
    bool may_name_a_plain_name() const {
        if (names_.plain_.size() > 8) return true;
        if (!known_ascii_ && !is_ascii(text_)) {
            return std::any_of(names_.plain_.begin(), names_.plain_.end(),
                               [&](const auto& entry) { return may_contain_ignoring_case(text_, entry.first); });
        }
        // A name that begins with another of the set has its copies among
        // that one's: it is looked for there, not searched again
        // (`x.tar.xz.asc` beside `x.tar.xz`).
        const auto has_prefix_in_set = [&](std::string_view name) {
            return std::any_of(names_.plain_.begin(), names_.plain_.end(), [&](const auto& entry) {
                return entry.first.size() < name.size() && name.starts_with(entry.first);
            });
        };
        for (const auto& [root, count] : names_.plain_) {
            if (has_prefix_in_set(root)) continue;
            for (std::size_t at = ascii_ifind(text_, root); at != npos; at = ascii_ifind(text_, root, at + 1)) {
                if (copy_may_be_executed(text_, at, root.size())) return true;
                for (const auto& [name, name_count] : names_.plain_) {
                    if (name.size() > root.size() && name.starts_with(root) &&
                        ascii_iequals(text_.substr(at, name.size()), name) &&
                        copy_may_be_executed(text_, at, name.size())) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // A word that a command start may lead to, at `word`, after the white
    // space [space_start, word).
    struct WordStart {
        std::size_t word = 0;
        std::size_t space_start = 0;
        std::size_t separator = npos;  // the separator right before the white space

        // The first start of the separator or line-feed kind at or after `from`.
        std::size_t separator_start_from(std::string_view text, std::size_t from) const {
            if (separator != npos && separator >= from) return separator;
            return line_feed_from(text, std::max(space_start, from));
        }
        // The first line start (the "RUN" kind) at or after `from`.
        std::size_t line_start_from(std::string_view text, std::size_t from) const {
            if (space_start == 0 && from == 0) return 0;
            const std::size_t feed = line_feed_from(text, std::max(space_start, from == 0 ? 0 : from - 1));
            return feed == npos ? npos : feed + 1;
        }
        // The stretch searched is white space before the word, a few bytes
        // for almost every word: a loop costs less there than a call.
        std::size_t line_feed_from(std::string_view text, std::size_t from) const {
            for (std::size_t pos = from; pos < word; ++pos) {
                if (text[pos] == '\n') return pos;
            }
            return npos;
        }
    };

    // The "/"-separated run of a word: what a direct match of it would be.
    struct WordRun {
        std::size_t end = npos;         // the first blank or quote at or after the word
        std::size_t name_start = npos;  // after the last "/" of the run; npos without one
        std::size_t url_start = npos;   // the last "://" that ends by name_start
        std::size_t match_end = npos;   // end of a direct match; npos when the tail does not fit
        std::optional<std::string> name;
    };

    void scan_words() {
        const std::size_t size = text_.size();
        std::size_t pos = 0;
        std::size_t space_start = 0;
        while (pos < size) {
            const std::size_t space = space_length_at(text_, pos);
            if (space > 0) {
                pos += space;
                continue;
            }
            if (pos == 0 || space_start < pos || is_separator(text_[pos - 1])) {
                WordStart start{pos, space_start, npos};
                if (space_start > 0 && is_separator(text_[space_start - 1])) start.separator = space_start - 1;
                // Only a word after a separator, a line feed or at the text's
                // start has a command start before it; most words have none.
                if (start.separator != npos || space_start == 0 || start.line_feed_from(text_, space_start) != npos) {
                    visit(start);
                }
            }
            pos += char_length_at(text_, pos);
            // Within a word, an ASCII byte other than white space starts no
            // word unless a separator stands before it: such bytes are passed
            // over without the checks above, up to and including a separator.
            if (!is_separator(text_[pos - 1])) {
                while (pos < size && kInnerWordBytes[static_cast<unsigned char>(text_[pos])]) ++pos;
                if (pos < size && is_separator(text_[pos])) ++pos;
            }
            space_start = pos;
        }
    }

    // ASCII bytes other than white space and separators.
    static constexpr std::array<bool, 256> kInnerWordBytes = [] {
        std::array<bool, 256> bytes{};
        for (std::size_t byte = 0; byte < 0x80; ++byte) {
            const auto c = static_cast<char>(byte);
            bytes[byte] = c != ' ' && (byte < 0x09 || byte > 0x0D) && !is_separator(c);
        }
        return bytes;
    }();

    void visit(const WordStart& start) {
        const std::size_t by_separator = start.separator_start_from(text_, 0);
        const std::size_t by_line = start.line_start_from(text_, 0);
        if (may_start_head(text_.substr(start.word))) {
            try_interpreter_head(std::min(by_separator, by_line));
            if (by_line != by_separator) try_interpreter_head(std::max(by_separator, by_line));
        }
        if (by_separator != npos) direct_site(start, start.word, false);
        if (by_line != npos && ascii_istarts_with(text_.substr(start.word), "RUN") && start.word + 3 < text_.size() &&
            space_length_at(text_, start.word + 3) > 0) {
            direct_site(start, skip_spaces(text_, start.word + 3), true);
        }
    }

    // Whether the word at the start of `rest` can begin a command head, by its
    // first two bytes: "RUN", sudo, env or an interpreter (any case), a path
    // or a "$" variable. A byte outside ASCII among them is let through (LONG
    // S matches "s" ignoring case).
    static bool may_start_head(std::string_view rest) {
        const char first = rest.empty() ? '\0' : ascii_lower_char(rest[0]);
        const char second = rest.size() < 2 ? '\0' : ascii_lower_char(rest[1]);
        if (static_cast<unsigned char>(first) >= 0x80 || static_cast<unsigned char>(second) >= 0x80) return true;
        switch (first) {
            case '/':
            case '$': return true;
            case 'r':  // run, ruby
                return second == 'u';
            case 's':  // sh, sudo
                return second == 'h' || second == 'u';
            case 'e':  // env
                return second == 'n';
            case 'a':  // ash
            case 'z':  // zsh
                return second == 's';
            case 'b':  // bash
                return second == 'a';
            case 'f':  // fish
                return second == 'i';
            case 'n':  // node
                return second == 'o';
            case 'p':  // python, php, perl
                return second == 'y' || second == 'h' || second == 'e';
            default: return false;
        }
    }

    void try_interpreter_head(std::size_t start) {
        if (start == npos || start == last_head_attempt_) return;
        last_head_attempt_ = start;
        const auto head = interpreter_head().find(text_, start);
        if (head) visit_operands(start, head->end);
    }

    // The option words after the interpreter and the first other word.
    void visit_operands(std::size_t start, std::size_t after_interpreter) {
        if (visited_words_.empty()) visited_words_.assign(text_.size() + 1, false);
        std::size_t pos = after_interpreter;
        while (true) {
            const std::size_t word = skip_spaces(text_, pos);
            if (word == pos || word >= text_.size()) return;
            // A word seen from an earlier start gave every name there already.
            if (visited_words_[word]) return;
            visited_words_[word] = true;
            record_operand(start, word);
            const bool option = text_[word] == '-' && word + 1 < text_.size() && space_length_at(text_, word + 1) == 0;
            if (!option) return;
            pos = word;
            while (pos < text_.size() && space_length_at(text_, pos) == 0) pos += char_length_at(text_, pos);
        }
    }

    void record_operand(std::size_t start, std::size_t word) {
        const std::size_t first = is_quote(text_[word]) ? word + 1 : word;
        const std::size_t end = run_end(first);
        record_names_at(start, first, end);
        for (std::size_t pos = first; pos < end; ++pos) {
            if (text_[pos] == '/') record_names_at(start, pos + 1, end);
        }
    }

    // Every plain name that begins at `pos` (the interpreter shape needs
    // nothing after the name).
    void record_names_at(std::size_t start, std::size_t pos, std::size_t end) {
        const std::vector<std::size_t>& lengths = names_.plain_lengths_;
        std::string& key = key_buffer_;
        key.clear();
        while (pos < end && key.size() + 1 < lengths.size()) {
            const auto [c, length] = folded_at(text_, pos);
            if (c == 0 || c == '/' || c == '\\') return;
            key.push_back(c);
            pos += length;
            if (lengths[key.size()] > 0 && names_.plain_.count(key) > 0) interpreter_found_.try_emplace(key, start);
        }
    }

    std::size_t run_end(std::size_t pos) const {
        while (pos < text_.size() && !is_quote(text_[pos]) && space_length_at(text_, pos) == 0) {
            pos += char_length_at(text_, pos);
        }
        return pos;
    }

    // The direct match of the word at `word`, if the name is one of the set.
    void direct_site(const WordStart& start, std::size_t word, bool after_run_keyword) {
        if (word >= text_.size()) return;
        const std::size_t first = is_quote(text_[word]) ? word + 1 : word;
        const WordRun& run = word_run(first);
        if (!run.name || run.match_end == npos || run.name_start <= first) return;
        const std::string& name = *run.name;
        if (direct_found_.count(name) > 0) return;
        // Direct matches are taken one after the other: a URL match moves on to its end.
        const auto next = direct_next_.find(name);
        const std::size_t from = next == direct_next_.end() ? 0 : next->second;
        const std::size_t match_start = after_run_keyword ? start.line_start_from(text_, from)
                                                          : start.separator_start_from(text_, from);
        if (match_start == npos) return;
        if (run.url_start != npos && run.url_start >= first) {
            direct_next_[name] = run.match_end;
        } else {
            direct_found_.emplace(name, match_start);
        }
    }

    // Facts of the run of non-blank, non-quote characters around `first`,
    // shared by every word start inside it (a run may hold separators).
    const WordRun& word_run(std::size_t first) {
        if (run_.end != npos && first >= run_begin_ && first <= run_.end) return run_;
        run_ = WordRun{};
        run_begin_ = first;
        run_.end = run_end(first);
        const std::string_view run_text = text_.substr(first, run_.end - first);
        const std::size_t slash = run_text.rfind('/');
        if (slash == npos) return run_;
        run_.name_start = first + slash + 1;
        if (const std::size_t url = run_text.substr(0, slash + 1).rfind("://"); url != npos) {
            run_.url_start = first + url;
        }
        run_.match_end = direct_match_end(run_.end);
        std::string name;
        for (std::size_t pos = run_.name_start; pos < run_.end;) {
            const auto [c, length] = folded_at(text_, pos);
            if (c == 0 || c == '\\') return run_;
            name.push_back(c);
            pos += length;
        }
        if (names_.plain_.count(name) > 0) run_.name = std::move(name);
        return run_;
    }

    // The end of a direct match whose name ends at `name_end`: an optional
    // quote, then one white-space character or the end of the text.
    std::size_t direct_match_end(std::size_t name_end) const {
        const std::size_t size = text_.size();
        if (name_end == size) return size;
        if (!is_quote(text_[name_end])) return name_end + space_length_at(text_, name_end);
        if (name_end + 1 == size) return size;
        const std::size_t space = space_length_at(text_, name_end + 1);
        return space > 0 ? name_end + 1 + space : npos;
    }

    std::string_view text_;
    const FileNameSet& names_;
    bool known_ascii_;
    std::unordered_map<std::string, std::size_t> interpreter_found_;
    std::unordered_map<std::string, std::size_t> direct_found_;
    std::unordered_map<std::string, std::size_t> direct_next_;
    std::vector<bool> visited_words_;
    std::size_t last_head_attempt_ = npos;
    std::string key_buffer_;
    WordRun run_;
    std::size_t run_begin_ = 0;
};

std::unordered_map<std::string, std::size_t> script_execution_offsets(std::string_view script,
                                                                      const FileNameSet& names) {
    if (names.empty()) return {};
    // One look at the bytes for both: blanking keeps an ASCII script ASCII.
    const bool ascii = is_ascii(script);
    if (const std::optional<std::string> masked = blank_syntax_checks(script, ascii)) {
        return ExecutionScan(*masked, names, ascii).run();
    }
    return ExecutionScan(script, names, ascii).run();
}

namespace {

// The two execution patterns for one name.
class ExecutionPatterns {
public:
    explicit ExecutionPatterns(std::string_view name)
        : interpreter_(
              R"re((?im)(?:^\s*RUN\s+|[;&|]\s*|\n\s*)(?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?(?:(?:/[^\s]*/)?(?:ba|a|z|fi)?sh|(?:/[^\s]*/)?python(?:[0-9]+(?:\.[0-9]+)?)?|(?:/[^\s]*/)?php(?:[0-9]+(?:\.[0-9]+)?)?|(?:/[^\s]*/)?(?:node|perl|ruby)|\$\{?(?:PYTHON|PYTHON_BIN|PYTHON_EXECUTABLE)\}?)(?:\s+-\S+)*\s+["']?(?:[^\s"']*/)?)re" +
              regex_escape(name) + R"re(["']?)re"),
          direct_(R"re((?im)(?:^\s*RUN\s+|[;&|]\s*|\n\s*)["']?(?:\./|[^\s"']*/))re" + regex_escape(name) +
                  R"re(["']?(?:\s|$))re") {}

    std::optional<std::size_t> offset(std::string_view script) const {
        if (const std::optional<std::string> masked = without_syntax_checks(script)) return unmasked_offset(*masked);
        return unmasked_offset(script);
    }

private:
    std::optional<std::size_t> unmasked_offset(std::string_view script) const {
        if (const auto found = interpreter_.find(script)) return found->start;
        for (const RegexMatch& match : direct_.find_all(script)) {
            if (match.text.find("://") == std::string_view::npos) return match.start;
        }
        return std::nullopt;
    }

    Regex interpreter_;
    Regex direct_;
};

}  // namespace

std::optional<std::size_t> script_execution_offset_by_patterns(std::string_view script, std::string_view name) {
    return ExecutionPatterns(name).offset(script);
}

namespace {

// Names with and without an extension, in other cases, one that begins with
// another, one that looks like an option, one outside ASCII.
const std::vector<std::string> kExecutedNames = {"x.sh", "k.sh", "i.sh",      "x",  "a",
                                                 "sh",   "X.Sh", "i.sh.orig", "-x", "\u00e9"};

std::vector<std::string> execution_words() {
    std::vector<std::string> words = kExecutedNames;
    words.insert(words.end(), {"sh ",
                               "bash\t",
                               "/bin/sh ",
                               "python3.11 ",
                               "php8 ",
                               "$PYTHON ",
                               "${PYTHON_EXECUTABLE} ",
                               "ruby ",
                               "node ",
                               "sudo -E -u x ",
                               "env A=1 ",
                               "/usr/bin/env -i B=2 ",
                               "./",
                               "/tmp/",
                               "\"/opt/",
                               "https://h/",
                               "-c ",
                               "RUN ",
                               "-n ",
                               "-xn ",
                               "php -l ",
                               "perl ",
                               "-wc "});
    return words;
}

std::optional<std::size_t> offset_of(const std::unordered_map<std::string, std::size_t>& offsets,
                                     std::string_view name) {
    const auto found = offsets.find(FileNameSet::key_of(name));
    return found == offsets.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

std::vector<std::optional<std::size_t>> offsets_by_patterns(std::string_view script) {
    static const std::vector<ExecutionPatterns> patterns(kExecutedNames.begin(), kExecutedNames.end());
    std::vector<std::optional<std::size_t>> offsets;
    for (const ExecutionPatterns& name : patterns) offsets.push_back(name.offset(script));
    return offsets;
}

// All the names in one pass.
const FastPathPair kScriptExecutionOffsetsPair(
    "ScriptExecutionOffsets", FastPathContract::kEqual, execution_words,
    [](std::string_view script) {
        FileNameSet set;
        for (const std::string& name : kExecutedNames) set.add(name);
        const auto offsets = script_execution_offsets(script, set);
        std::vector<std::optional<std::size_t>> found;
        for (const std::string& name : kExecutedNames) found.push_back(offset_of(offsets, name));
        return found;
    },
    [](std::string_view script) { return offsets_by_patterns(script); });

// Each name alone, where a look at its copies may spare the pass.
const FastPathPair kScriptExecutionOffsetsOneNamePair(
    "ScriptExecutionOffsetsOneName", FastPathContract::kEqual, execution_words,
    [](std::string_view script) {
        std::vector<std::optional<std::size_t>> found;
        for (const std::string& name : kExecutedNames) {
            FileNameSet set;
            set.add(name);
            found.push_back(offset_of(script_execution_offsets(script, set), name));
        }
        return found;
    },
    [](std::string_view script) { return offsets_by_patterns(script); });

// The look at each copy of a plain name, in an ASCII script.
const FastPathPair kPlainNameExecutionScreenPair(
    "PlainNameExecutionScreen", FastPathContract::kMayMatch, execution_words,
    [](std::string_view script) {
        // The scan looks at the script with its syntax checks blanked.
        const std::optional<std::string> masked = without_syntax_checks(script);
        const std::string_view text = masked ? std::string_view(*masked) : script;
        std::vector<bool> may;
        for (const std::string& name : kExecutedNames) may.push_back(may_execute_plain_name(text, ascii_lower(name)));
        return may;
    },
    [](std::string_view script) {
        const bool ascii =
            std::all_of(script.begin(), script.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::vector<bool> executed;
        for (const std::optional<std::size_t>& offset : offsets_by_patterns(script)) {
            executed.push_back(ascii && offset.has_value());
        }
        return executed;
    });

// Names that begin with others of the set, looked for at those ones' copies.
const FastPathPair kScriptExecutionOffsetsNestedNamesPair(
    "ScriptExecutionOffsetsNestedNames", FastPathContract::kEqual, execution_words,
    [](std::string_view script) {
        // "x" with "x.sh" and "X.Sh"; "i.sh" with "i.sh.orig"; "sh", "k.sh" and "a".
        static const std::vector<std::vector<std::size_t>> kGroups = {{3, 0, 6}, {2, 7}, {5, 1, 4}};
        std::vector<std::optional<std::size_t>> found;
        for (const auto& group : kGroups) {
            FileNameSet set;
            for (const std::size_t i : group) set.add(kExecutedNames[i]);
            const auto offsets = script_execution_offsets(script, set);
            for (const std::size_t i : group) found.push_back(offset_of(offsets, kExecutedNames[i]));
        }
        return found;
    },
    [](std::string_view script) {
        const std::vector<std::optional<std::size_t>> offsets = offsets_by_patterns(script);
        std::vector<std::optional<std::size_t>> found;
        for (const std::size_t i : {3, 0, 6, 2, 7, 5, 1, 4}) found.push_back(offsets[i]);
        return found;
    });
}  // namespace

}  // namespace kilnar
