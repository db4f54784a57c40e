/*
 * Builds document-formatting edits from a parsed outline: keywords whose spelling differs from the
 * instruction's own keyword are rewritten to it, and blanks at the ends of lines are deleted.
 * Here-document bodies and their terminators are collected first, and lines starting inside them
 * are left untouched. Edits are kept as byte ranges of the parsed text, sorted by start, and
 * converted to protocol ranges through EditorText.
 */
#include "server/formatting.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "server/instruction_help.hpp"
#include "support/text.hpp"

namespace kilnar {

JsonValue formatting_edits(const DockerfileOutline& outline, const EditorText& text) {
    const std::string_view parsed = text.parsed();
    // The byte ranges whose text must stay: here-document bodies and terminators.
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    for (const Instruction& instruction : outline.parsed().instructions) {
        for (const Heredoc& heredoc : instruction.heredocs) {
            // Without a terminator span the kept range ends with the body.
            const std::size_t end = heredoc.terminator_span ? heredoc.terminator_span->end_offset
                                                            : heredoc.body_span.end_offset;
            kept.emplace_back(heredoc.body_span.start_offset, end);
        }
    }
    const auto is_kept = [&](std::size_t offset) {
        // Inclusive at both ends, so a line starting exactly at a terminator's end offset is also
        // left alone.
        return std::any_of(kept.begin(), kept.end(),
                           [&](const auto& range) { return range.first <= offset && offset <= range.second; });
    };
    struct Edit {
        std::size_t start;
        std::size_t end;
        std::string text;
    };
    std::vector<Edit> edits;
    for (const Instruction& instruction : outline.parsed().instructions) {
        const std::string_view written =
            parsed.substr(instruction.keyword_span.start_offset,
                          instruction.keyword_span.end_offset - instruction.keyword_span.start_offset);
        // Only keywords the help table knows are rewritten; an unknown word in keyword position is
        // left as written.
        if (written != instruction.keyword && find_instruction_help(instruction.keyword) != nullptr) {
            edits.push_back({instruction.keyword_span.start_offset, instruction.keyword_span.end_offset,
                             std::string(instruction.keyword)});
        }
    }
    std::size_t line_start = 0;
    while (line_start < parsed.size()) {
        std::size_t line_end = parsed.find('\n', line_start);
        const std::size_t next = line_end == std::string_view::npos ? parsed.size() : line_end + 1;
        if (line_end == std::string_view::npos) line_end = parsed.size();
        std::size_t content_end = line_end;
        // The '\r' of a CRLF ending is not trailing space: trimming stops before it, so line
        // endings survive.
        if (content_end > line_start && parsed[content_end - 1] == '\r') --content_end;
        std::size_t trimmed = content_end;
        while (trimmed > line_start && (parsed[trimmed - 1] == ' ' || parsed[trimmed - 1] == '\t')) --trimmed;
        // After an escape character, blanks may decide whether the line continues.
        const bool after_escape = trimmed > line_start && parsed[trimmed - 1] == outline.parsed().escape;
        // Only the start of a line is checked against the kept ranges.
        if (trimmed < content_end && !after_escape && !is_kept(line_start)) {
            edits.push_back({trimmed, content_end, {}});
        }
        line_start = next;
    }
    // Clients receive the edits in document order.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    JsonValue result = JsonValue::array();
    for (Edit& edit : edits) {
        result.push_back({{"range", text.range_json(edit.start, edit.end)}, {"newText", std::move(edit.text)}});
    }
    return result;
}

}  // namespace kilnar
