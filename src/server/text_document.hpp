#pragma once
// An editor's document as the server keeps it: its text, changed by whole
// replacements and by range edits, and the conversion between byte offsets
// and protocol positions (line, character) in UTF-16 code units or UTF-8
// bytes.
//
// Protocol lines end at "\n", "\r\n" or a lone "\r". A position is clamped
// as the protocol asks: a character past its line's end means the line's
// end, a line past the last means the end of the text. An offset made from a
// position never lies inside a UTF-8 sequence: a position in the middle of a
// character (one half of a UTF-16 surrogate pair, a byte inside a UTF-8
// sequence) means the start of that character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

enum class PositionEncoding { Utf16, Utf8 };

// "utf-16" or "utf-8", as the protocol names them.
std::string_view position_encoding_name(PositionEncoding encoding);

struct TextPosition {
    std::uint64_t line = 0;       // 0-based
    std::uint64_t character = 0;  // 0-based, in the encoding's units

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct TextRange {
    TextPosition start;
    TextPosition end;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Where the protocol lines of one text start.
class LineStarts {
public:
    explicit LineStarts(std::string_view text);

    std::size_t offset_of(std::string_view text, TextPosition position, PositionEncoding encoding) const;
    TextPosition position_of(std::string_view text, std::size_t offset, PositionEncoding encoding) const;
    std::size_t line_count() const { return starts_.size(); }

private:
    // The end of line `line`'s content, before its line end.
    std::size_t content_end(std::string_view text, std::size_t line) const;

    std::vector<std::size_t> starts_;
};

class TextDocument {
public:
    TextDocument(std::string text, std::int64_t version);

    const std::string& text() const { return text_; }
    std::int64_t version() const { return version_; }
    void set_version(std::int64_t version) { version_ = version; }

    void replace(std::string text);
    // Replaces `range` (its ends taken in text order) with `replacement`.
    void edit(const TextRange& range, std::string_view replacement, PositionEncoding encoding);

    const LineStarts& lines() const { return lines_; }

private:
    std::string text_;
    std::int64_t version_ = 0;
    LineStarts lines_;
};

// The path of a "file:" URI, percent escapes decoded; none for other
// schemes, a host other than "localhost", a relative path, or an escape
// that decodes to a NUL byte.
std::optional<std::string> file_uri_path(std::string_view uri);

// A "file:" URI for an absolute path, with every byte but the unreserved
// ones and "/" percent-escaped.
std::string file_uri(std::string_view path);

}  // namespace kilnar
