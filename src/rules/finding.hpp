#pragma once
// Findings and severities: what every check reports.
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/records.hpp"
#include "support/compact_text.hpp"

namespace kilnar {

enum class Severity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// "INFO", "WARN" or "ERROR"; never padded.
std::string_view severity_label(Severity severity);

// Fixed texts (catalogue identifiers, fixed messages, gribes) are referenced,
// formatted ones owned, so a finding costs 64 bytes plus its own texts.
struct Finding {
    CompactText rule;
    CompactText message;
    CompactText gribe;
    std::uint64_t line = 0;  // 0 means not set
    std::uint64_t column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    Severity severity = Severity::Info;

    // A finding located at `span` (its offsets are not kept).
    static Finding make(CompactText rule, Severity severity, const Span& span, CompactText message, CompactText gribe);
    // A finding located by line only; post-processing completes its column
    // and end from the instruction that starts on that line.
    static Finding at_line(CompactText rule, Severity severity, std::uint64_t line, CompactText message,
                           CompactText gribe);
    // A finding about the whole file: no location at all.
    static Finding for_file(CompactText rule, Severity severity, CompactText message, CompactText gribe);

    friend bool operator==(const Finding&, const Finding&) = default;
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
