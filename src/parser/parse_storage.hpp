#pragma once
// The buffer a parse's records point into (parser/records.hpp): a copy of the
// source text and the texts and lists the parser made. Filled by the parser,
// then only read, and shared by every instruction of the parse. Nothing in
// it ever moves. The line table is the parser's alone: the records need
// none, and a file of a million lines would keep 4 MB of it for as long as
// its instructions live.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "parser/records.hpp"
#include "support/arena.hpp"

namespace kilnar {

class ParseStorage {
public:
    explicit ParseStorage(std::string_view text) : source_(text) {}
    ParseStorage(const ParseStorage&) = delete;
    ParseStorage& operator=(const ParseStorage&) = delete;

    std::string_view source() const { return source_; }

    // A copy of `text` that lives as long as the storage.
    std::string_view copy_text(std::string_view text) {
        if (text.empty()) return {};
        char* out = std::get<Arena<char>>(arenas_).allocate(text.size());
        text.copy(out, text.size());
        return {out, text.size()};
    }
    // Room for `size` bytes that live as long as the storage, for the caller
    // to fill; null for none.
    char* text_room(std::size_t size) { return std::get<Arena<char>>(arenas_).allocate(size); }
    // `text` kept: a large one is taken over whole (and `text` emptied), not
    // copied, so a huge text never exists twice.
    std::string_view keep_text(std::string& text) {
        if (text.size() < kTakeOverBytes) return copy_text(text);
        auto owned = std::make_shared<const std::string>(std::move(text));
        text = std::string();
        adopted_.push_back(owned);
        return *owned;
    }

    // Copies of `records` that live as long as the storage.
    template <typename T>
    std::span<const T> copy_list(std::span<const T> records) {
        T* out = std::get<Arena<T>>(arenas_).allocate(records.size());
        std::copy(records.begin(), records.end(), out);
        return {out, records.size()};
    }
    // `records` kept: a large list is taken over whole (and `records`
    // emptied), a small one copied so that `records` keeps its room.
    template <typename T>
    std::span<const T> keep_list(std::vector<T>& records) {
        if (records.size() * sizeof(T) < kTakeOverBytes) return copy_list(std::span<const T>(records));
        auto owned = std::make_shared<const std::vector<T>>(std::move(records));
        records = std::vector<T>();
        adopted_.push_back(owned);
        return *owned;
    }
    // One default-constructed record that lives as long as the storage.
    template <typename T>
    T& make() {
        return *std::get<Arena<T>>(arenas_).allocate(1);
    }

private:
    // Larger texts and lists are taken over rather than copied.
    static constexpr std::size_t kTakeOverBytes = 64 * 1024;

    std::string source_;
    std::tuple<Arena<char>, Arena<std::string_view>, Arena<VariableReference>, Arena<InstructionFlag>, Arena<Heredoc>,
               Arena<word_storage::PackedWord>, Arena<word_storage::WordDetail>, Arena<word_storage::LogicalPiece>,
               Arena<word_storage::WordTable>>
        arenas_;
    std::vector<std::shared_ptr<const void>> adopted_;
};

}  // namespace kilnar
