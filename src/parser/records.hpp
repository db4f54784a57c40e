#pragma once
// The records the parser produces. Their texts are views into one buffer
// that the parse owns: the source text itself where a field is a stretch of
// it, and a copy only where the parser had to change the text (unescaped
// values, texts joined across continuation lines, upper- or lower-cased
// names). Every instruction shares the ownership of that buffer, so its
// views stay valid for as long as the instruction or any copy of it lives;
// a view taken out of an instruction must not outlive it. A diagnostic owns
// its texts. Offsets are byte offsets into the whole source text,
// half-open; lines and columns are 1-based, columns counted in bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "records/span.hpp"
#include "support/compact_text.hpp"

namespace kilnar {

// A list of records that the parse owns: a view, compared by its elements.
template <typename T>
class RecordList : public std::span<const T> {
public:
    using std::span<const T>::span;
    RecordList() = default;
    RecordList(std::span<const T> records) : std::span<const T>(records) {}

    const T& at(std::size_t index) const {
        if (index >= this->size()) throw std::out_of_range("record index out of range");
        return (*this)[index];
    }

    friend bool operator==(const RecordList& a, const RecordList& b) { return std::ranges::equal(a, b); }
};

// Shares the ownership of the buffer a parse's views point into. Two
// handles always compare equal: records are compared by their contents.
class ParseStorage;
struct StorageHandle {
    std::shared_ptr<const ParseStorage> storage;

    friend bool operator==(const StorageHandle&, const StorageHandle&) { return true; }
};

struct ParserDirective {
    std::string_view name;   // ASCII lower-cased: syntax, escape or check
    std::string_view value;  // trimmed text after the first '='
    Span span;               // from '#' to the end of the line's content

    friend bool operator==(const ParserDirective&, const ParserDirective&) = default;
};

struct ParseDiagnostic {
    CompactText message;
    CompactText code;  // P001 .. P013
    Span span;
    bool error = true;  // false: a warning

    friend bool operator==(const ParseDiagnostic&, const ParseDiagnostic&) = default;
};

enum class WordQuoting : std::uint8_t { Unquoted = 0, Single = 1, Double = 2, Mixed = 3 };

struct VariableReference {
    std::string_view name;
    std::optional<std::string_view> modifier;  // braced form only: brace content after the name
    Span span;
    bool braced = false;

    friend bool operator==(const VariableReference&, const VariableReference&) = default;
};

struct InstructionFlag {
    std::string_view name;  // between "--" and the first '=', ASCII lower-cased
    std::string_view raw;   // the word as written
    std::optional<std::string_view> value;
    Span span;

    friend bool operator==(const InstructionFlag&, const InstructionFlag&) = default;
};

struct ArgumentWord {
    std::string_view raw;    // as written in the logical text, quotes and escapes kept
    std::string_view value;  // quotes removed, escapes applied
    RecordList<VariableReference> variables;
    Span span;
    WordQuoting quoting = WordQuoting::Unquoted;

    friend bool operator==(const ArgumentWord&, const ArgumentWord&) = default;
};

// How the parser keeps the words of an instruction: a file can have tens of
// millions of them, so a word is stored in twelve bytes and read as an
// ArgumentWord when asked for. Only the parser builds these.
namespace word_storage {

// A word as logical positions [start, end) of its instruction's logical
// text. `detail` 0: an unquoted word without references, whose value is
// its raw text; otherwise 1 + the index of its WordDetail.
struct PackedWord {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t detail = 0;
};

struct WordDetail {
    std::string_view value;
    RecordList<VariableReference> variables;
    WordQuoting quoting = WordQuoting::Unquoted;
};

// A stretch of the logical text that is contiguous in the source, on one
// line: logical position `start` is source offset `source`. It carries
// where its line starts, so that the records need no line table.
struct LogicalPiece {
    std::size_t start = 0;
    std::uint64_t source = 0;
    std::uint32_t line = 0;        // 0-based index of the line
    std::uint32_t line_start = 0;  // source offset of the line's first byte
};

// Everything an instruction's words are read from.
struct WordTable {
    const PackedWord* words = nullptr;
    const WordDetail* details = nullptr;
    const char* logical = nullptr;  // the logical text
    const LogicalPiece* pieces = nullptr;
    std::uint32_t count = 0;  // of words
    std::uint32_t piece_count = 0;

