/*
 * Maps byte ranges of an instruction's raw text to source spans, and locates the first listed text
 * found in raw, else the whole instruction.
 */
#include "rules/analysis/raw_spans.hpp"

namespace kilnar {

Span raw_range_span(std::string_view source, const Instruction& instruction, std::size_t start, std::size_t end) {
    return offset_to_line_column_from(source, instruction.span, start, end);
}

Span first_listed_text_span(std::string_view source, const Instruction& instruction,
                            const std::vector<std::string_view>& texts) {
    for (const std::string_view text : texts) {
        const std::size_t found = instruction.raw.find(text);
        // found is an offset into raw, counted from the instruction's start offset, so it maps
        // directly.
        if (found != std::string::npos) return raw_range_span(source, instruction, found, found + text.size());
    }
    return instruction.span;
}

}  // namespace kilnar
