#include "output/xml_text.hpp"

#include <string>

#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kReplacement = "\uFFFD";

// A byte that may not stand as it is: a control character, one of the five
// characters XML escapes, or a byte outside ASCII (checked as UTF-8).
bool needs_attention(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x7f || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

// The first byte from `pos` on that needs attention.
std::size_t next_attention_byte(std::string_view text, std::size_t pos) {
    while (pos < text.size() && !needs_attention(text[pos])) ++pos;
    return pos;
}

void append_visible(std::string& out, char32_t code_point) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[(code_point >> 4) & 0x0f];
    out += kHex[code_point & 0x0f];
}

// Appends the character that starts at `pos`, which needs attention;
// returns its length.
std::size_t append_attention_char(std::string& out, std::string_view text, std::size_t pos) {
    const char c = text[pos];
    switch (c) {
        case '&': out += "&amp;"; return 1;
        case '<': out += "&lt;"; return 1;
        case '>': out += "&gt;"; return 1;
        case '"': out += "&quot;"; return 1;
        case '\'': out += "&apos;"; return 1;
        case '\t': out += "&#9;"; return 1;
        case '\n': out += "&#10;"; return 1;
        case '\r': out += "&#13;"; return 1;
        default: break;
    }
    const DecodedChar decoded = decode_utf8(text, pos);
    const char32_t cp = decoded.code_point;
    if (cp == 0xFFFD && decoded.length == 1) {
        out += kReplacement;
    } else if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) {
        append_visible(out, cp);
    } else if (cp == 0xFFFE || cp == 0xFFFF) {
        out += kReplacement;
    } else {
        out.append(text, pos, decoded.length);
    }
    return decoded.length;
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Copy the run of bytes that need no attention in one go.
        const std::size_t end = next_attention_byte(text, pos);
        out.append(text, pos, end - pos);
        if (end == text.size()) return;
        pos = end + append_attention_char(out, text, end);
    }
}

}  // namespace kilnar
