#include "rules/analysis/command_segments.hpp"

#include <algorithm>
#include <string>

#include "fast/fast_path.hpp"
#include "rules/analysis/quoted_text.hpp"

namespace kilnar {

namespace {

// Whether [start, end) of `text` holds only blanks and line breaks: a line
// feed there continues the command that a separator left open.
bool only_blanks(std::string_view text, std::size_t start, std::size_t end) {
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start),
                       text.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// Fast path kept: the plain form below makes a corpus run cost 8% more, and is quadratic in blank lines.
std::vector<ByteRange> command_segment_ranges(std::string_view text, std::size_t until) {
    std::vector<ByteRange> ranges;
    std::size_t segment_start = 0;
    std::size_t blank_until = 0;  // the segment holds only blanks before here
    static constexpr QuoteScanStops kStops("&;|\n", "");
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
        if (scan.outside_quotes() && c == '\n') {
            // Blank lines after blanks: each byte is looked at once.
            if (only_blanks(text, std::max(segment_start, blank_until), i)) {
                blank_until = i + 1;
            } else {
                ranges.push_back({segment_start, i});
                segment_start = ++i;
                if (segment_start > until) return ranges;
                continue;
            }
        }
        scan.step(c);
        ++i;
    }
    if (segment_start < text.size()) ranges.push_back({segment_start, text.size()});
    return ranges;
}

namespace {

// The plain form: every byte stepped through the quote scan.
std::vector<ByteRange> plain_segment_ranges(std::string_view text) {
    std::vector<ByteRange> ranges;
    std::size_t segment_start = 0;
    QuoteScan scan;
    std::size_t i = 0;
    while (i < text.size()) {
        if (scan.outside_quotes() && is_segment_separator(text[i])) {
            if (segment_start < i) ranges.push_back({segment_start, i});
            while (i < text.size() && is_segment_separator(text[i])) ++i;
            segment_start = i;
            continue;
        }
        if (scan.outside_quotes() && text[i] == '\n') {
            const std::string_view before = text.substr(segment_start, i - segment_start);
            if (before.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                ranges.push_back({segment_start, i});
                segment_start = i + 1;
            }
        }
        scan.step(text[i++]);
    }
    if (segment_start < text.size()) ranges.push_back({segment_start, text.size()});
    return ranges;
}

// The segments that start at or before `until`.
std::vector<ByteRange> plain_segment_ranges_until(std::string_view text, std::size_t until) {
    std::vector<ByteRange> ranges = plain_segment_ranges(text);
    std::erase_if(ranges, [&](const ByteRange& range) { return range.start > until; });
    return ranges;
}

// The whole text, and with a limit halfway.
const FastPathPair kSegmentRangesPair(
    "CommandSegmentRanges", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"&", "&&", ";", "|", "||", "'", "\"", "\\", "\\'", "\\\"", "\n", "\\\n", " \n"};
    },
    [](std::string_view text) {
        return std::vector{command_segment_ranges(text), command_segment_ranges(text, text.size() / 2)};
    },
    [](std::string_view text) {
        return std::vector{plain_segment_ranges(text), plain_segment_ranges_until(text, text.size() / 2)};
    });

}  // namespace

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
        if (!is_piece_separator(text, i)) continue;
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace kilnar
