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

    // Empties the text, keeping its room for the next instruction.
    void clear() {
        text_.clear();
        size_ = 0;
        pieces_.clear();
        cursor_ = 0;
    }

    // Adds the source bytes [from, to) as the next piece. The text is copied
    // by fill(), once every piece is known, into one allocation of its size.
    void add(std::uint64_t from, std::uint64_t to) {
        if (to <= from) return;
        pieces_.push_back({size_, from});
        size_ += to - from;
    }
    void fill(std::string_view source) {
        text_.reserve(size_);
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const std::size_t end = i + 1 < pieces_.size() ? pieces_[i + 1].start : size_;
            text_.append(source.substr(pieces_[i].source, end - pieces_[i].start));
        }
    }

    // Source offset of the byte at logical position `index` (< size()).
    std::uint64_t source_offset(std::size_t index) const {
        // Lookups come mostly in ascending order: try the piece last found first.
        if (!(cursor_ < pieces_.size() && pieces_[cursor_].start <= index &&
              (cursor_ + 1 == pieces_.size() || index < pieces_[cursor_ + 1].start))) {
            const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                                [](std::size_t value, const Piece& piece) { return value < piece.start; });
            cursor_ = static_cast<std::size_t>(after - pieces_.begin()) - 1;
        }
        const Piece& piece = pieces_[cursor_];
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
    std::size_t size_ = 0;  // of the pieces added
    std::vector<Piece> pieces_;
    mutable std::size_t cursor_ = 0;
};

}  // namespace kilnar
