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

struct WordSplit {
    std::vector<ArgumentWord> words;
    // Set when the last word ended inside a quote: "single" or "double".
    std::optional<std::string> open_quote;
    Span open_quote_span;
};

// References in `text`, which sits at logical position `base`.
std::vector<VariableReference> scan_variable_references(std::string_view text, const LogicalText& logical,
                                                        std::size_t base, const SourceLines& lines, char escape);

// Splits instructions into words. Its working list is kept between calls, so
// that a parser splitting many instructions allocates it once.
class WordSplitter {
public:
    WordSplitter();
    ~WordSplitter();
    WordSplitter(const WordSplitter&) = delete;
    WordSplitter& operator=(const WordSplitter&) = delete;

    // Splits `logical.text()` from `start` (where the logical arguments begin).
    WordSplit split(const LogicalText& logical, std::size_t start, const SourceLines& lines, char escape);
    // Where word `index` of the last split starts in the logical text.
    std::size_t start_of(std::size_t index) const;

private:
    struct Found;
    std::vector<Found> found_;
    std::string values_;  // the values of the words that are not plain, one after another
};

// The leading flags, and the index of the first word that is not a flag
// (the number of words when every word is a flag).
std::vector<InstructionFlag> take_flags(const std::vector<ArgumentWord>& words, std::size_t& first_argument);

}  // namespace kilnar
