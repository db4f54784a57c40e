#pragma once
// The words of a command as a shell groups them, quotes kept in the words.
// Where quotes cannot matter, split_white_space (support/unicode.hpp) cuts
// words more cheaply.
//
// Offsets are bytes of the text passed in. Typical use:
//     for (const ByteRange word : quoted_word_ranges(segment)) ...
#include <optional>
#include <string_view>
#include <vector>

#include "rules/analysis/byte_range.hpp"

namespace kilnar {

// The words of a text as a shell would group them, without interpreting
// them: words end at ASCII white space outside quotes; a single or double
// quote runs to the same quote character (inside double quotes a backslash
// keeps the next byte in the stretch), and the quotes stay part of the word.
// An unterminated quote runs to the end of the text.
std::vector<ByteRange> quoted_word_ranges(std::string_view text);

// The first of those words at or after `from` (the end of the previous word,
// or 0), or nothing when only white space is left: for readers that may stop
// at an early word of a long text.
std::optional<ByteRange> next_quoted_word_range(std::string_view text, std::size_t from);

}  // namespace kilnar
