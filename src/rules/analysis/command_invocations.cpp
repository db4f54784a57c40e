#include "rules/analysis/command_invocations.hpp"

#include <algorithm>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/script_masks.hpp"
#include "rules/finding.hpp"
#include "support/fast_path.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// A name of a few letters (`go`, `apt`) has copies all over a script: words
// of other commands, paths, package names.
constexpr std::size_t kShortName = 4;
// A text shorter than this is masked whole: finding the last copy of a name
// costs about what masking a short text does.
constexpr std::size_t kLongRaw = 512;

std::string command_position_pattern(std::string_view name) {
    return R"((?:^|[;&|(\n]\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))" + regex_escape(name) + R"((?:\s|$))";
}

// An invocation of one of `names` (see command_invocation_span): a command
// position, the words that may stand before a command word, and the word in
// the group `command`. The RUN keyword is caseless either way, as the parser
// reads it.
std::string invocation_pattern(std::span<const std::string_view> names, NameCase name_case) {
    std::string alternatives;
    for (const std::string_view name : names) {
        if (!alternatives.empty()) alternatives += '|';
        alternatives += regex_escape(name);
    }
    return std::string(name_case == NameCase::Ignored ? "(?im)" : "(?m)") +
           R"((?:^\s*(?i:RUN)(?:\s+--[^\s]+)*\s+|[;&|()]\s*|^\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))"
           R"((?:[A-Za-z_][A-Za-z0-9_]*=\S*\s+)*(?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?)"
           "(?P<command>" +
           alternatives + R"()(?:\s|$))";
}

}  // namespace

ShellCommand::ShellCommand(std::string_view name)
    : name_(name),
      at_command_position_(command_position_pattern(name)),
      invocation_(std::span(&name, 1), NameCase::Ignored) {}

bool script_invokes_command(std::string_view script, const ShellCommand& command) {
    // The pattern needs the name literally; masking only removes text.
    if (find_screened(script, command.name_) == std::string_view::npos) return false;
    std::string storage;
    const std::string_view masked = script_command_text(script, storage);
    const std::size_t name = find_screened(masked, command.name_);
    if (name == std::string::npos) return false;
    // A match ends in a copy of the name and starts at most a keyword
    // ("until") and white space before it, so none starts before the first
    // copy's white space and keyword: the search begins there rather than
    // trying every position of the script before. Any byte outside ASCII
    // counts as white space here, a superset of what \s takes.
    std::size_t start = name;
    while (start > 0) {
        const auto byte = static_cast<unsigned char>(masked[start - 1]);
        if (byte < 0x80 && byte != '\v' && !is_ascii_white_space(static_cast<char>(byte))) break;
        --start;
    }
    return command.at_command_position_.is_match(masked, start >= 5 ? start - 5 : 0);
}

namespace {

constexpr bool is_pattern_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A word that may stand inside an invocation match before its command word:
// the RUN keyword and its flags, NAME=value words, sudo and its options, env
// and its options. Any byte outside ASCII lets a word through, as other
// white space may cut it into such words.
bool may_precede_command_word(std::string_view word) {
    if (word.front() == '-' || contains(word, "=")) return true;
    if (std::any_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return true;
    }
    return ascii_iequals(word, "run") || ascii_iequals(word, "sudo") || ascii_iequals(word, "env") ||
           ascii_iequals(word, "/usr/bin/env");
}

// Where the search for the first invocation match from `from` on may begin
// without missing one, when the first copy from `from` on of a name that can
// be its command word is at `copy`. A match holds a name, so none ends
// before that copy. From its command position to the name it holds only
// words that may precede a command word, so none starts before the nearest
// other word on the way back from that copy (words cut at ASCII white space,
// which the pattern's \s takes): the command position may lie inside that
// word (`x;wget`), no match spans it.
std::size_t invocation_search_start(std::string_view masked, std::size_t copy, std::size_t from) {
    // The word around the copy (when the copy does not begin it, as a
    // command word after a separator or within a longer word), then the
    // words before it. No match starts before `from`.
    std::size_t end = copy;
    while (end < masked.size() && !is_pattern_space(masked[end])) ++end;
    std::size_t start = copy;
    while (start > from && !is_pattern_space(masked[start - 1])) --start;
    if (start < copy && !may_precede_command_word(masked.substr(start, end - start))) return start;
    while (true) {
        while (start > from && is_pattern_space(masked[start - 1])) --start;
        if (start == from) return from;
        end = start;
        while (start > from && !is_pattern_space(masked[start - 1])) --start;
        if (!may_precede_command_word(masked.substr(start, end - start))) return start;
    }
}

bool is_outside_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Caselessly, "s" and "k" have case variants outside ASCII.
bool folds_outside_ascii(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const char lower = ascii_lower_char(c);
        return lower == 's' || lower == 'k' || is_outside_ascii(c);
    });
}

