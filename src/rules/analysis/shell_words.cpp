#include "rules/analysis/shell_words.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

std::vector<ByteRange> quoted_word_ranges(std::string_view text) {
    std::vector<ByteRange> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_ascii_white_space(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !is_ascii_white_space(text[pos])) {
            const char c = text[pos++];
            if (c != '"' && c != '\'') continue;
            while (pos < text.size() && text[pos] != c) pos += (c == '"' && text[pos] == '\\') ? 2 : 1;
            pos = std::min(pos + 1, text.size());
        }
        words.push_back({start, pos});
    }
    return words;
}

}  // namespace kilnar
