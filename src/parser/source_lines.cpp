/*
 * Builds the table of where each physical line of a text starts, then maps byte offsets to 1-based
 * lines and columns. Lookups share a mutable cursor: they try the line last found, then the next
 * one, before falling back to a binary search.
 */
#include "parser/source_lines.hpp"

#include <algorithm>

namespace kilnar {

SourceLines::SourceLines(std::string_view text) : text_(text) {
    if (text.empty()) return;
    // Counted first, so the table is allocated once at its size; in blocks
    // with a narrow counter, which the compiler turns into vector code.
    std::size_t count = text.ends_with('\n') ? 0 : 1;
    // Blocks of 255 bytes keep the eight-bit counter from wrapping. "a\nb" counts one feed plus
    // one for the last line, which has no line feed: two starts.
    for (std::size_t block = 0; block < text.size(); block += 255) {
        const std::string_view part = text.substr(block, 255);
        std::uint8_t feeds = 0;
        for (const char c : part) feeds += c == '\n';
        count += feeds;
    }
    starts_.reserve(count);
    std::uint64_t start = 0;
    while (start < text.size()) {
        starts_.push_back(static_cast<std::uint32_t>(start));
        const std::size_t feed = text.find('\n', start);
        // A trailing line feed opens no further line, since start then reaches the text's size.
        start = feed == std::string_view::npos ? text.size() : feed + 1;
    }
}

std::size_t SourceLines::first_starting_after(std::uint64_t offset) const {
    return static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), offset,
                         [](std::uint64_t value, std::uint32_t start) { return value < start; }) -
        starts_.begin());
}

void SourceLines::locate_elsewhere(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) const {
    if (size() == 0) {
        line = 1;
        column = offset + 1;
        return;
    }
    const auto holds = [&](std::size_t index) {
        return start_of(index) <= offset && (index + 1 == size() || offset < start_of(index + 1));
    };
    // Offsets on the cursor's line or the next one skip the search.
    if (!holds(cursor_)) {
        if (cursor_ + 1 < size() && holds(cursor_ + 1)) {
            ++cursor_;
        } else {
            const std::size_t after = first_starting_after(offset);
            cursor_ = after == 0 ? 0 : after - 1;
        }
    }
    line = cursor_ + 1;
    // An offset at or past the end of the text falls on the last line.
    column = offset - start_of(cursor_) + 1;
}

}  // namespace kilnar
