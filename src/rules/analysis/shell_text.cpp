#include "rules/analysis/shell_text.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "rules/analysis/lint_scope.hpp"
#include "rules/finding.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// Blanks [start, end) of `text` in place, keeping carriage returns and line
// feeds. Ranges always start and end on character boundaries, so the result
// stays valid UTF-8.
void blank_range(std::string& text, std::size_t start, std::size_t end) {
    char* const first = text.data() + start;
    const std::size_t length = end - start;
    // Most ranges (a comment line's text) hold no line break: filled at once.
    if (std::memchr(first, '\n', length) == nullptr && std::memchr(first, '\r', length) == nullptr) {
        std::memset(first, ' ', length);
        return;
    }
    for (std::size_t i = start; i < end; ++i) {
        if (text[i] != '\r' && text[i] != '\n') text[i] = ' ';
    }
}

bool is_segment_separator(char c) { return c == '&' || c == ';' || c == '|'; }

// Blanks [start, end) of `text` in place, line feeds and carriage returns too.
void blank_all(std::string& text, std::size_t start, std::size_t end) {
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
}

// Where the escaped line break whose line feed is at `feed` begins (its
// last backslash), looking no further back than `from`; none when the line
// feed is not escaped.
std::optional<std::size_t> escaped_line_break_start(std::string_view text, std::size_t from, std::size_t feed) {
    std::size_t end = feed;
    if (end > from && text[end - 1] == '\r') --end;
    std::size_t backslashes = 0;
    while (end - backslashes > from && text[end - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return std::nullopt;
    return end - 1;
}

std::string_view last_path_component(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// An `rm` operand with its quoting and trailing punctuation stripped.
std::string_view rm_operand(std::string_view word) {
    word = trim_quotes(word);
    const std::size_t last = word.find_last_not_of("),\\");
    return last == std::string_view::npos ? std::string_view{} : word.substr(0, last + 1);
}

bool operand_names_path(std::string_view operand, std::string_view path) {
    if (operand == path) return true;
    return operand.size() > path.size() && operand.starts_with(path) &&
           (operand[path.size()] == '/' || operand[path.size()] == '*');
}

bool segment_removes_path(std::string_view segment, std::string_view path) {
    const std::vector<std::string_view> words = split_white_space(segment);
    std::size_t rm = 0;
    while (rm < words.size() && last_path_component(words[rm]) != "rm") ++rm;
    for (std::size_t i = rm + 1; i < words.size(); ++i) {
        const std::string_view operand = rm_operand(words[i]);
        if (!operand.empty() && operand_names_path(operand, path)) return true;
    }
    return false;
}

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

std::string run_script_text(const Instruction& run) {
    std::string script(run.arguments_without_flags);
    for (const Heredoc& heredoc : run.heredocs) {
        script += '\n';
        script += heredoc.body;
    }
    return script;
}

RunScriptView::RunScriptView(const Instruction& run) : run_(&run), arguments_(run.arguments_without_flags) {
    if (!run.heredocs.empty()) joined_ = run_script_text(run);
}

std::string_view RunScriptView::lasting_view(std::string_view part) const {
    if (!joined_) return part;
    // The script is the arguments, then a line feed and a body per
    // here-document: a stretch without a line feed lies in one of them.
    std::size_t offset = static_cast<std::size_t>(part.data() - joined_->data());
    if (offset + part.size() <= arguments_.size()) return arguments_.substr(offset, part.size());
    offset -= arguments_.size();
    for (const Heredoc& heredoc : run_->heredocs) {
        offset -= 1;  // the line feed before the body
        if (offset + part.size() <= heredoc.body.size()) return heredoc.body.substr(offset, part.size());
        offset -= heredoc.body.size();
    }
    throw InternalError("a view into a RUN script crosses a line feed");
}

bool run_script_holds(const Instruction& run, std::string_view text) {
    if (contains(run.arguments_without_flags, text)) return true;
    return std::any_of(run.heredocs.begin(), run.heredocs.end(),
                       [&](const Heredoc& heredoc) { return contains(heredoc.body, text); });
}

std::string mask_comment_lines(std::string_view text) {
    std::string masked(text);
    std::size_t line_start = 0;
    while (line_start < text.size()) {
        const std::size_t feed = text.find('\n', line_start);
        const std::size_t line_end = feed == std::string_view::npos ? text.size() : feed + 1;
        std::size_t pos = line_start;
        while (pos < line_end) {
            const std::size_t length = white_space_length_at(text, pos);
            if (length == 0) break;
            pos += length;
        }
        if (pos < line_end && text[pos] == '#' && text.substr(pos, 2) != "#!") {
            blank_range(masked, pos, feed == std::string_view::npos ? line_end : feed);
        }
        line_start = line_end;
    }
    return masked;
}

std::string mask_shell_arrays(std::string_view text) {
    std::string masked(text);
    if (!contains(text, "=(")) return masked;
    static const Regex array(R"((?ms)\b[A-Za-z_][A-Za-z0-9_]*=\(\s*.*?^\s*\))");
    for (const RegexMatch& match : array.find_all(text)) blank_range(masked, match.start, match.end);
    return masked;
}

void blank_escaped_line_breaks(std::string& text, std::size_t from, std::size_t to) {
    to = std::min(to, text.size());
    for (std::size_t feed = text.find('\n', from); feed < to; feed = text.find('\n', feed + 1)) {
        if (const auto start = escaped_line_break_start(text, from, feed)) blank_all(text, *start, feed + 1);
    }
}

void blank_continued_line_breaks(std::string& raw, const Instruction& instruction) {
    // The here-document bodies, as ranges of `raw`, in text order.
    std::vector<ByteRange> bodies;
    for (const Heredoc& heredoc : instruction.heredocs) {
        const std::uint64_t base = instruction.span.start_offset;
        if (heredoc.body_span.start_offset < base) continue;
        const std::size_t start = std::min<std::uint64_t>(heredoc.body_span.start_offset - base, raw.size());
        const std::size_t end = std::min<std::uint64_t>(heredoc.body_span.end_offset - base, raw.size());
        bodies.push_back({start, std::max(start, end)});
    }
    std::size_t body = 0;
    std::size_t line_start = 0;
    for (std::size_t feed = raw.find('\n'); feed != std::string::npos; feed = raw.find('\n', feed + 1)) {
        while (body < bodies.size() && bodies[body].end < feed + 1) ++body;
        if (body < bodies.size() && bodies[body].start <= feed + 1) {
            // A body line starts after it: a script line, unless escaped.
            if (feed >= bodies[body].start) {
                if (const auto start = escaped_line_break_start(raw, bodies[body].start, feed)) {
                    blank_all(raw, *start, feed + 1);
                }
            }
        } else {
            // The instruction goes on after an escape character, or after a
            // comment or empty line inside the continuation.
            std::size_t end = feed;
            while (end > line_start && (raw[end - 1] == ' ' || raw[end - 1] == '\t' || raw[end - 1] == '\r')) --end;
            if (end > line_start && (raw[end - 1] == '\\' || raw[end - 1] == '`')) --end;
            blank_all(raw, end, feed + 1);
        }
        line_start = feed + 1;
    }
}

std::vector<ByteRange> command_segment_ranges(std::string_view text, std::size_t until) {
    std::vector<ByteRange> ranges;
    std::size_t segment_start = 0;
    static constexpr QuoteScanStops kStops("&;|", "");
    QuoteScan scan;
    std::size_t i = 0;
    while (i < text.size()) {
        i = kStops.next(scan, text, i);
        if (i == text.size()) break;
        const char c = text[i];
        if (scan.outside_quotes() && is_segment_separator(c)) {
            if (segment_start < i) ranges.push_back({segment_start, i});
            while (i < text.size() && is_segment_separator(text[i])) ++i;
            segment_start = i;
            if (segment_start > until) return ranges;
            continue;
        }
        scan.step(c);
        ++i;
    }
    if (segment_start < text.size()) ranges.push_back({segment_start, text.size()});
    return ranges;
}

bool QuotedTextCursor::inert_at(std::size_t position) {
    // Outside quotes, separators, "(", line feeds and "#" matter too; every
    // other byte leaves the scan as it is and is stepped over in a run.
    static constexpr QuoteScanStops kStops("&;|(\n#", "");
    position = std::min(position, script_.size());
    while (scanned_ < position) {
        scanned_ = std::min(kStops.next(scan_, script_, scanned_), position);
        if (scanned_ == position) break;
        const char c = script_[scanned_];
        if (scan_.outside_quotes()) {
            if (is_segment_separator(c) || c == '\n' || c == '(') {
                command_start_ = scanned_ + 1;
            } else if (c == '#' && (scanned_ == 0 || is_ascii_white_space(script_[scanned_ - 1]) ||
                                    is_segment_separator(script_[scanned_ - 1]))) {
                const std::size_t comment_end = std::min(script_.find('\n', scanned_), script_.size());
                if (position < comment_end) return false;
                scanned_ = comment_end;
                continue;
            }
        }
        const bool was_quoted = scan_.quote != 0;
        scan_.step(c);
        if (!was_quoted && scan_.quote != 0) {
            quote_start_ = scanned_;
            command_string_.reset();
        }
        ++scanned_;
    }
    if (scan_.quote == 0) return false;
    if (!command_string_) command_string_ = opens_shell_command_string(quote_start_);
    return !*command_string_;
}

bool QuotedTextCursor::opens_shell_command_string(std::size_t quote) const {
    // The words before the quote, in its command: quotes and the exec form's
    // brackets and commas only separate them here.
    static constexpr ByteSet kSeparators(" \t\n\v\f\r\"',[]");
    const std::string_view before = script_.substr(command_start_, quote - command_start_);
    if (before.empty() || !kSeparators.has(before.back())) return false;  // the quote begins no word
    std::vector<std::string_view> words;
    for (std::size_t pos = 0; pos < before.size();) {
        while (pos < before.size() && kSeparators.has(before[pos])) ++pos;
        const std::size_t end = kSeparators.next_in(before, pos);
        if (end > pos) words.push_back(before.substr(pos, end - pos));
        pos = end;
    }
    if (words.empty()) return false;
    const std::string_view option = words.back();
    const bool c_option = option.size() >= 2 && option[0] == '-' && option[1] != '-' &&
                          std::all_of(option.begin() + 1, option.end(), is_ascii_letter) && contains(option, "c");
    if (!c_option) return false;
    static constexpr std::string_view kShells[] = {"sh", "bash", "ash", "dash", "zsh", "ksh", "fish"};
    return std::any_of(words.begin(), words.end() - 1, [](std::string_view word) {
        const std::string_view name = last_path_component(word);
        return std::find(std::begin(kShells), std::end(kShells), name) != std::end(kShells);
    });
}

std::optional<ByteRange> SegmentCursor::segment_at(std::size_t position) {
    if (next_ > 0 && position < segments_[next_ - 1].end) next_ = 0;  // asked out of order: start over
    while (next_ < segments_.size() && segments_[next_].end <= position) ++next_;
    if (next_ == segments_.size() || segments_[next_].start > position) return std::nullopt;
    return segments_[next_];
}

std::vector<std::string_view> split_at_separator_characters(std::string_view text) {
    // A byte loop: find_first_of would look each byte up in the set with a call.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_segment_separator(text[i])) continue;
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<ByteRange> quoted_word_ranges(std::string_view text) {
    std::vector<ByteRange> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_ascii_white_space(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !is_ascii_white_space(text[pos])) {
            const char c = text[pos++];
            if (c != '"' && c != '\'') continue;
            while (pos < text.size() && text[pos] != c) pos += (c == '"' && text[pos] == '\\') ? 2 : 1;
            pos = std::min(pos + 1, text.size());
        }
        words.push_back({start, pos});
    }
    return words;
}

bool removes_path(std::string_view script, std::string_view path) {
    // An operand naming the path holds it, so only segments holding it can.
    return any_separator_piece_holding(script, path,
                                       [&](std::string_view segment) { return segment_removes_path(segment, path); });
}

ShellCommand::ShellCommand(std::string_view name)
    : name_(name),
      at_command_position_(command_position_pattern(name)),
      invocation_(std::span(&name, 1), NameCase::Ignored) {}

bool script_invokes_command(std::string_view script, const ShellCommand& command) {
    // The pattern needs the name literally; masking only removes text.
    if (find_screened(script, command.name_) == std::string_view::npos) return false;
    std::string masked = mask_shell_arrays(script);
    blank_escaped_line_breaks(masked);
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

// The bytes that can stand around an invocation: white space, ";", "&", "|",
// "(", "!" and every byte outside ASCII.
constexpr ByteSet kAroundInvocation = [] {
    ByteSet around(" \t\n\v\f\r;&|(!");
    for (int byte = 0x80; byte <= 0xFF; ++byte) around.add(static_cast<char>(byte));
    return around;
}();

// Calls `visit(word)` for each maximal run of bytes outside kAroundInvocation
// whose length lies in [shortest, longest].
template <typename Visit>
void for_each_screen_word(std::string_view script, std::size_t shortest, std::size_t longest, Visit&& visit) {
    std::size_t pos = 0;
    while (pos < script.size()) {
        while (pos < script.size() && kAroundInvocation.has(script[pos])) ++pos;
        const std::size_t start = pos;
        pos = kAroundInvocation.next_in(script, pos);
        const std::size_t length = pos - start;
        if (length > 0 && length >= shortest && length <= longest) visit(script.substr(start, length));
    }
}

constexpr std::size_t kLongestSharedName = [] {
    std::size_t longest = 0;
    for (const std::string_view name : kSharedScreenNames) longest = std::max(longest, name.size());
    return longest;
}();

// For each first byte and for each length, the shared names that have it.
struct SharedNameTables {
    std::array<std::uint64_t, 256> by_first_byte{};
    std::array<std::uint64_t, kLongestSharedName + 1> by_length{};
};

constexpr SharedNameTables kSharedNameTables = [] {
    static_assert(kSharedScreenNames.size() <= SharedScreenBits().size());
    SharedNameTables tables;
    for (std::size_t i = 0; i < kSharedScreenNames.size(); ++i) {
        const std::string_view name = kSharedScreenNames[i];
        tables.by_first_byte[static_cast<unsigned char>(name.front())] |= std::uint64_t{1} << i;
        tables.by_length[name.size()] |= std::uint64_t{1} << i;
    }
    return tables;
}();

}  // namespace

SharedScreenBits shared_screen_words(std::string_view script) {
    if (contains(script, "=(")) return SharedScreenBits().set();
    std::uint64_t found = 0;
    for_each_screen_word(script, 1, kLongestSharedName, [&](std::string_view word) {
        std::uint64_t maybe = kSharedNameTables.by_first_byte[static_cast<unsigned char>(word.front())] &
                              kSharedNameTables.by_length[word.size()] & ~found;
        while (maybe != 0) {
            const int i = std::countr_zero(maybe);
            maybe &= maybe - 1;
            if (kSharedScreenNames[static_cast<std::size_t>(i)] == word) found |= std::uint64_t{1} << i;
        }
    });
    return SharedScreenBits(found);
}

namespace {

SharedScreenBits compute_run_shared_screen_words(const Instruction& run) {
    return shared_screen_words(RunScriptView(run).text());
}

}  // namespace

SharedScreenBits run_shared_screen_words(const Instruction& run) {
    return LintScope::per_instruction(run, compute_run_shared_screen_words);
}

InvocationScreen::InvocationScreen(std::vector<std::string_view> names) {
    if (names.size() > kMaxCommands) throw InternalError("too many commands for one invocation screen");
    std::string first_bytes;
    for (const std::string_view name : names) {
        if (name.empty()) throw InternalError("an invocation screen needs command names");
        names_.emplace_back(name);
        first_bytes += name.front();
        shortest_ = shortest_ == 0 ? name.size() : std::min(shortest_, name.size());
        longest_ = std::max(longest_, name.size());
    }
    first_bytes_ = ByteSet(first_bytes);
    for (const std::string& name : names_) {
        const auto* shared = std::find(kSharedScreenNames.begin(), kSharedScreenNames.end(), name);
        if (shared == kSharedScreenNames.end()) {
            shared_index_.clear();
            break;
        }
        shared_index_.push_back(static_cast<std::size_t>(shared - kSharedScreenNames.begin()));
    }
}

InvocationScreen InvocationScreen::of(std::span<const ShellCommand> commands) {
    std::vector<std::string_view> names;
    for (const ShellCommand& command : commands) names.push_back(command.name());
    return InvocationScreen(std::move(names));
}

InvocationScreen::Bits InvocationScreen::candidates(std::string_view script) const {
    Bits found;
    if (contains(script, "=(")) return found.set();
    for_each_screen_word(script, shortest_, longest_, [&](std::string_view word) {
        if (!first_bytes_.has(word.front())) return;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == word) found.set(i);
        }
    });
    return found;
}

InvocationScreen::Bits InvocationScreen::candidates_in_run(const Instruction& run, std::string_view script) const {
    if (shared_index_.size() != names_.size()) return candidates(script);
    const SharedScreenBits words = run_shared_screen_words(run);
    if (words.all()) return Bits().set();  // the script holds an array
    Bits found;
    for (std::size_t i = 0; i < shared_index_.size(); ++i) found[i] = words[shared_index_[i]];
    return found;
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
            const std::size_t found =
                name_case_ == NameCase::Ignored ? ascii_ifind(text, name, at) : find_screened(text, name, at);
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
            const bool open = copy_names(copy, [&](std::size_t length) {
                return !no_command_word_by_bytes(text, copy, length);
            });
            if (!open) continue;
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

Span command_invocation_span(std::string_view source, const Instruction& instruction, const ShellCommand& command) {
    const std::string masked = command_search_text(instruction);
    const std::optional<ByteRange> word = command.invocation_.find(masked);
    if (!word) return instruction.span;
    return raw_range_span(source, instruction, word->start, word->end);
}

Span raw_range_span(std::string_view source, const Instruction& instruction, std::size_t start, std::size_t end) {
    return offset_to_line_column_from(source, instruction.span, start, end);
}

}  // namespace kilnar