    // Offset, line and column of the byte at logical position `index`
    // (< logical_size), or (`past` 1) of the position just after it.
    void place(std::size_t index, std::uint64_t past, std::uint64_t& offset, std::uint64_t& line,
               std::uint64_t& column) const {
        const LogicalPiece* piece = pieces;
        if (piece_count > 1) {
            piece = std::upper_bound(pieces, pieces + piece_count, index,
                                     [](std::size_t value, const LogicalPiece& p) { return value < p.start; }) -
                    1;
        }
        offset = piece->source + (index - piece->start) + past;
        line = std::uint64_t{piece->line} + 1;
        column = offset - piece->line_start + 1;
    }

    std::string_view raw(std::size_t index) const {
        const PackedWord& packed = words[index];
        return {logical + packed.start, packed.end - packed.start};
    }
    std::string_view value(std::size_t index) const {
        const PackedWord& packed = words[index];
        return packed.detail == 0 ? raw(index) : details[packed.detail - 1].value;
    }

    ArgumentWord word(std::size_t index) const {
        const PackedWord& packed = words[index];
        ArgumentWord word;
        word.raw = std::string_view(logical + packed.start, packed.end - packed.start);
        if (packed.detail == 0) {
            word.value = word.raw;
        } else {
            const WordDetail& detail = details[packed.detail - 1];
            word.value = detail.value;
            word.variables = detail.variables;
            word.quoting = detail.quoting;
        }
        // A word is never empty as written: its start is a byte of the text.
        place(packed.start, 0, word.span.start_offset, word.span.start_line, word.span.start_column);
        place(packed.end - 1, 1, word.span.end_offset, word.span.end_line, word.span.end_column);
        return word;
    }
};

}  // namespace word_storage

// The words of an instruction, read-only and random access. Elements are
// built on access and returned by value: bind them to `const ArgumentWord&`
// or copy them, but do not keep their address.
class WordList {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = ArgumentWord;
        using difference_type = std::ptrdiff_t;
        using reference = ArgumentWord;
        using pointer = void;

        iterator() = default;
        iterator(const word_storage::WordTable* table, std::size_t index) : table_(table), index_(index) {}

        // `it->value`: the word, held by the returned value.
        struct Arrow {
            ArgumentWord word;
            const ArgumentWord* operator->() const { return &word; }
        };

        ArgumentWord operator*() const { return table_->word(index_); }
        Arrow operator->() const { return Arrow{**this}; }
        ArgumentWord operator[](difference_type n) const { return table_->word(index_ + static_cast<std::size_t>(n)); }
        iterator& operator++() { return ++index_, *this; }
        iterator operator++(int) { return iterator(table_, index_++); }
        iterator& operator--() { return --index_, *this; }
        iterator operator--(int) { return iterator(table_, index_--); }
        iterator& operator+=(difference_type n) { return index_ += static_cast<std::size_t>(n), *this; }
        iterator& operator-=(difference_type n) { return index_ -= static_cast<std::size_t>(n), *this; }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.index_ <=> b.index_; }