bool is_command_separator(char c) { return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '!'; }

// Whether the copy of a name at `copy`, `length` bytes, is the command word
// of the first invocation match from `from` on, judged from plain bytes,
// for a name that cannot precede a command word itself, when no earlier
// copy from `from` on is a command word. The copy is followed by white
// space or the text's end, and a command position the pattern sees from
// `from` lies before it: the text's start, or a line feed, ";", "&", "|",
// "(", ")" or "!" with blanks between. No match can take a later word then,
// unless the word holding the copy could stand before a command word
// (`A=x;apt-get apt`): it holds a separator before the copy and may precede
// a command word, which is left to the pattern.
bool command_word_by_bytes(std::string_view text, std::size_t copy, std::size_t length, std::size_t from) {
    const std::size_t end = copy + length;
    if (end < text.size() && !is_ascii_white_space(text[end])) return false;
    std::size_t before = copy;
    while (before > from && is_blank(text[before - 1])) --before;
    if (before == 0) return true;
    const char c = text[before - 1];
    if (c == '\n') return true;  // "^" looks behind `from`
    if (before == from || !is_command_separator(c)) return false;
    if (before < copy) return true;
    std::size_t word = before - 1;
    while (word > 0 && !is_pattern_space(text[word - 1])) --word;
    return !may_precede_command_word(text.substr(word, end - word));
}

// Whether plain bytes show that the copy of a name at `copy`, `length`
// bytes, is no command word of any match: an ASCII byte right after it that
// is no white space, or one right before it that is neither white space nor
// a byte a command position can end with. Bytes outside ASCII may be
// Unicode white space: they leave the question open.
bool no_command_word_by_bytes(std::string_view text, std::size_t copy, std::size_t length) {
    const std::size_t end = copy + length;
    if (end < text.size() && !is_outside_ascii(text[end]) && !is_pattern_space(text[end])) return true;
    if (copy == 0) return false;
    const char before = text[copy - 1];
    return !is_outside_ascii(before) && !is_pattern_space(before) && !is_command_separator(before);
}

bool is_keyword_prefix(std::string_view word) {
    return ascii_iequals(word, "then") || ascii_iequals(word, "do") || ascii_iequals(word, "if") ||
           ascii_iequals(word, "elif") || ascii_iequals(word, "while") || ascii_iequals(word, "until");
}

// Where a search for a match whose command word is the copy of a name at
// `copy`, `length` bytes, may stop: right after the byte that follows the
// copy. Only when no match can pass over the copy to a later command word:
// the copy's word (back to ASCII white space) can stand neither before a
// command word nor as a keyword before a command position, so no part of a
// match but its command word covers the copy. Then the search up to there
// finds the same first match a search of the whole text finds, if that match
// takes this copy. Nothing when the byte after is outside ASCII (white space
// perhaps, of several bytes) or the word may precede a command word.
std::optional<std::size_t> bounded_search_end(std::string_view text, std::size_t copy, std::size_t length) {
    const std::size_t end = copy + length;
    if (end < text.size() && is_outside_ascii(text[end])) return std::nullopt;
    std::size_t word = copy;
    while (word > 0 && !is_pattern_space(text[word - 1])) --word;
    const std::string_view whole = text.substr(word, end - word);
    if (may_precede_command_word(whole) || is_keyword_prefix(whole)) return std::nullopt;
    return std::min(end + 1, text.size());
}

}  // namespace

std::string command_search_text(const Instruction& instruction) {
    std::string masked = mask_comment_lines(mask_shell_arrays(instruction.raw));
    blank_continued_line_breaks(masked, instruction);
    return masked;
}

