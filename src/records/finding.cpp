/*
 * Builds findings through three factories, each filling more location than the next: make adds the
 * span's columns and end on top of at_line, which adds the line on top of for_file. The file also
 * names severities and fix applicabilities. It checks and applies fix edits given as byte offsets
 * into the original text, and apply_fix_edits expects edits that fix_edits_are_ordered accepts.
 */
#include "records/finding.hpp"

#include <algorithm>

namespace kilnar {

std::string_view severity_label(Severity severity) {
    switch (severity) {
        case Severity::Info: return "INFO";
        case Severity::Warning: return "WARN";
        case Severity::Error: return "ERROR";
    }
    // Reached only for a value outside the three enumerators, which is labelled INFO.
    return "INFO";
}

// Only lines and columns are copied from the span; its offsets are dropped.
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

std::string_view fix_applicability_name(FixApplicability applicability) {
    // Every value other than Safe is named "unsafe".
    return applicability == FixApplicability::Safe ? "safe" : "unsafe";
}

// Each edit must satisfy start ≤ end ≤ size and start at or after the previous edit's end;
// touching edits are allowed. An insertion at 2 followed by a replacement of [2,5) passes, but two
// insertions at 2 fail.
bool fix_edits_are_ordered(const std::vector<FixEdit>& edits, std::uint64_t size) {
    std::uint64_t reached = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const FixEdit& edit = edits[i];
        if (edit.start_offset > edit.end_offset || edit.end_offset > size) return false;
        // Two insertions at one place would have no defined order.
        if (i > 0 && (edit.start_offset < reached ||
                      (edit.start_offset == reached && edits[i - 1].start_offset == edits[i - 1].end_offset &&
                       edit.start_offset == edit.end_offset))) {
            return false;
        }
        reached = edit.end_offset;
    }
    return true;
}

// Copies the text between edits and writes each replacement in place of its range. For "abcdef"
// with [1,3)→"X", the result is "aXdef".
std::string apply_fix_edits(std::string_view text, const std::vector<FixEdit>& edits) {
    std::string out;
    out.reserve(text.size());
    std::uint64_t copied = 0;
    for (const FixEdit& edit : edits) {
        out.append(text.substr(copied, edit.start_offset - copied));
        out += edit.replacement;
        copied = edit.end_offset;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace kilnar
