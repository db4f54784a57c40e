#pragma once
// The logical text of one instruction (its physical lines joined, continuation
// escapes and line endings removed) and where each of its bytes came from.
// Every appended piece is contiguous in the source and lies on one line, so
// the map keeps one entry per piece rather than one per byte, and a span in
// the logical text needs no line table: each piece knows its line.
//
// The text lives in the parse's storage: an instruction on one line is a
// view of the source, one joined from several lines a copy.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "parser/parse_storage.hpp"
#include "parser/records.hpp"

namespace kilnar {

class LogicalText {
public:
    using Piece = word_storage::LogicalPiece;

    std::string_view text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    std::span<const Piece> pieces() const { return pieces_; }

    // Room in the map for `pieces` pieces.
    void reserve(std::size_t pieces) { pieces_.reserve(pieces); }

    // Empties the text, keeping the room of its map for the next instruction.
    void clear() {
        text_ = {};
        size_ = 0;
        pieces_.clear();
        cursor_ = 0;
    }

    // Adds the source bytes [from, to) as the next piece. The text is made
    // by fill(), once every piece is known. The bytes lie on the line of
    // index `line`, which starts at source offset `line_start`.
    void add(std::uint64_t from, std::uint64_t to, std::size_t line, std::uint64_t line_start) {
        if (to <= from) return;
        pieces_.push_back({size_, from, static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(line_start)});
        size_ += to - from;
    }
    void fill(ParseStorage& storage) {
        const std::string_view source = storage.source();
        if (pieces_.size() == 1) {
            text_ = source.substr(pieces_[0].source, size_);
            return;
        }
        // Joined where it is kept: made once, never copied.
        char* joined = storage.text_room(size_);
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            const std::size_t end = i + 1 < pieces_.size() ? pieces_[i + 1].start : size_;
            source.copy(joined + pieces_[i].start, end - pieces_[i].start, pieces_[i].source);
        }
        text_ = std::string_view(joined, size_);
    }

    // The span of the logical range [start, end) in the source: from
    // start_offset(start) to end_offset(end), each end placed from its
    // piece's line. An empty text has no place in the source: its ranges
    // are the source's first position.
    Span span(std::size_t start, std::size_t end) const {
        Span span;
        if (text_.empty()) {
            span.start_line = span.start_column = span.end_line = span.end_column = 1;
            return span;
        }
        if (start < text_.size()) place(start, 0, span.start_offset, span.start_line, span.start_column);
        else place(text_.size() - 1, 1, span.start_offset, span.start_line, span.start_column);
        if (end == 0) place(0, 0, span.end_offset, span.end_line, span.end_column);
        else place(end - 1, 1, span.end_offset, span.end_line, span.end_column);
        return span;
    }

    // Source offset of the byte at logical position `index` (< size()).
    std::uint64_t source_offset(std::size_t index) const {
        const Piece& piece = piece_of(index);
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
    // The piece holding logical position `index` (< size()).
    const Piece& piece_of(std::size_t index) const {
        // Lookups come mostly in ascending order: try the piece last found
        // first, then the one after it.
        const auto holds = [&](std::size_t piece) {
            return piece < pieces_.size() && pieces_[piece].start <= index &&
                   (piece + 1 == pieces_.size() || index < pieces_[piece + 1].start);
        };
        if (holds(cursor_)) return pieces_[cursor_];
        if (holds(cursor_ + 1)) {
            ++cursor_;
        } else {
            const auto after =
                std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                 [](std::size_t value, const Piece& piece) { return value < piece.start; });
            cursor_ = static_cast<std::size_t>(after - pieces_.begin()) - 1;
        }
        return pieces_[cursor_];
    }

    // Offset, line and column of the byte at logical position `index`, or
    // (`past` 1) of the position just after it, which is on the same line.
    void place(std::size_t index, std::uint64_t past, std::uint64_t& offset, std::uint64_t& line,
               std::uint64_t& column) const {
        const Piece& piece = piece_of(index);
        offset = piece.source + (index - piece.start) + past;
        line = piece.line + 1;
        column = offset - piece.line_start + 1;
    }

    std::string_view text_;
    std::size_t size_ = 0;  // of the pieces added
    std::vector<Piece> pieces_;
    mutable std::size_t cursor_ = 0;
};

}  // namespace kilnar