CommandWordPattern::CommandWordPattern(std::span<const std::string_view> names, NameCase name_case)
    : name_case_(name_case), pattern_(invocation_pattern(names, name_case)) {
    for (const std::string_view name : names) {
        if (name.empty()) throw InternalError("a command word pattern needs command names");
        names_.emplace_back(name);
        // A name that begins with another begins at a copy of the other.
        const bool begins_with_other = std::any_of(names.begin(), names.end(), [&](std::string_view other) {
            return other != name && name.starts_with(other);
        });
        if (!begins_with_other) screen_names_.emplace_back(name);
    }
    plain_bytes_decide_ = std::none_of(names.begin(), names.end(), may_precede_command_word);
    bounded_search_pays_ =
        std::none_of(names.begin(), names.end(), [](std::string_view name) { return name.size() < kShortName; });
    any_name_folds_outside_ascii_ = std::any_of(names.begin(), names.end(), folds_outside_ascii);
}

std::optional<ByteRange> CommandWordPattern::find(std::string_view text, std::size_t from) const {
    if (name_case_ == NameCase::Ignored && any_name_folds_outside_ascii_ &&
        std::any_of(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                    is_outside_ascii)) {
        return find_by_pattern(text, from);
    }
    // The copies of the names from `from` on, in text order: a match's
    // command word is one of them.
    const auto next_copy = [&](std::size_t at) {
        std::size_t first = std::string_view::npos;
        for (const std::string& name : screen_names_) {
            const std::size_t found = name_case_ == NameCase::Ignored ? ascii_ifind(text, name, at)
                                                                      : find_screened(text, name, at);
            first = std::min(first, found);
        }
        return first;
    };
    // The names a copy begins.
    const auto copy_names = [&](std::size_t copy, auto&& visit) {
        for (const std::string& name : names_) {
            const std::string_view copied = text.substr(copy, name.size());
            if (name_case_ == NameCase::Exact ? copied == name : ascii_iequals(copied, name)) {
                if (visit(name.size())) return true;
            }
        }
        return false;
    };
    for (std::size_t copy = next_copy(from); copy != std::string_view::npos; copy = next_copy(copy + 1)) {
        if (plain_bytes_decide_) {
            // Plain bytes decide the commonest copies: after a separator,
            // or inside a path or a longer word.
            std::optional<ByteRange> word;
            copy_names(copy, [&](std::size_t length) {
                if (command_word_by_bytes(text, copy, length, from)) word = ByteRange{copy, copy + length};
                return word.has_value();
            });
            if (word) return word;
            // The names whose copy here may still be a command word, and
            // how far a search for it must read.
            bool open = false;
            std::optional<std::size_t> bound;
            if (bounded_search_pays_) bound = 0;
            copy_names(copy, [&](std::size_t length) {
                if (no_command_word_by_bytes(text, copy, length)) return false;
                open = true;
                if (bound) {
                    const std::optional<std::size_t> end = bounded_search_end(text, copy, length);
                    bound = end ? std::optional(std::max(*bound, *end)) : std::nullopt;
                }
                return false;
            });
            if (!open) continue;
            if (bound) {
                // A match that takes this copy ends within the bound, and one
                // that takes a later copy starts after it: the rest of the
                // text is read only when this copy is no command word.
                const std::optional<ByteRange> word =
                    find_by_pattern(text.substr(0, *bound), invocation_search_start(text, copy, from));
                if (!word) continue;
                if (word->start == copy) return word;
            }
        }
        return find_by_pattern(text, invocation_search_start(text, copy, from));
    }
    return std::nullopt;
}

std::optional<ByteRange> CommandWordPattern::find_by_pattern(std::string_view text, std::size_t from) const {
    const std::optional<RegexCaptures> found = pattern_.captures(text, from);
    if (!found) return std::nullopt;
    const RegexMatch word = *found->name("command");
    return ByteRange{word.start, word.end};
}

std::size_t CommandWordPattern::match_end_bound(std::string_view text) const {
    if (name_case_ == NameCase::Ignored && any_name_folds_outside_ascii_ &&
        std::any_of(text.begin(), text.end(), is_outside_ascii)) {
        return text.size();
    }
    std::size_t bound = 0;
    for (const std::string& name : names_) {
        for (std::size_t at = 0;; ++at) {
            at = name_case_ == NameCase::Ignored ? ascii_ifind(text, name, at) : find_screened(text, name, at);
            if (at == std::string_view::npos) break;
            bound = std::max(bound, std::min(at + name.size() + 1, text.size()));
        }
    }
    return bound;
}

