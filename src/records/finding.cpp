#include "records/finding.hpp"

#include <algorithm>

namespace kilnar {

std::string_view severity_label(Severity severity) {
    switch (severity) {
        case Severity::Info: return "INFO";
        case Severity::Warning: return "WARN";
        case Severity::Error: return "ERROR";
    }
    return "INFO";
}

Finding Finding::make(CompactText rule, Severity severity, const Span& span, CompactText message, CompactText gribe) {
    Finding finding = at_line(std::move(rule), severity, span.start_line, std::move(message), std::move(gribe));
    finding.column = span.start_column;
    finding.end_line = span.end_line;
    finding.end_column = span.end_column;
    return finding;
}

Finding Finding::at_line(CompactText rule, Severity severity, std::uint64_t line, CompactText message,
                         CompactText gribe) {
    Finding finding = for_file(std::move(rule), severity, std::move(message), std::move(gribe));
    finding.line = line;
    return finding;
}

Finding Finding::for_file(CompactText rule, Severity severity, CompactText message, CompactText gribe) {
    Finding finding;
    finding.rule = std::move(rule);
    finding.message = std::move(message);
    finding.gribe = std::move(gribe);
    finding.severity = severity;
    return finding;
}

}  // namespace kilnar
