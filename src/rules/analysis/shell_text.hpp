#pragma once
// Shell-text helpers shared by the checks that look inside RUN scripts.
//
// Masking blanks text that must not count as commands while keeping every
// byte offset: masked bytes become spaces, carriage returns and line feeds
// stay, a multi-byte character becomes as many spaces as it had bytes. So
// lines, columns and offsets computed on a masked copy hold for the original.
//
// Command names are given as ShellCommand values, which compile their two
// patterns once: hold them in function-local statics or static tables, e.g.
//     static const ShellCommand sudo("sudo");
//     if (script_invokes_command(script, sudo)) ...
#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/finding.hpp"
#include "support/regex.hpp"

namespace kilnar {

// A half-open byte range [start, end) of the text that was passed in.
struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The script a RUN instruction runs: its `arguments_without_flags`, then for
// each here-document in order a line feed and the body.
std::string run_script_text(const Instruction& run);

// `run_script_text(run)` without the copy where there is nothing to join:
// a view of the arguments when the RUN has no here-document.
class RunScriptView {
public:
    explicit RunScriptView(const Instruction& run);

    std::string_view text() const { return joined_ ? std::string_view(*joined_) : arguments_; }

    // The bytes of `part`, a view into text() without a line feed (such as a
    // word), as a view into the instruction's own texts, which outlives this.
    std::string_view lasting_view(std::string_view part) const;

private:
    const Instruction* run_;
    std::string_view arguments_;
    std::optional<std::string> joined_;  // only with here-documents
};

// Whether `run_script_text(run)` holds `text` (which has no line feed, so it
// cannot span a join), without building the script.
bool run_script_holds(const Instruction& run, std::string_view text);

// The text with every comment line blanked from its "#" to its end: a line
// whose first non-white-space character is "#" but that does not begin with
// "#!". A "#" after other text on the line is not a comment here.
std::string mask_comment_lines(std::string_view text);

// The text with every multi-line array assignment blanked: `name=(` through
// the ")" that is the first non-blank character of a later line. One-line
// arrays (`pkgs=(a b)`) are left alone.
std::string mask_shell_arrays(std::string_view text);

// Blanks each escaped line break of [from, to) of `text` in place: a line
// feed (with a carriage return before it) after an odd run of backslashes,
// and that last backslash. A line that such a break continues does not
// start a command, as the shell reads the two lines as one.
void blank_escaped_line_breaks(std::string& text, std::size_t from = 0, std::size_t to = std::string::npos);

// Blanks, in place, the line breaks of an instruction's `raw` text (or a copy
// of it masked as above, same length) that do not start a new command: each
// line feed that continues the instruction, with the escape character and
// blanks before it, which turns comment and empty lines inside the
// continuation into blank stretches; and each escaped line break of a
// here-document body. What stays is a line feed that opens a here-document
// body's line: a script's line starts there. So "^" (multi-line) matches
// only where a command may begin, and a word after a continued line break
// follows the text before it as it would on one line: the continued
// `apk add \ go` (backslash, line feed) reads as `apk add    go`.
void blank_continued_line_breaks(std::string& raw, const Instruction& instruction);

// A set of bytes with a table lookup, for scanners that skip the bytes that
// cannot change their state instead of stepping over each one.
class ByteSet {
public:
    constexpr explicit ByteSet(std::string_view bytes, std::string_view more_bytes = {}) {
        for (const char c : bytes) members_[static_cast<unsigned char>(c)] = true;
        for (const char c : more_bytes) members_[static_cast<unsigned char>(c)] = true;
    }

    constexpr void add(char c) { members_[static_cast<unsigned char>(c)] = true; }
    constexpr bool has(char c) const { return members_[static_cast<unsigned char>(c)]; }

    // The first position from `pos` on whose byte is in the set; the text's
    // length when there is none.
    std::size_t next_in(std::string_view text, std::size_t pos) const {
        while (pos < text.size() && !has(text[pos])) ++pos;
        return pos;
    }

private:
    std::array<bool, 256> members_{};
};

// The quote and escape state of a byte-by-byte scan of shell text: a quote
// opens a stretch that only the same quote closes (the other quote is an
// ordinary byte inside it), and a backslash escapes the next byte except
// inside single quotes.
struct QuoteScan {
    char quote = 0;        // the open quote byte, 0 outside quotes
    bool escaped = false;  // the next byte is escaped

