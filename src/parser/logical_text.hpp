#pragma once
// The logical text of one instruction (its physical lines joined, continuation
// escapes and line endings removed) and where each of its bytes came from.
// Every appended piece is contiguous in the source, so the map keeps one entry
// per piece rather than one per byte.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

class LogicalText {
public:
    const std::string& text() const { return text_; }
    std::size_t size() const { return text_.size(); }

    // Appends the source bytes [from, to).
    void append(std::string_view source, std::uint64_t from, std::uint64_t to) {
        if (to <= from) return;
        pieces_.push_back({text_.size(), from});
        text_.append(source.substr(from, to - from));
    }

    // Source offset of the byte at logical position `index` (< size()).
    std::uint64_t source_offset(std::size_t index) const {
        const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                            [](std::size_t value, const Piece& piece) { return value < piece.start; });
        const Piece& piece = *(after - 1);
        return piece.source + (index - piece.start);
    }
    // Source offset for a range starting at logical position `index`.
    std::uint64_t start_offset(std::size_t index) const {
        if (index < text_.size()) return source_offset(index);
        return text_.empty() ? 0 : source_offset(text_.size() - 1) + 1;
    }
    // Source offset for a range ending at logical position `end`: one past the
    // source offset of its last byte.
    std::uint64_t end_offset(std::size_t end) const {
        if (end == 0) return start_offset(0);
        return source_offset(end - 1) + 1;
    }

private:
    struct Piece {
        std::size_t start;     // logical position of the piece's first byte
        std::uint64_t source;  // its source offset
    };
    std::string text_;
    std::vector<Piece> pieces_;
};

}  // namespace kilnar
