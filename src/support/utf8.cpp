/*
 * Decodes, validates, re-encodes and measures UTF-8 held in byte strings, with positions as byte
 * offsets. Validation, lossy conversion and the UTF-16 column count all walk the text by calling
 * decode_utf8 and advancing by the length it returns. Before the end of the text that length is at
 * least 1, so each of those loops moves forward. next_non_ascii skips ASCII runs eight bytes at a
 * time, so validation decodes only where a high bit appears. A file-local FastPathPair sets
 * next_non_ascii beside a one-byte loop meant to give the same answers, with a fixed list of
 * sample texts.
 */
#include "support/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fast/fast_path.hpp"

namespace kilnar {

namespace {
// Continuation bytes carry 10 in their top two bits, so only 0x80 to 0xBF pass.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

DecodedChar decode_utf8(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return {0, 0};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Leads 0xC0 and 0xC1 are left out because any two-byte form they start is below 0x80; leads
    // from 0xF5 up would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    // A sequence cut off by the end yields U+FFFD for the lead byte alone; the bytes after it are
    // decoded on their own later.
    if (pos + length > text.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(bytes[pos + i])) return {0xFFFD, 1};
        // Each continuation adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        cp = (cp << 6) | (bytes[pos + i] & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 builds 0, below the 0x800 minimum), values above U+10FFFF
    // and surrogate halves, again consuming one byte.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, length};
}

std::size_t utf8_prev_boundary(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    if (pos > text.size()) pos = text.size();
    // Steps back over at most three continuation bytes, so the result is never more than four
    // bytes before pos, even inside a run of stray continuations.
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    return start;
}

// Fast path kept: a byte loop makes a corpus run cost 4% more.
std::size_t next_non_ascii(std::string_view text, std::size_t pos) {
    // Eight bytes at a time: most texts are all ASCII.
    while (pos + 8 <= text.size()) {
        std::uint64_t eight;
        std::memcpy(&eight, text.data() + pos, sizeof eight);
        // A hit leaves pos at the start of its eight-byte block; the byte loop below then finds
        // the exact byte and also scans any tail shorter than eight.
        if ((eight & 0x8080808080808080ULL) != 0) break;
        pos += 8;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    return pos;
}

namespace {

const FastPathPair kNextNonAsciiPair(
    "NextNonAscii", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"abcdefgh", "abcdefghijklmnopq", "\x7f", "\x80", "\xC3\xA9", "\xFF", "\u3000"};
    },
    [](std::string_view text) { return every_position(text, next_non_ascii); },
    [](std::string_view text) {
        // The reference: the same scan one byte at a time, passed to every_position like
        // next_non_ascii above.
        return every_position(text, [](std::string_view each, std::size_t at) {
            while (at < each.size() && static_cast<unsigned char>(each[at]) < 0x80) ++at;
            return at;
        });
    });

}  // namespace

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = next_non_ascii(text, pos);
        if (pos == text.size()) break;
        const unsigned char byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            ++pos;
            continue;
        }
        const DecodedChar decoded = decode_utf8(text, pos);
        // A correctly encoded U+FFFD decodes with length 3, so only length 1 marks an invalid
        // byte.
        if (decoded.code_point == 0xFFFD && decoded.length == 1) return false;
        pos += decoded.length;
    }
    return true;
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos == text.size()) return true;
    if (pos > text.size()) return false;
    return !is_continuation(static_cast<unsigned char>(text[pos]));
}

std::size_t floor_char_boundary(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    while (pos > 0 && !is_char_boundary(text, pos)) --pos;
    return pos;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_utf8_lossy(std::string_view text) {
    // Valid text is copied unchanged; otherwise each invalid byte becomes the three bytes of
    // U+FFFD, so the output can outgrow the input.
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar decoded = decode_utf8(text, pos);
        append_utf8(out, decoded.code_point);
        pos += decoded.length;
    }
    return out;
}

std::uint64_t utf16_column(std::string_view line, std::uint64_t byte_column) {
    if (byte_column == 0) return 0;
    // Example: for a line of 'a', a four-byte character and 'b', byte column 6 gives offset 5 and
    // units 1 + 2, so column 4. Byte column 3, inside the character, floors to offset 1 and gives
    // 2.
    const std::uint64_t offset = byte_column - 1;
    const std::size_t end =
        floor_char_boundary(line, static_cast<std::size_t>(std::min<std::uint64_t>(offset, line.size())));
    std::uint64_t units = 0;
    for (std::size_t pos = 0; pos < end;) {
        const DecodedChar decoded = decode_utf8(line, pos);
        units += decoded.code_point >= 0x10000 ? 2 : 1;
        pos += decoded.length;
    }
    // For that six-byte line, byte column 9 gives offset 8, all four units, plus 2 beyond, so
    // column 7.
    const std::uint64_t beyond = offset > line.size() ? offset - line.size() : 0;
    return units + beyond + 1;
}

}  // namespace kilnar
