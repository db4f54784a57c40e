#pragma once
// Unicode character properties and case mapping (backed by ICU).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.hpp"

namespace kilnar {

// The White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);
bool is_grapheme_extend(char32_t c);
bool is_alphabetic(char32_t c);
// Nd, Nl or No.
bool is_numeric(char32_t c);
bool is_alphanumeric(char32_t c);
// Two-letter general category ("Lu", "Cc", "Cn", ...).
std::string_view general_category(char32_t c);
// False for the categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs (space excepted).
bool is_printable(char32_t c);

// Trimming and splitting at White_Space characters. Splitting drops empty pieces.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::vector<std::string_view> split_white_space(std::string_view text);

// The same words, read one at a time, so a caller that stops early has not
// paid for the rest of the text.
class WhiteSpaceWords {
public:
    explicit WhiteSpaceWords(std::string_view text) : text_(text) {}
    // The next word; absent when the text is used up.
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Whether some word of `text` (as split_white_space cuts it) holds `needle`
// (ASCII, no white space) and satisfies `is_match`. Only the stretches
// between ASCII white space around the needle's occurrences are cut into
// words: a text that seldom holds it is searched, never split whole.
//     any_word_holding(arguments, "q", [](std::string_view word) { return word.starts_with('-'); })
template <typename Match>
bool any_word_holding(std::string_view text, std::string_view needle, Match&& is_match) {
    const auto is_ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // One byte is found by memchr; a longer needle screened by its ends.
    const auto next = [&](std::size_t from) {
        return needle.size() == 1 ? text.find(needle[0], from) : find_screened(text, needle, from);
    };
    std::size_t found = next(0);
    while (found != std::string_view::npos) {
        std::size_t start = found;
        bool above_ascii = false;
        while (start > 0 && !is_ascii_space(text[start - 1])) {
            above_ascii = above_ascii || static_cast<unsigned char>(text[start - 1]) >= 0x80;
            --start;
        }
        std::size_t end = found + needle.size();
        while (end < text.size() && !is_ascii_space(text[end])) {
            above_ascii = above_ascii || static_cast<unsigned char>(text[end]) >= 0x80;
            ++end;
        }
        const std::string_view stretch = text.substr(start, end - start);
        if (!above_ascii) {
            if (is_match(stretch)) return true;
        } else {
            // Other white space may cut the stretch into several words.
            for (const std::string_view word : split_white_space(stretch)) {
                if (word.find(needle) != std::string_view::npos && is_match(word)) return true;
            }
        }
        found = next(end);
    }
    return false;
}

// Length in bytes of the white-space character at `pos`, 0 when there is none.
// Inline for ASCII: scanners call it for every byte.
std::size_t non_ascii_white_space_length_at(std::string_view text, std::size_t pos);
inline std::size_t white_space_length_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) return non_ascii_white_space_length_at(text, pos);
    return byte == ' ' || (byte >= 0x09 && byte <= 0x0D) ? 1 : 0;
}

// Full Unicode lower-casing (context-sensitive, e.g. final sigma).
std::string to_lower_unicode(std::string_view text);
// Full Unicode upper-casing ("ß" becomes "SS", dotless "ı" becomes "I").
std::string to_upper_unicode(std::string_view text);

}  // namespace kilnar
