/*
 * Finds shell-style words in a text as byte ranges, one word per call, each call resuming at the
 * end offset of the previous word, so the whole-text list is just repeated calls until only white
 * space is left.
 */
#include "rules/analysis/shell_words.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

std::optional<ByteRange> next_quoted_word_range(std::string_view text, std::size_t from) {
    std::size_t pos = from;
    while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
    if (pos >= text.size()) return std::nullopt;
    const std::size_t start = pos;
    while (pos < text.size() && !is_ascii_white_space(text[pos])) {
        const char c = text[pos++];
        if (c != '"' && c != '\'') continue;
        while (pos < text.size() && text[pos] != c) pos += (c == '"' && text[pos] == '\\') ? 2 : 1;
        pos = std::min(pos + 1, text.size());
    }
    return ByteRange{start, pos};
}

std::vector<ByteRange> quoted_word_ranges(std::string_view text) {
    std::vector<ByteRange> words;
    for (auto word = next_quoted_word_range(text, 0); word; word = next_quoted_word_range(text, word->end)) {
        words.push_back(*word);
    }
    return words;
}

}  // namespace kilnar