namespace {

// The first `end` (> 0) bytes of command_search_text(instruction) or more, when
// the masking of those bytes reads no later ones: without here-documents
// (whose bodies change how the line breaks before them are read) and
// without arrays (which a later line closes), a line is masked from its own
// text. Whole lines, so that a line's break is blanked as in the whole text.
std::string command_search_prefix(const Instruction& instruction, std::size_t end) {
    const std::string_view raw = instruction.raw;
    if (!instruction.heredocs.empty() || contains(raw, "=(")) return command_search_text(instruction);
    const std::size_t feed = raw.find('\n', end - 1);
    const std::string_view lines = raw.substr(0, feed == std::string_view::npos ? raw.size() : feed + 1);
    std::string masked = mask_comment_lines(lines);
    blank_continued_line_breaks(masked, instruction);
    return masked;
}

}  // namespace

Span command_invocation_span(std::string_view source, const Instruction& instruction, const ShellCommand& command) {
    // A match ends in a copy of the name and the byte after it: the text
    // after the line of the last copy is neither masked nor searched.
    // The copies of a short name, or in a short text, cost more to find
    // than the masking they spare.
    std::string masked;
    if (command.name().size() < kShortName || instruction.raw.size() < kLongRaw) {
        masked = command_search_text(instruction);
    } else {
        const std::size_t bound = command.invocation_.match_end_bound(instruction.raw);
        if (bound == 0) return instruction.span;
        masked = command_search_prefix(instruction, bound);
    }
    const std::optional<ByteRange> word = command.invocation_.find(masked);
    if (!word) return instruction.span;
    return raw_range_span(source, instruction, word->start, word->end);
}

namespace {

// The plain forms: the patterns tried at every position of the whole text.

constexpr std::string_view kInvokedNames[] = {"curl", "[[", "apt-get"};

std::bitset<std::size(kInvokedNames)> invoked_by_pattern(std::string_view script) {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> compiled;
        for (const std::string_view name : kInvokedNames) compiled.emplace_back(command_position_pattern(name));
        return compiled;
    }();
    std::string masked = mask_shell_arrays(script);
    blank_escaped_line_breaks(masked);
    std::bitset<std::size(kInvokedNames)> invoked;
    for (std::size_t i = 0; i < std::size(kInvokedNames); ++i) {
        invoked[i] = contains(script, kInvokedNames[i]) && patterns[i].is_match(masked);
    }
    return invoked;
}

const FastPathPair kScriptInvokesCommandPair(
    "ScriptInvokesCommand", FastPathContract::kEqual,
    [] { return std::vector<std::string>(std::begin(kInvokedNames), std::end(kInvokedNames)); },
    [](std::string_view script) {
        static const std::vector<ShellCommand> commands(std::begin(kInvokedNames), std::end(kInvokedNames));
        std::bitset<std::size(kInvokedNames)> invoked;
        for (std::size_t i = 0; i < commands.size(); ++i) invoked[i] = script_invokes_command(script, commands[i]);
        return invoked;
    },
    [](std::string_view script) { return invoked_by_pattern(script); });

// Names one of which is at the start of another, one that may itself stand
// before a command word, one inside another but not at its start, one that
// is a keyword before a command position, and one of the length whose copies
// are each searched within their own reach.
constexpr std::string_view kApt[] = {"apt-get", "apt"};
constexpr std::string_view kSudo[] = {"sudo"};
constexpr std::string_view kGet[] = {"get", "apt-get"};
constexpr std::string_view kDo[] = {"do"};
constexpr std::string_view kWget[] = {"wget"};  // long enough to be searched copy by copy

const std::vector<CommandWordPattern>& word_patterns() {
    static const std::vector<CommandWordPattern> patterns = {
        CommandWordPattern(kApt, NameCase::Exact),    CommandWordPattern(kApt, NameCase::Ignored),
        CommandWordPattern(kSudo, NameCase::Ignored), CommandWordPattern(kGet, NameCase::Exact),
        CommandWordPattern(kDo, NameCase::Exact),     CommandWordPattern(kWget, NameCase::Ignored)};
    return patterns;
}

