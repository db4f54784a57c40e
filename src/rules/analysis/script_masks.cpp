#include "rules/analysis/script_masks.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "rules/analysis/byte_range.hpp"
#include "support/regex.hpp"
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

}  // namespace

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

void line_feeds_as_separators(std::string& text) {
    for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', feed + 1)) {
        std::size_t end = feed;
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
        const bool open = end > 0 &&
                          (text[end - 1] == '|' || (end > 1 && text[end - 1] == '&' && text[end - 2] == '&'));
        if (!open) text[feed] = ';';
    }
}

std::string_view script_command_text(std::string_view script, std::string& storage) {
    if (script.find('\n') == std::string_view::npos) return script;
    storage = mask_shell_arrays(script);
    blank_escaped_line_breaks(storage);
    return storage;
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

}  // namespace kilnar
