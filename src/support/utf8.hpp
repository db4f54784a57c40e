#pragma once
// UTF-8 decoding and boundary tests. Texts are std::string / std::string_view
// holding UTF-8 bytes; positions are byte offsets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kilnar {

struct DecodedChar {
    char32_t code_point;  // U+FFFD for an invalid sequence
    std::size_t length;   // bytes consumed, at least 1 unless at the end
};

// Decodes the character that starts at `pos`. An invalid or truncated
// sequence yields U+FFFD with length 1, so callers always make progress.
DecodedChar decode_utf8(std::string_view text, std::size_t pos);

// Length of the character that starts at `pos` (1 for a stray byte, 0 at the end).
// Inline for ASCII: scanners call it for every byte.
inline std::size_t utf8_char_length(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return 0;
    if (static_cast<unsigned char>(text[pos]) < 0x80) return 1;
    return decode_utf8(text, pos).length;
}

// Start of the character that ends just before `pos`.
std::size_t utf8_prev_boundary(std::string_view text, std::size_t pos);

// Where the first byte at or after `pos` that is not ASCII lies: the text's
// size when there is none.
std::size_t next_non_ascii(std::string_view text, std::size_t pos = 0);

bool is_valid_utf8(std::string_view text);

// True when `pos` is 0, the text's length, or the start of a character.
bool is_char_boundary(std::string_view text, std::size_t pos);

// Largest character boundary not greater than `pos` (clamped to the length).
std::size_t floor_char_boundary(std::string_view text, std::size_t pos);

void append_utf8(std::string& out, char32_t cp);

// The text after one leading UTF-8 byte-order mark (EF BB BF), which some
// editors write first; the text itself when it has none.
constexpr std::string_view without_byte_order_mark(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

// The text with every invalid byte replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view text);

// A 1-based byte column of `line` as a 1-based column in UTF-16 code units,
// the unit of editors and of SARIF: a character of four bytes counts two, one
// of two or three bytes counts one, an invalid byte (U+FFFD) one. A column
// inside a character counts from that character's start; one past the end of
// the line counts its excess bytes one each. Column 0 (not set) stays 0.
std::uint64_t utf16_column(std::string_view line, std::uint64_t byte_column);

}  // namespace kilnar