    // The byte about to be stepped over stands outside quotes, unescaped.
    bool outside_quotes() const { return quote == 0 && !escaped; }

    void step(char c) {
        if (escaped) {
            escaped = false;
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"') {
                escaped = true;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\') {
            escaped = true;
        }
    }
};

// Where a QuoteScan must look next: the first position from `pos` on whose
// byte can change the scan in its present state, or is one of the bytes the
// caller watches outside quotes or inside double quotes; the scan steps over
// every byte before it unchanged. After a backslash the next byte is next.
// The text's length when there is none.
class QuoteScanStops {
public:
    constexpr QuoteScanStops(std::string_view unquoted, std::string_view double_quoted)
        : unquoted_("\"'\\", unquoted), single_quoted_("'"), double_quoted_("\"\\", double_quoted) {}

    std::size_t next(const QuoteScan& scan, std::string_view text, std::size_t pos) const {
        if (scan.escaped) return pos;
        const ByteSet& stops = scan.quote == 0 ? unquoted_ : scan.quote == '\'' ? single_quoted_ : double_quoted_;
        return stops.next_in(text, pos);
    }

private:
    ByteSet unquoted_;
    ByteSet single_quoted_;
    ByteSet double_quoted_;
};

// Whether positions of a script lie in quoted text, which runs nothing:
// inside single or double quotes (as QuoteScan reads them), except inside
// the command string of a shell's -c option, which that shell runs
// (`sh -c "pip install x"`, `bash -lc '...'`, the exec form's
// ["sh", "-c", "..."]). A comment (a "#" that begins a word outside quotes,
// to the line's end) is no quoted text and opens no quote. Positions are
// asked for in non-decreasing order, so the script is read once.
//     QuotedTextCursor quoted(script);
//     for (const auto& match : matches) if (quoted.inert_at(match.start)) continue; ...
class QuotedTextCursor {
public:
    explicit QuotedTextCursor(std::string_view script) : script_(script) {}

    bool inert_at(std::size_t position);

private:
    bool opens_shell_command_string(std::size_t quote) const;

    std::string_view script_;
    QuoteScan scan_;
    std::size_t scanned_ = 0;        // the bytes before it are read
    std::size_t command_start_ = 0;  // after the last separator or line feed outside quotes
    std::size_t quote_start_ = 0;    // the open quote byte
    std::optional<bool> command_string_;  // whether that quote opens a -c command string, once asked
};

// The command segments of a script: the ranges between runs of unquoted,
// unescaped "&", ";" and "|". Quotes and backslashes are honoured (backslash
// is literal inside single quotes); ranges keep their surrounding blanks and
// empty segments are dropped, so "a && b" gives "a " and " b". With `until`,
// only the segments that start at or before it: the rest is not scanned.
std::vector<ByteRange> command_segment_ranges(std::string_view text,
                                              std::size_t until = std::string_view::npos);

// The command segments of one text, asked for the segment that holds each of
// a series of non-decreasing positions (such as successive matches in it).
class SegmentCursor {
public:
    explicit SegmentCursor(std::string_view text) : segments_(command_segment_ranges(text)) {}