    private:
        const word_storage::WordTable* table_ = nullptr;
        std::size_t index_ = 0;
    };
    using const_iterator = iterator;
    using value_type = ArgumentWord;

    WordList() = default;
    explicit WordList(const word_storage::WordTable* table) : table_(table) {}

    std::size_t size() const { return table_ == nullptr ? 0 : table_->count; }
    bool empty() const { return size() == 0; }
    ArgumentWord operator[](std::size_t index) const { return table_->word(index); }
    ArgumentWord at(std::size_t index) const {
        if (index >= size()) throw std::out_of_range("word index out of range");
        return (*this)[index];
    }
    // A word's texts alone, without building its record: its span costs a
    // search of the instruction's pieces.
    std::string_view raw(std::size_t index) const { return table_->raw(index); }
    std::string_view value(std::size_t index) const { return table_->value(index); }
    ArgumentWord front() const { return (*this)[0]; }
    ArgumentWord back() const { return (*this)[size() - 1]; }
    iterator begin() const { return iterator(table_, 0); }
    iterator end() const { return iterator(table_, size()); }

    // The words as stored records, for the few callers that want a list.
    std::vector<ArgumentWord> to_vector() const { return std::vector<ArgumentWord>(begin(), end()); }

    friend bool operator==(const WordList& a, const WordList& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    const word_storage::WordTable* table_ = nullptr;
};

struct Heredoc {
    std::optional<Span> terminator_span;  // absent when unterminated
    std::string_view delimiter;
    std::string_view body;
    std::optional<std::uint32_t> fd;
    Span operator_span;
    Span body_span;
    bool strip_tabs = false;
    bool expand = true;

    friend bool operator==(const Heredoc&, const Heredoc&) = default;
};

struct ExecForm {
    enum class Kind : std::uint8_t { Shell, Json, InvalidJson };
    Kind kind = Kind::Shell;
    RecordList<std::string_view> json;  // the array's strings when kind is Json

    bool is_shell() const { return kind == Kind::Shell; }
    bool is_json() const { return kind == Kind::Json; }
    bool is_invalid_json() const { return kind == Kind::InvalidJson; }

    friend bool operator==(const ExecForm&, const ExecForm&) = default;
};

// One instruction. Its five texts are the same instruction read five ways;
// a check searches the one that fits its question. Each is a view of the
// source or of the parse's buffer, which `storage` keeps alive.
struct Instruction {
    // The keyword token, ASCII upper-cased.
    std::string_view keyword;
    // What follows the keyword, line by line: the part of each physical line
    // trimmed, continuation escapes, comment lines and blank continuation
    // lines left out, the parts joined with one space; after them a RUN's
    // non-empty here-document bodies, each after a line feed. Most checks
    // search this text; a position in it is no position in the source.
    std::string_view arguments;
    // The instruction as written in the source, from the keyword to the end
    // of its last line or here-document terminator: a match here locates
    // exactly (`span.start_offset` is its first byte).
    std::string_view raw;
    // The logical text after the keyword and the white space that follows
    // it: the physical lines joined with only the continuation escapes (and
    // blanks after them) and line endings taken out, comment and blank
    // continuation lines left out, as the builder reads them. Words, flags
    // and variable references are cut from it.
    std::string_view logical_arguments;
    // `logical_arguments` from the first word that is not a leading "--"
    // flag, trimmed; empty when every word is a flag. The exec form is read
    // from it.
    std::string_view arguments_without_flags;
    RecordList<InstructionFlag> flags;
    WordList words;
    RecordList<VariableReference> variables;
    RecordList<Heredoc> heredocs;
    ExecForm exec_form;
    std::uint64_t line = 0;
    Span span;
    Span keyword_span;
    Span arguments_span;
    StorageHandle storage;  // keeps the texts above alive

    friend bool operator==(const Instruction&, const Instruction&) = default;
};

struct ParsedDockerfile {
    std::vector<ParserDirective> directives;
    std::vector<Instruction> instructions;
    std::vector<ParseDiagnostic> diagnostics;
    char escape = '\\';
    StorageHandle storage;  // keeps the directives' texts alive

    friend bool operator==(const ParsedDockerfile&, const ParsedDockerfile&) = default;
};

}  // namespace kilnar
