/*
 * Builds fix records and byte-offset edits of the source text. The fix constructors wrap edits
 * with a safety level, and insertion and replacement turn an offset or a span into an edit.
 * raw_text_ends finds text inside an instruction's raw text and maps each hit to a source offset,
 * which insertions_after uses to place insertions. The two removal helpers widen a deletion over
 * neighbouring blanks.
 */
#include "rules/analysis/fix_edits.hpp"

#include <algorithm>
#include <utility>

namespace kilnar {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

Fix safe_fix(std::string title, std::vector<FixEdit> edits) {
    return Fix{std::move(title), FixApplicability::Safe, std::move(edits)};
}

Fix unsafe_fix(std::string title, std::vector<FixEdit> edits) {
    return Fix{std::move(title), FixApplicability::Unsafe, std::move(edits)};
}

// Start and end are equal, so the edit removes nothing and only adds text.
FixEdit insertion(std::uint64_t offset, std::string text) { return FixEdit{offset, offset, std::move(text)}; }

FixEdit replacement(const Span& span, std::string text) {
    return FixEdit{span.start_offset, span.end_offset, std::move(text)};
}

std::vector<std::uint64_t> raw_text_ends(const Instruction& instruction, std::string_view text) {
    std::vector<std::uint64_t> ends;
    if (text.empty()) return ends;
    // Each search resumes past the previous match, so matches never overlap: "aa" in "aaa" gives
    // one end.
    for (std::size_t at = instruction.raw.find(text); at != std::string_view::npos;
         at = instruction.raw.find(text, at + text.size())) {
        // at indexes raw, so adding span.start_offset treats raw as starting at the instruction's
        // first source byte.
        ends.push_back(instruction.span.start_offset + at + text.size());
    }
    return ends;
}

std::vector<FixEdit> insertions_after(const Instruction& instruction, std::span<const std::string_view> commands,
                                      std::string_view text) {
    std::vector<std::uint64_t> ends;
    for (const std::string_view command : commands) {
        std::size_t blanks = 0;
        while (blanks < command.size() && is_blank(command[command.size() - 1 - blanks])) ++blanks;
        for (const std::uint64_t end : raw_text_ends(instruction, command)) ends.push_back(end - blanks);
    }
    std::sort(ends.begin(), ends.end());
    // Sorting and dropping duplicates gives one insertion per place, in source order, even when
    // several commands end at the same byte.
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<FixEdit> edits;
    for (const std::uint64_t end : ends) edits.push_back(insertion(end, std::string(text)));
    return edits;
}

std::optional<FixEdit> instruction_removal(std::string_view source, const Instruction& instruction) {
    // Removing such an instruction would leave its here-document bodies behind, so no edit is
    // offered.
    if (!instruction.heredocs.empty()) return std::nullopt;
    // Both offsets are clamped to the source size, so the indexing below stays in bounds.
    std::uint64_t start = std::min<std::uint64_t>(instruction.span.start_offset, source.size());
    std::uint64_t end = std::min<std::uint64_t>(instruction.span.end_offset, source.size());
    std::uint64_t line_start = start;
    while (line_start > 0 && is_blank(source[line_start - 1])) --line_start;
    // The start widens over leading blanks only when they reach back to a line feed or the file
    // start; otherwise earlier text on the line is kept.
    if (line_start == 0 || source[line_start - 1] == '\n') start = line_start;
    std::uint64_t after = end;
    while (after < source.size() && (is_blank(source[after]) || source[after] == '\r')) ++after;
    // Trailing blanks and carriage returns are removed only together with the line feed after
    // them, or when they reach the end of the file. If other text follows on the line, end stays
    // at the span's end.
    if (after < source.size() && source[after] == '\n') end = after + 1;
    else if (after == source.size()) end = after;
    return FixEdit{start, end, {}};
}

FixEdit removal_with_blanks(std::string_view source, const Span& span) {
    std::uint64_t end = std::min<std::uint64_t>(span.end_offset, source.size());
    while (end < source.size() && is_blank(source[end])) ++end;
    // Only spaces and tabs after the span are taken, never a line feed.
    return FixEdit{span.start_offset, end, {}};
}

}  // namespace kilnar
