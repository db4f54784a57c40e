#include "records/span.hpp"

#include <algorithm>
#include <cstddef>

namespace kilnar {

namespace {

// An offset with its line and the offset where that line starts.
struct Position {
    std::uint64_t offset = 0;
    std::uint64_t line = 1;
    std::uint64_t line_start = 0;
};

// Moves a known position forward to `offset`, counting the line feeds between,
// so a span costs one pass up to its end.
Position advance(std::string_view text, Position from, std::uint64_t offset) {
    // Only up to `offset`: on a long line the next line feed may be far away.
    const std::string_view stretch = text.substr(from.offset, offset - from.offset);
    for (std::size_t feed = stretch.find('\n'); feed != std::string_view::npos; feed = stretch.find('\n', feed + 1)) {
        ++from.line;
        from.line_start = from.offset + feed + 1;
    }
    from.offset = offset;
    return from;
}

std::uint64_t clamped_sum(std::uint64_t base, std::uint64_t delta, std::uint64_t limit) {
    if (base >= limit || delta >= limit - base) return limit;
    return base + delta;
}

}  // namespace

Span offset_to_line_column(std::string_view text, std::uint64_t base, std::uint64_t start, std::uint64_t end) {
    Span span;
    span.start_offset = clamped_sum(base, start, text.size());
    span.end_offset = clamped_sum(base, end, text.size());
    const Position at_start = advance(text, Position{}, span.start_offset);
    const Position at_end = span.end_offset >= span.start_offset ? advance(text, at_start, span.end_offset)
                                                                 : advance(text, Position{}, span.end_offset);
    span.start_line = at_start.line;
    span.start_column = at_start.offset - at_start.line_start + 1;
    span.end_line = at_end.line;
    span.end_column = at_end.offset - at_end.line_start + 1;
    return span;
}

SpanLocator::SpanLocator(std::string_view text, const Span& anchor) : text_(text), base_(anchor.start_offset) {
    const bool known = anchor.start_line >= 1 && anchor.start_column >= 1 && base_ <= text.size() &&
                       anchor.start_column - 1 <= base_;
    const std::uint64_t line_start = known ? base_ - (anchor.start_column - 1) : 0;
    // A span that does not fit this text is no anchor: count from the start.
    if (known && (line_start == 0 || text[line_start - 1] == '\n')) {
        origin_ = {base_, anchor.start_line, line_start};
    }
    cursor_ = origin_;
}

// Counts only the line feeds between the last position and the new one, so
// ascending offsets cost one pass however long their lines are.
SpanLocator::Position SpanLocator::locate(std::uint64_t offset) {
    const Position from = offset >= cursor_.offset ? cursor_ : offset >= origin_.offset ? origin_ : Position{};
    const ::kilnar::Position moved =
        advance(text_, ::kilnar::Position{from.offset, from.line, from.line_start}, offset);
    cursor_ = {moved.offset, moved.line, moved.line_start};
    return cursor_;
}

Span SpanLocator::span(std::uint64_t start, std::uint64_t end) {
    Span span;
    span.start_offset = clamped_sum(base_, start, text_.size());
    span.end_offset = clamped_sum(base_, end, text_.size());
    const Position at_start = locate(span.start_offset);
    const Position at_end = locate(span.end_offset);
    span.start_line = at_start.line;
    span.start_column = at_start.offset - at_start.line_start + 1;
    span.end_line = at_end.line;
    span.end_column = at_end.offset - at_end.line_start + 1;
    return span;
}

Span offset_to_line_column_from(std::string_view text, const Span& anchor, std::uint64_t start, std::uint64_t end) {
    return SpanLocator(text, anchor).span(start, end);
}

std::string_view span_text(std::string_view source, const Span& span) {
    const std::uint64_t start = std::min<std::uint64_t>(span.start_offset, source.size());
    const std::uint64_t end = std::clamp<std::uint64_t>(span.end_offset, start, source.size());
    return source.substr(start, end - start);
}

}  // namespace kilnar