    // The first segment that contains `position` (start <= position < end);
    // none when the position lies between segments or past the last one.
    std::optional<ByteRange> segment_at(std::size_t position);

private:
    std::vector<ByteRange> segments_;
    std::size_t next_ = 0;
};

// The pieces of `text` between every "&", ";" and "|" character, quotes
// ignored and empty pieces kept: "a && b" gives "a ", "" and " b".
std::vector<std::string_view> split_at_separator_characters(std::string_view text);

// The pieces of `split_at_separator_characters(text)` that hold `needle`
// (which has no "&", ";" or "|"), in order and each once, passed to `visit`
// until it returns true; whether it did. The pieces are found from the
// needle's occurrences, so a text without the needle is only searched.
template <typename Visit>
bool any_separator_piece_holding(std::string_view text, std::string_view needle, Visit&& visit) {
    const auto is_separator = [](char c) { return c == '&' || c == ';' || c == '|'; };
    std::size_t found = text.find(needle);
    while (found != std::string_view::npos) {
        std::size_t start = found;
        while (start > 0 && !is_separator(text[start - 1])) --start;
        std::size_t end = found + needle.size();
        while (end < text.size() && !is_separator(text[end])) ++end;
        if (visit(text.substr(start, end - start))) return true;
        if (end == text.size()) break;
        found = text.find(needle, end + 1);
    }
    return false;
}

// The words of a text as a shell would group them, without interpreting
// them: words end at ASCII white space outside quotes; a single or double
// quote runs to the same quote character (inside double quotes a backslash
// keeps the next byte in the stretch), and the quotes stay part of the word.
// An unterminated quote runs to the end of the text.
std::vector<ByteRange> quoted_word_ranges(std::string_view text);

// True when some segment (split at every "&", ";", "|", quotes ignored) has a
// word whose last "/" component is "rm" followed by a word that, stripped of
// surrounding quotes and trailing ")", "," and backslashes, is `path`, a path
// below it ("path/...") or the path with a wildcard ("path*"). Only the first
// "rm" of a segment counts, and its command position is not checked.
bool removes_path(std::string_view script, std::string_view path);

// How command names are compared: exactly, as the shell runs them, or
// caselessly, as some rules look for them in an instruction's raw text.
enum class NameCase { Exact, Ignored };

// The words of a fixed list of command names that stand at a command
// position as command_invocation_span reads one (positions, then NAME=value
// words, sudo and env prefixes), each followed by white space or a line end.
// Search a masked text (command_search_text, or a script with its arrays
// masked and escaped line breaks blanked) where line starts matter. Given a
// command segment as the whole text, its start is a command position. The
// pattern is tried only from near the first copy of a name on, not at every
// position of the text before it.
//     static constexpr std::string_view names[] = {"apt-get", "apt"};
//     static const CommandWordPattern apt(names, NameCase::Exact);
//     for (auto word = apt.find(text); word; word = apt.find(text, word->end)) ...
class CommandWordPattern {
public:
    // Names not empty.
    CommandWordPattern(std::span<const std::string_view> names, NameCase name_case);

    // The word of the first match that starts at or after `from`: its byte
    // range in `text`.
    std::optional<ByteRange> find(std::string_view text, std::size_t from = 0) const;

    // The same without the screen: the pattern tried at every position from
    // `from` on, for tests.
    std::optional<ByteRange> find_by_pattern(std::string_view text, std::size_t from = 0) const;

private:
    NameCase name_case_;
    std::vector<std::string> names_;
    std::vector<std::string> screen_names_;  // the names that begin with no other name
    bool plain_bytes_decide_ = false;        // no name may precede a command word
    bool any_name_folds_outside_ascii_ = false;
    Regex pattern_;
};

// A command name with its compiled patterns.
class ShellCommand {
public:
    explicit ShellCommand(std::string_view name);

    const std::string& name() const { return name_; }

private:
    friend bool script_invokes_command(std::string_view script, const ShellCommand& command);
    friend Span command_invocation_span(std::string_view source, const Instruction& instruction,
                                        const ShellCommand& command);

    std::string name_;
    Regex at_command_position_;       // used by script_invokes_command
    CommandWordPattern invocation_;  // used by command_invocation_span, caseless
};

// True when the script (multi-line arrays masked, escaped line breaks
// blanked) runs the command at a command position: at the very start of the
// script, after one of ; & | ( or a line feed (white space allowed), after
// then/do/if/elif/while/until and white space, or after "!". The name must be
// followed by white space or the end of the script. Case-sensitive. `sudo apt-get` and `env X=1 apt-get`
// do NOT invoke "apt-get" in this sense; `echo curl` does not invoke "curl".
bool script_invokes_command(std::string_view script, const ShellCommand& command);

// The commands of a fixed list that a script may invoke, found in one pass
// for the whole list instead of one search per name. Where
// `script_invokes_command` accepts a name, the bytes around it are white
// space, ";", "&", "|", "(", "!" or the script's ends, so only a word
// between such bytes (any byte outside ASCII also counts as one: a superset)
// can be an invocation. A script holding "=(" (arrays, which the command
// check masks first) is not screened: every command may be invoked.
//     static const InvocationScreen screen = InvocationScreen::of(commands);
//     const InvocationScreen::Bits maybe = screen.candidates(script);
//     if (maybe[i] && script_invokes_command(script, commands[i])) ...
//
// For a RUN, `candidates_in_run` answers from one pass over its script that
// every screen of the file shares (while a LintScope is open): that pass
// looks for the words of a fixed list of command names that checks screen
// for (`kSharedScreenNames`), so the script is read once, not once per check.
class InvocationScreen {
public:
    static constexpr std::size_t kMaxCommands = 32;
    using Bits = std::bitset<kMaxCommands>;