// Searches from the start, a third and half of the text (each moved to a
// character's start).
std::vector<std::size_t> search_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t from : {std::size_t{0}, text.size() / 3, text.size() / 2}) {
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
        starts.push_back(from);
    }
    return starts;
}

template <bool kScreened>
std::vector<std::optional<ByteRange>> command_words(std::string_view text) {
    std::vector<std::optional<ByteRange>> words;
    for (const CommandWordPattern& pattern : word_patterns()) {
        for (const std::size_t from : search_starts(text)) {
            words.push_back(kScreened ? pattern.find(text, from) : pattern.find_by_pattern(text, from));
        }
    }
    return words;
}

const FastPathPair kCommandWordPatternPair(
    "CommandWordPattern", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"apt",  "apt-get", "APT", "get", "sudo ", "SUDO", "-E ",   "env ",
                                        "A=1 ", "-u;",     "x;",  "do ", "do",    "apt ", "wget ", "WGET"};
    },
    [](std::string_view text) { return command_words<true>(text); },
    [](std::string_view text) { return command_words<false>(text); });

}  // namespace

namespace {

constexpr std::string_view kLocatedNames[] = {"wget", "ssh"};

// The plain form of command_invocation_span: the invocation pattern searched
// in the whole masked text from its start.
Span invocation_span_by_pattern(std::string_view source, const Instruction& instruction, std::size_t name) {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> compiled;
        for (const std::string_view located : kLocatedNames) {
            compiled.emplace_back(
                R"((?im)(?:^\s*RUN(?:\s+--[^\s]+)*\s+|[;&|()]\s*|^\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))"
                R"((?:[A-Za-z_][A-Za-z0-9_]*=\S*\s+)*(?:sudo(?:\s+-\S+)*\s+)?)"
                R"((?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?)"
                "(?P<command>" +
                regex_escape(located) + R"()(?:\s|$))");
        }
        return compiled;
    }();
    std::string masked = mask_comment_lines(mask_shell_arrays(instruction.raw));
    blank_continued_line_breaks(masked, instruction);
    const auto found = patterns[name].captures(masked);
    if (!found) return instruction.span;
    const RegexMatch word = *found->name("command");
    return raw_range_span(source, instruction, word.start, word.end);
}

// Where each name's word stands in a RUN made of the text, when it is found:
// as it is, and with a last line that makes the RUN long enough to be
// masked only up to the line of a name's last copy.
template <typename Locate>
std::vector<std::optional<Span>> located_words(std::string_view text, Locate&& locate) {
    std::vector<std::optional<Span>> spans;
    for (const bool lengthened : {false, true}) {
        const std::string source = "RUN " + std::string(text) + (lengthened ? "\n" + std::string(kLongRaw, 'x') : "");
        Instruction run;
        run.keyword = "RUN";
        run.raw = source;
        run.span = offset_to_line_column(source, 0, 0, source.size());
        for (std::size_t name = 0; name < std::size(kLocatedNames); ++name) {
            const Span span = locate(source, run, name);
            spans.push_back(span == run.span ? std::nullopt : std::optional<Span>(span));
        }
    }
    return spans;
}

const FastPathPair kCommandInvocationSpanPair(
    "CommandInvocationSpan", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"wget",          "WGET ", "ssh ",     "\u017Fsh ", "RUN ",     "--mount=x ",
                                        "A=1 ",          "A=x;",  "Awget=1 ", "sudo ",     "-E ",      "env ",
                                        "/usr/bin/env ", "then ", "xthen ",   "# ",        "PKGS=(\n", "\n)",
                                        "-u;",           "do ",   "wget "};
    },
    [](std::string_view text) {
        static const std::vector<ShellCommand> commands(std::begin(kLocatedNames), std::end(kLocatedNames));
        return located_words(text, [](std::string_view source, const Instruction& run, std::size_t name) {
            return command_invocation_span(source, run, commands[name]);
        });
    },
    [](std::string_view text) { return located_words(text, invocation_span_by_pattern); });

}  // namespace

}  // namespace kilnar
