/*
 * Maps severities to labels, builds located findings from spans, and turns byte offsets into
 * one-based line and column positions by counting line feeds before each offset.
 */
#include "rules/finding.hpp"

#include <algorithm>

namespace kilnar {

std::string_view severity_label(Severity severity) {
    switch (severity) {
        case Severity::Info: return "INFO";
        case Severity::Warning: return "WARN";
        case Severity::Error: return "ERROR";
    }
    // Reached only when the severity holds a value outside the three enumerators, such as one cast
    // from 7; it falls back to INFO.
    return "INFO";
}

Finding Finding::make(std::string_view rule, Severity severity, const Span& span, std::string message,
                      std::string_view gribe) {
    Finding finding;
    finding.rule = std::string(rule);
    finding.message = std::move(message);
    finding.gribe = std::string(gribe);
    finding.line = span.start_line;
    finding.column = span.start_column;
    finding.end_line = span.end_line;
    finding.end_column = span.end_column;
    finding.severity = severity;
    return finding;
}

namespace {
void locate(std::string_view text, std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) {
    const std::string_view before = text.substr(0, offset);
    line = 1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_feed = before.rfind('\n');
    // Columns are one-based: with the last feed at 2, offset 4 gives 4 - 2 = 2; with no feed,
    // offset 0 gives column 1.
    column = last_feed == std::string_view::npos ? offset + 1 : offset - last_feed;
}
}  // namespace

Span offset_to_line_column(std::string_view text, std::uint64_t base, std::uint64_t start, std::uint64_t end) {
    Span span;
    // Clamping before locate keeps substr within the text: base 10 plus start 5 on a 12-byte text
    // gives offset 12, the end.
    span.start_offset = std::min<std::uint64_t>(base + start, text.size());
    span.end_offset = std::min<std::uint64_t>(base + end, text.size());
    locate(text, span.start_offset, span.start_line, span.start_column);
    locate(text, span.end_offset, span.end_line, span.end_column);
    return span;
}

}  // namespace kilnar