    // At most kMaxCommands names, none empty.
    explicit InvocationScreen(std::vector<std::string_view> names);
    // The names of the commands, in their order.
    static InvocationScreen of(std::span<const ShellCommand> commands);

    // Bit i set: the script may invoke names[i].
    Bits candidates(std::string_view script) const;

    // `candidates(script)` or more, for a `script` whose words are all words
    // of `run_script_text(run)`: that text itself, the RUN's arguments alone,
    // or either with some white-space separated words blanked.
    Bits candidates_in_run(const Instruction& run, std::string_view script) const;

private:
    std::vector<std::string> names_;
    std::vector<std::size_t> shared_index_;  // each name's place in the shared list, when all have one
    std::size_t shortest_ = 0;
    std::size_t longest_ = 0;
    ByteSet first_bytes_{""};
};

// The command names whose words the shared pass over a RUN script looks
// for; an InvocationScreen whose names are all here shares that pass.
inline constexpr std::array<std::string_view, 38> kSharedScreenNames = {
    "powershell", "powershell.exe", "pwsh",    "pwsh.exe", "cmd",      "cmd.exe",  "[[",       "source",
    "declare",    "mapfile",        "readarray", "ssh",    "vim",      "nano",     "emacs",    "shutdown",
    "reboot",     "service",        "systemctl", "ifconfig", "iwconfig", "free",   "top",      "htop",
    "mount",      "umount",         "sudo",    "curl",     "wget",     "go",       "npm",      "apt",
    "apt-get",    "apk",            "pip",     "pip3",     "dnf",      "yum",
};

// Bit i set: a word between the bytes that can stand around an invocation
// (see InvocationScreen) is kSharedScreenNames[i]; all set when the text
// holds "=(".
using SharedScreenBits = std::bitset<64>;
SharedScreenBits shared_screen_words(std::string_view script);

// `shared_screen_words(run_script_text(run))`, found once per RUN while a
// LintScope for its file is open.
SharedScreenBits run_shared_screen_words(const Instruction& run);

// An instruction's `raw` text as command_invocation_span searches it, of the
// same length: multi-line arrays and comment lines masked, and the line
// breaks that start no command blanked (blank_continued_line_breaks).
std::string command_search_text(const Instruction& instruction);

// The span of the command word of the first invocation of the command in the
// instruction's `raw` text (multi-line arrays and comment lines masked, line
// breaks that do not start a command blanked by blank_continued_line_breaks),
// else the instruction's whole `span`. Case-insensitive; command positions are
// those above plus after the RUN keyword and its --flags, after ")" and at a
// line start that survives the blanking; NAME=value words, then a
// `sudo [-opts]` and then an `env`/`/usr/bin/env` prefix with options and
// NAME=value words may stand before the command.
Span command_invocation_span(std::string_view source, const Instruction& instruction, const ShellCommand& command);

// The source span of the byte range [start, end) of the instruction's `raw`
// text (which begins at its span's start offset), e.g. a match in `raw`.
Span raw_range_span(std::string_view source, const Instruction& instruction, std::size_t start, std::size_t end);

// The spans of many byte ranges of one instruction's `raw` text, taken in
// increasing order: each is counted on from the one before, so a RUN with
// thousands of matches costs one pass over its text, not one per match.
class RawSpanCursor {
public:
    RawSpanCursor(std::string_view source, const Instruction& instruction) : locator_(source, instruction.span) {}

    Span span(std::size_t start, std::size_t end) { return locator_.span(start, end); }

private:
    SpanLocator locator_;  // anchored at the instruction's start
};

}  // namespace kilnar
