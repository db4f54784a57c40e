#pragma once
// Word splitting with shell-like quoting, flags, and variable references.
// Texts found are views into the logical text, which must live in `storage`;
// lists and changed texts are kept there.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/logical_text.hpp"
#include "parser/parse_storage.hpp"
#include "parser/records.hpp"

namespace kilnar {

struct WordSplit {
    WordList words;
    // Set when the last word ended inside a quote: "single" or "double".
    std::optional<std::string_view> open_quote;
    Span open_quote_span;
};

// References in `text`, a view into `logical` at logical position `base`.
RecordList<VariableReference> scan_variable_references(std::string_view text, const LogicalText& logical,
                                                       std::size_t base, char escape, ParseStorage& storage);

// Splits instructions into words. Its working lists are kept between calls,
// so that a parser splitting many instructions allocates them once.
class WordSplitter {
public:
    WordSplitter();
    ~WordSplitter();
    WordSplitter(const WordSplitter&) = delete;
    WordSplitter& operator=(const WordSplitter&) = delete;

    // Splits `logical.text()` from `start` (where the logical arguments begin).
    WordSplit split(const LogicalText& logical, std::size_t start, char escape, ParseStorage& storage);
    // Where word `index` of the last split starts in the logical text.
    std::size_t start_of(std::size_t index) const;

private:
    struct Detail;
    std::vector<word_storage::PackedWord> words_;
    std::span<const word_storage::PackedWord> kept_words_;  // those of the last split, where they are kept
    std::vector<Detail> details_;
    std::vector<word_storage::WordDetail> kept_details_;
    std::string values_;  // the values of the words that are not plain, one after another
    std::vector<VariableReference> references_;
};

// The leading flags, and the index of the first word that is not a flag
// (the number of words when every word is a flag).
RecordList<InstructionFlag> take_flags(const WordList& words, std::size_t& first_argument, ParseStorage& storage);

}  // namespace kilnar
