#pragma once
// Where something lies in a text: byte offsets into the whole text,
// half-open, with 1-based lines and columns (columns counted in bytes), and
// the helpers that turn offsets into such spans.
#include <cstdint>
#include <string_view>

namespace kilnar {

struct Span {
    std::uint64_t start_offset = 0;
    std::uint64_t start_line = 0;
    std::uint64_t start_column = 0;
    std::uint64_t end_offset = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

// The span of the byte range [base + start, base + end) of `text`, each offset
// lowered to the text's length. Lines count line feeds only.
Span offset_to_line_column(std::string_view text, std::uint64_t base, std::uint64_t start, std::uint64_t end);

// Turns byte ranges relative to `anchor.start_offset` into spans, as
// offset_to_line_column does with that base. `anchor` is a span of the text
// whose start line and column are known (an instruction's span), so line
// feeds are counted from there, not from the start of the text; and ranges
// asked for in ascending order continue from the previous one, so locating
// every match of one instruction costs one pass over it. Any order is correct.
class SpanLocator {
public:
    SpanLocator(std::string_view text, const Span& anchor);

    Span span(std::uint64_t start, std::uint64_t end);

private:
    struct Position {
        std::uint64_t offset = 0;
        std::uint64_t line = 1;
        std::uint64_t line_start = 0;  // offset of the line's first byte
    };
    Position locate(std::uint64_t offset);

    std::string_view text_;
    std::uint64_t base_ = 0;
    Position origin_;  // where counting may start: the anchor, or the text's start
    Position cursor_;  // the last position located
};

// One range located with a SpanLocator.
Span offset_to_line_column_from(std::string_view text, const Span& anchor, std::uint64_t start, std::uint64_t end);

// The bytes of `source` that `span` covers (clamped to the text), e.g. a
// keyword as written through its `keyword_span`.
std::string_view span_text(std::string_view source, const Span& span);

}  // namespace kilnar
