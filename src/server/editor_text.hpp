#pragma once
// A document's text as the editing features read it: byte offsets of the
// parsed text (after any byte order mark) to protocol positions and back.
#include <cstddef>
#include <string_view>

#include "formats/json_reader.hpp"
#include "server/text_document.hpp"
#include "support/utf8.hpp"

namespace kilnar {

class EditorText {
public:
    // `text` and `lines` (its line starts) must outlive the object.
    EditorText(std::string_view text, const LineStarts& lines, PositionEncoding encoding)
        : text_(text), bom_(text.size() - without_byte_order_mark(text).size()), lines_(lines), encoding_(encoding) {}

    std::string_view parsed() const { return text_.substr(bom_); }
    TextPosition position(std::size_t offset) const { return lines_.position_of(text_, bom_ + offset, encoding_); }
    std::size_t offset(TextPosition position) const {
        const std::size_t at = lines_.offset_of(text_, position, encoding_);
        return at < bom_ ? 0 : at - bom_;
    }
    JsonValue position_json(std::size_t offset) const {
        const TextPosition at = position(offset);
        return {{"line", at.line}, {"character", at.character}};
    }
    JsonValue range_json(std::size_t start, std::size_t end) const {
        return {{"start", position_json(start)}, {"end", position_json(end)}};
    }

private:
    std::string_view text_;
    std::size_t bom_;
    const LineStarts& lines_;
    PositionEncoding encoding_;
};

}  // namespace kilnar
