#pragma once
// Source spans of text found in an instruction's `raw` text, which begins at
// its span's start offset: a found text is located where it stands, and an
// instruction whose text does not hold it is located whole.
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// The span of the first of `texts` (in list order, not text order) that occurs
// in the instruction's `raw` text; else the instruction's whole `span`.
Span first_listed_text_span(std::string_view source, const Instruction& instruction,
                            const std::vector<std::string_view>& texts);

}  // namespace kilnar
