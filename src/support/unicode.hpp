#pragma once
// Unicode character properties and case mapping (backed by ICU).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
