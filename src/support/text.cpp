#include "support/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower_char(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper_char(c);
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
    }
    return true;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool ascii_iends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

// Candidates are the positions of either case of the needle's first byte,
// each case found with memchr; most texts hold few of them.
std::size_t ascii_ifind(std::string_view text, std::string_view needle, std::size_t from) {
    constexpr std::size_t npos = std::string_view::npos;
    if (needle.empty()) return from <= text.size() ? from : npos;
    if (needle.size() > text.size() || from > text.size() - needle.size()) return npos;
    const std::size_t last = text.size() - needle.size();  // the last possible start
    const auto next_of = [&](char c, std::size_t at) -> std::size_t {
        if (at > last) return npos;
        const void* hit = std::memchr(text.data() + at, static_cast<unsigned char>(c), last - at + 1);
        return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    };
    const char lower = ascii_lower_char(needle[0]);
    const char upper = ascii_upper_char(needle[0]);
    std::size_t next_lower = next_of(lower, from);
    std::size_t next_upper = upper == lower ? npos : next_of(upper, from);
    while (true) {
        const std::size_t at = std::min(next_lower, next_upper);
        if (at == npos) return npos;
        if (ascii_iequals(text.substr(at, needle.size()), needle)) return at;
        if (at == next_lower) next_lower = next_of(lower, at + 1);
        else next_upper = next_of(upper, at + 1);
    }
}

bool ascii_icontains(std::string_view text, std::string_view needle) {
    return ascii_ifind(text, needle) != std::string_view::npos;
}

std::string_view trim_ascii_white_space_start(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && is_ascii_white_space(text[start])) ++start;
    return text.substr(start);
}

std::string_view trim_ascii_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_ascii_white_space(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string_view trim_ascii_white_space(std::string_view text) {
    return trim_ascii_white_space_end(trim_ascii_white_space_start(text));
}

std::string_view trim_quotes(std::string_view text) {
    const std::size_t first = text.find_first_not_of("'\"");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of("'\"") - first + 1);
}

std::string_view unquoted_base_name(std::string_view word) {
    const std::string_view path = trim_quotes(word);
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::vector<std::string_view> split_ascii_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && !is_ascii_white_space(text[pos])) ++pos;
        if (pos > start) pieces.push_back(text.substr(start, pos - start));
    }
    return pieces;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

template <typename Parts>
static std::string join_parts(const Parts& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    return join_parts(parts, separator);
}

std::string join(const std::vector<std::string_view>& parts, std::string_view separator) {
    return join_parts(parts, separator);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = text.find(from, start);
        if (pos == std::string_view::npos) break;
        out.append(text.substr(start, pos - start));
        out.append(to);
        start = pos + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string json_quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) out += fmt::format("\\u{:04x}", byte);
                else out += c;
        }
    }
    return out + "\"";
}

std::string quoted_form(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        const DecodedChar decoded = decode_utf8(text, pos);
        const char32_t c = decoded.code_point;
        pos += decoded.length;
        switch (c) {
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (is_grapheme_extend(c) || !is_printable(c)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            append_utf8(out, c);
        }
    }
    out.push_back('"');
    return out;
}

std::string display_float(double value) {
    if (std::isnan(value)) return "NaN";
    char buffer[512];  // the longest fixed form of a double is 300-odd digits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace kilnar
