#include "parser/source_lines.hpp"

#include <algorithm>

namespace kilnar {

SourceLines::SourceLines(std::string_view text) : text_(text) {
    std::uint64_t start = 0;
    std::uint64_t number = 1;
    while (start < text.size()) {
        const std::size_t feed = text.find('\n', start);
        SourceLine line;
        line.number = number++;
        line.start = start;
        if (feed == std::string_view::npos) {
            line.next_start = text.size();
            line.content_end = text.size();
        } else {
            line.next_start = feed + 1;
            line.content_end = feed;
            line.has_line_feed = true;
        }
        // One carriage return before the line ending (or at the end of the text) is not content.
        if (line.content_end > line.start && text[line.content_end - 1] == '\r') --line.content_end;
        lines_.push_back(line);
        start = line.next_start;
    }
}

std::string_view SourceLines::content(std::size_t index) const {
    const SourceLine& line = lines_[index];
    return text_.substr(line.start, line.content_end - line.start);
}

void SourceLines::locate(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) const {
    if (lines_.empty()) {
        line = 1;
        column = offset + 1;
        return;
    }
    const auto holds = [&](std::size_t index) {
        return lines_[index].start <= offset && (index + 1 == lines_.size() || offset < lines_[index + 1].start);
    };
    if (!holds(cursor_)) {
        if (cursor_ + 1 < lines_.size() && holds(cursor_ + 1)) {
            ++cursor_;
        } else {
            auto it = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                       [](std::uint64_t value, const SourceLine& l) { return value < l.start; });
            cursor_ = it == lines_.begin() ? 0 : static_cast<std::size_t>(it - lines_.begin()) - 1;
        }
    }
    const SourceLine& found = lines_[cursor_];
    line = found.number;
    column = offset - found.start + 1;
}

Span SourceLines::span(std::uint64_t start, std::uint64_t end) const {
    Span result;
    result.start_offset = start;
    result.end_offset = end;
    locate(start, result.start_line, result.start_column);
    locate(end, result.end_line, result.end_column);
    return result;
}

}  // namespace kilnar
