#pragma once
// Findings and severities: what every check reports.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/fix.hpp"
#include "records/span.hpp"
#include "support/compact_text.hpp"

namespace kilnar {

enum class Severity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// "INFO", "WARN" or "ERROR"; never padded.
std::string_view severity_label(Severity severity);

// Fixed texts (catalogue identifiers, fixed messages, gribes) are referenced,
// formatted ones owned, so a finding costs 72 bytes plus its own texts and
// fix.
struct Finding {
    CompactText rule;
    CompactText message;
    CompactText gribe;
    std::uint64_t line = 0;  // 0 means not set
    std::uint64_t column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    Severity severity = Severity::Info;
    OptionalFix fix = {};  // how to repair it mechanically, when there is a way

    // This finding with `repair` as its fix.
    Finding with_fix(Fix repair) && {
        fix = std::move(repair);
        return std::move(*this);
    }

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

}  // namespace kilnar
