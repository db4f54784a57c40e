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

class SourceLines {
public:
    explicit SourceLines(std::string_view text);

    std::size_t size() const { return lines_.size(); }
    const SourceLine& operator[](std::size_t index) const { return lines_[index]; }
    std::string_view content(std::size_t index) const;

    // Line and column of `offset`: the line with the greatest start not above
    // the offset; the column is the distance from that start plus one.
    void locate(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) const;
    Span span(std::uint64_t start, std::uint64_t end) const;

private:
    std::string_view text_;
    std::vector<SourceLine> lines_;
    // Lookups come in nearly ascending order: start from the last line found.
    mutable std::size_t cursor_ = 0;
};

}  // namespace kilnar
