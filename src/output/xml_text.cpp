#include "output/xml_text.hpp"

#include <optional>
#include <string>
#include <vector>

#include "support/byte_screen.hpp"
#include "support/fast_path.hpp"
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

// The first byte from `pos` on that needs attention, sixteen at a time: read
// as signed, controls and bytes outside ASCII are all below the space.
std::size_t next_attention_byte(std::string_view text, std::size_t pos) {
    const auto screen = [](const Bytes16& block) {
        return ((SignedBytes16)block < ' ') | (block == '&') | (block == '<') | (block == '>') | (block == '"') |
               (block == '\'') | (block == 0x7f);
    };
    return find_screened_byte(text, pos, text.size(), screen, needs_attention);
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

// The plain form: each character decoded in turn.
std::string xml_text_by_characters(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar decoded = decode_utf8(text, pos);
        if (decoded.code_point < 0x80 && !needs_attention(text[pos])) {
            out += text[pos];
            ++pos;
        } else {
            pos += append_attention_char(out, text, pos);
        }
    }
    return out;
}

std::string xml_text(std::string_view text) {
    std::string out;
    append_xml_text(out, text);
    return out;
}

// Present when the text changes on escaping, so that the differential test
// sees how often there was something to escape.
const FastPathPair kXmlTextPair(
    "XmlText", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"&",      "<",      ">",      "\"",         "'",
                                        "\t",     "\n",     "\r",     "\x1b",       std::string(1, '\0'),
                                        "\x7f",   "\u0085", "\xff",   "\xe2\x80",   "\uFFFE",
                                        "\uFFFF", "\uFFFD", "\u00e9", "\U0001F4AC", "plain words"};
    },
    [](std::string_view text) {
        std::string escaped = xml_text(text);
        return escaped != text ? std::optional<std::string>(std::move(escaped)) : std::nullopt;
    },
    [](std::string_view text) {
        std::string escaped = xml_text_by_characters(text);
        return escaped != text ? std::optional<std::string>(std::move(escaped)) : std::nullopt;
    });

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
