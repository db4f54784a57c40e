#pragma once
// Where the commands of a script begin and end: the segments between the
// separators "&", ";" and "|". Two readings:
//   - quotes and backslashes honoured (command_segment_ranges, SegmentCursor):
//     the default;
//   - every separator byte cuts, quotes ignored (split_at_separator_characters,
//     any_separator_piece_holding): only where a rule is defined so.
//
// Offsets are bytes of the text passed in. Typical use:
//     for (const ByteRange segment : command_segment_ranges(script)) ...
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/analysis/byte_range.hpp"

namespace kilnar {

// The bytes that end a command segment.
inline bool is_segment_separator(char c) { return c == '&' || c == ';' || c == '|'; }

// Whether the byte at `i` cuts `text` into separator pieces: "&", ";", "|",
// or a line feed that no backslash continues (a script's lines are commands,
// as in a here-document body).
inline bool is_piece_separator(std::string_view text, std::size_t i) {
    const char c = text[i];
    return is_segment_separator(c) || (c == '\n' && (i == 0 || text[i - 1] != '\\'));
}

// The command segments of a script: the ranges between runs of unquoted,
// unescaped "&", ";" and "|", and at an unquoted, unescaped line feed where
// ";" would end a command: not where only blanks stand since the segment's
// start, so a line after "&&", "||", "|" or ";" goes on (a here-document
// body is a script of several lines). Quotes and backslashes are honoured
// (backslash is literal inside single quotes); ranges keep their surrounding
// blanks and empty segments are dropped, so "a && b" gives "a " and " b".
// With `until`, only the segments that start at or before it: the rest is
// not scanned.
std::vector<ByteRange> command_segment_ranges(std::string_view text, std::size_t until = std::string_view::npos);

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

// The pieces of `text` between every "&", ";" and "|" character and every
// line feed without a backslash before it (is_piece_separator), quotes
// ignored and empty pieces kept: "a && b" gives "a ", "" and " b".
std::vector<std::string_view> split_at_separator_characters(std::string_view text);

// The pieces of `split_at_separator_characters(text)` that hold `needle`
// (which has no "&", ";" or "|"), in order and each once, passed to `visit`
// until it returns true; whether it did. The pieces are found from the
// needle's occurrences, so a text without the needle is only searched.
template <typename Visit>
bool any_separator_piece_holding(std::string_view text, std::string_view needle, Visit&& visit) {
    std::size_t found = text.find(needle);
    while (found != std::string_view::npos) {
        std::size_t start = found;
        while (start > 0 && !is_piece_separator(text, start - 1)) --start;
        std::size_t end = found + needle.size();
        while (end < text.size() && !is_piece_separator(text, end)) ++end;
        if (visit(text.substr(start, end - start))) return true;
        if (end == text.size()) break;
        found = text.find(needle, end + 1);
    }
    return false;
}

}  // namespace kilnar
