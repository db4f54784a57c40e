#pragma once
// Findings and severities: what every check reports.
#include <cstdint>
#include <string>
#include <string_view>

#include "parser/records.hpp"

namespace kilnar {

enum class Severity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// "INFO", "WARN" or "ERROR"; never padded.
std::string_view severity_label(Severity severity);

struct Finding {
    std::string rule;
    std::string message;
    std::string gribe;
    std::uint64_t line = 0;  // 0 means not set
    std::uint64_t column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    Severity severity = Severity::Info;

    // A finding located at `span` (its offsets are not kept).
    static Finding make(std::string_view rule, Severity severity, const Span& span, std::string message,
                        std::string_view gribe);

    friend bool operator==(const Finding&, const Finding&) = default;
};

// The span of the byte range [base + start, base + end) of `text`, each offset
// lowered to the text's length. Lines count line feeds only.
Span offset_to_line_column(std::string_view text, std::uint64_t base, std::uint64_t start, std::uint64_t end);

}  // namespace kilnar
