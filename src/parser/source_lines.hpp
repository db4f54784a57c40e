#pragma once
// The physical-line table of a source text and the lookup from byte offsets to
// lines and columns.
#include <cstdint>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

struct SourceLine {
    std::uint64_t number = 0;       // 1-based
    std::uint64_t start = 0;        // offset of the first byte
    std::uint64_t content_end = 0;  // end of the content (line ending excluded)
    std::uint64_t next_start = 0;   // where the next line begins
    bool has_line_feed = false;
};

// Keeps only where each line starts, four bytes a line (texts are under
// 4 GiB): a file of a million empty lines costs 4 MB, not 40. Everything
// else about a line follows from the text.
class SourceLines {
public:
    explicit SourceLines(std::string_view text);

    std::size_t size() const { return starts_.size(); }
    // Inline: the parser asks for every line.
    SourceLine operator[](std::size_t index) const {
        SourceLine line;
        line.number = index + 1;
        line.start = start_of(index);
        line.next_start = index + 1 < size() ? start_of(index + 1) : text_.size();
        line.has_line_feed = line.next_start > line.start && text_[line.next_start - 1] == '\n';
        line.content_end = line.has_line_feed ? line.next_start - 1 : line.next_start;
        // One carriage return before the line ending (or at the end of the text) is not content.
        if (line.content_end > line.start && text_[line.content_end - 1] == '\r') --line.content_end;
        return line;
    }
    // Inline too: the parser reads every line's content twice.
    std::string_view content(std::size_t index) const {
        const SourceLine line = (*this)[index];
        return text_.substr(line.start, line.content_end - line.start);
    }

    // Line and column of `offset`: the line with the greatest start not above
    // the offset; the column is the distance from that start plus one.
    void locate(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) const {
        // Inline for the common case: the offset lies on the line last found.
        if (cursor_ + 1 < starts_.size() && starts_[cursor_] <= offset && offset < starts_[cursor_ + 1]) {
            line = cursor_ + 1;
            column = offset - starts_[cursor_] + 1;
            return;
        }
        locate_elsewhere(offset, line, column);
    }
    Span span(std::uint64_t start, std::uint64_t end) const {
        Span result;
        result.start_offset = start;
        result.end_offset = end;
        locate(start, result.start_line, result.start_column);
        locate(end, result.end_line, result.end_column);
        return result;
    }

private:
    void locate_elsewhere(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) const;
    std::uint64_t start_of(std::size_t index) const { return starts_[index]; }
    // The first line whose start lies above `offset`.
    std::size_t first_starting_after(std::uint64_t offset) const;

    std::string_view text_;
    std::vector<std::uint32_t> starts_;
    // Lookups come in nearly ascending order: start from the last line found.
    mutable std::size_t cursor_ = 0;
};

}  // namespace kilnar
