/*
 * Maps between byte offsets in a document's text and protocol positions, and between file URIs and
 * paths. LineStarts records the byte offset where each protocol line begins; offset_of and
 * position_of use it to find a line, then walk that line's content in the chosen encoding.
 * TextDocument rebuilds its LineStarts after every replace or edit, so positions always refer to
 * the current text. file_uri_path and file_uri percent-decode and percent-encode path bytes.
 */
#include "server/text_document.hpp"

#include <algorithm>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// UTF-16 code units of the character that starts with `lead`: two for a
// four-byte sequence, else one (an invalid byte stands for U+FFFD).
std::uint64_t utf16_units(unsigned char lead) { return lead >= 0xF0 && lead <= 0xF4 ? 2 : 1; }

// Only called after is_ascii_hex_digit has accepted `c`; lowering folds 'A'..'F' onto 'a'..'f', so
// 'B' gives 11.
int hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    return ascii_lower_char(c) - 'a' + 10;
}

}  // namespace

std::string_view position_encoding_name(PositionEncoding encoding) {
    return encoding == PositionEncoding::Utf8 ? "utf-8" : "utf-16";
}

// starts_ always begins with 0 and rises strictly, which position_of's binary search relies on; a
// "\r\n" pair steps past both bytes so it starts one line, not two. For "a\r\nb\rc" the starts are
// 0, 3 and 5, and a text ending in a line end gets a last, empty line.
LineStarts::LineStarts(std::string_view text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts_.push_back(i + 1);
        } else if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            starts_.push_back(i + 1);
        }
    }
}

std::size_t LineStarts::content_end(std::string_view text, std::size_t line) const {
    // The end is the next line's start, or the text's end for the last line; at most one "\n" and
    // then one "\r" are stripped, and the `end > start` checks keep an empty line from reaching
    // back into the line before it.
    std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text.size();
    if (end > starts_[line] && text[end - 1] == '\n') --end;
    if (end > starts_[line] && text[end - 1] == '\r') --end;
    return end;
}

std::size_t LineStarts::offset_of(std::string_view text, TextPosition position, PositionEncoding encoding) const {
    if (position.line >= starts_.size()) return text.size();
    const auto line = static_cast<std::size_t>(position.line);
    const std::size_t start = starts_[line];
    const std::size_t end = content_end(text, line);
    if (encoding == PositionEncoding::Utf8) {
        // In UTF-8 the character is a byte count capped at the content end; flooring to a
        // character boundary turns a byte inside a sequence into that sequence's start.
        const std::size_t wanted = position.character >= end - start ? end : start + position.character;
        return floor_char_boundary(text, wanted);
    }
    // The UTF-16 walk counts units character by character and stops before a character that would
    // pass the wanted count: asking for unit 1 on a line that begins with a four-byte character
    // (two units) yields that character's start. The min with `end` keeps a truncated sequence
    // from stepping past the line's content.
    std::size_t offset = start;
    std::uint64_t units = 0;
    while (offset < end) {
        const std::uint64_t width = utf16_units(static_cast<unsigned char>(text[offset]));
        if (units + width > position.character) break;
        units += width;
        offset = std::min(end, offset + utf8_char_length(text, offset));
    }
    return offset;
}

TextPosition LineStarts::position_of(std::string_view text, std::size_t offset, PositionEncoding encoding) const {
    offset = std::min(offset, text.size());
    // upper_bound finds the first line start after `offset`; the line is the one before it, which
    // always exists because starts_[0] is 0. An offset inside a line end is then clamped back to
    // the content end.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto line = static_cast<std::size_t>(after - starts_.begin()) - 1;
    const std::size_t start = starts_[line];
    const std::size_t column = std::min(offset, content_end(text, line)) - start;
    if (encoding == PositionEncoding::Utf8) {
        return {line, floor_char_boundary(text, start + column) - start};
    }
    const std::string_view content = text.substr(start, content_end(text, line) - start);
    // utf16_column is used with 1-based columns here, hence the +1 going in and the -1 coming out.
    return {line, utf16_column(content, column + 1) - 1};
}

// lines_ is declared after text_, so it is built from the moved-in text, not from the moved-from
// parameter.
TextDocument::TextDocument(std::string text, std::int64_t version)
    : text_(std::move(text)), version_(version), lines_(text_) {}

void TextDocument::replace(std::string text) {
    text_ = std::move(text);
    lines_ = LineStarts(text_);
}

void TextDocument::edit(const TextRange& range, std::string_view replacement, PositionEncoding encoding) {
    // Both ends are converted against the text before the change, and the swap makes a reversed
    // range replace the same span as the forward one.
    std::size_t from = lines_.offset_of(text_, range.start, encoding);
    std::size_t to = lines_.offset_of(text_, range.end, encoding);
    if (to < from) std::swap(from, to);
    text_.replace(from, to - from, replacement);
    lines_ = LineStarts(text_);
}

std::optional<std::string> file_uri_path(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!ascii_istarts_with(uri, scheme)) return std::nullopt;
    uri.remove_prefix(scheme.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && !ascii_iequals(host, "localhost")) return std::nullopt;
    uri.remove_prefix(slash);
    // A query or fragment is no part of the path.
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string path;
    path.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && is_ascii_hex_digit(uri[i + 1]) && is_ascii_hex_digit(uri[i + 2])) {
            const char decoded = static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
            // A "%00" escape rejects the whole URI, so a path never holds a NUL byte; a '%' not
            // followed by two hex digits is copied as it stands.
            if (decoded == '\0') return std::nullopt;
            path += decoded;
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

std::string file_uri(std::string_view path) {
    // Each byte outside the unreserved set and '/' becomes "%XY" in uppercase hex, so a space
    // gives "%20".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        if (is_ascii_alphanumeric(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

}  // namespace kilnar
