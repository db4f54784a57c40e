#pragma once
// Source spans of byte ranges of an instruction's `raw` text, which begins
// at its span's start offset: a match found in `raw`, or in a masked copy of
// the same length, is located where it stands.
//
// Typical use:
//     RawSpanCursor spans(source, run);
//     for (const RegexMatch& match : matches) ... spans.span(match.start, match.end) ...
#include <cstddef>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"

namespace kilnar {

// The source span of the byte range [start, end) of the instruction's `raw`
// text (which begins at its span's start offset), e.g. a match in `raw`.
Span raw_range_span(std::string_view source, const Instruction& instruction, std::size_t start, std::size_t end);

// The spans of many byte ranges of one instruction's `raw` text, taken in
// increasing order: each is counted on from the one before, so a RUN with
// thousands of matches costs one pass over its text, not one per match.
class RawSpanCursor {
public:
    RawSpanCursor(std::string_view source, const Instruction& instruction) : locator_(source, instruction.span) {}

    Span span(std::size_t start, std::size_t end) { return locator_.span(start, end); }

private:
    SpanLocator locator_;  // anchored at the instruction's start
};

// The span of the first of `texts` (in list order, not text order) that occurs
// in the instruction's `raw` text; else the instruction's whole `span`.
Span first_listed_text_span(std::string_view source, const Instruction& instruction,
                            const std::vector<std::string_view>& texts);

}  // namespace kilnar
