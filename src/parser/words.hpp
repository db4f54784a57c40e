#pragma once
// Word splitting with shell-like quoting, flags, and variable references.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/logical_text.hpp"
#include "parser/records.hpp"
#include "parser/source_lines.hpp"

namespace kilnar {

// A word while splitting: the record plus where it starts in the logical text.
struct SplitWord {
    ArgumentWord word;
    std::size_t logical_start = 0;
};

struct WordSplit {
    std::vector<SplitWord> words;
    // Set when the last word ended inside a quote: "single" or "double".
    std::optional<std::string> open_quote;
    Span open_quote_span;
};

// References in `text`, which sits at logical position `base`.
std::vector<VariableReference> scan_variable_references(std::string_view text, const LogicalText& logical,
                                                        std::size_t base, const SourceLines& lines, char escape);

// Splits `logical.text` from `start` (where the logical arguments begin).
WordSplit split_words(const LogicalText& logical, std::size_t start, const SourceLines& lines, char escape);

// The leading flags and the logical position where the first non-flag word
// starts (npos when every word is a flag or there is none).
std::vector<InstructionFlag> take_flags(const std::vector<SplitWord>& words, std::size_t& first_argument_start);

std::vector<ArgumentWord> collect_instruction_words(std::vector<SplitWord>&& words);

}  // namespace kilnar
