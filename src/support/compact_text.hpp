#pragma once
// A text held in one pointer, for records that can exist by the million
// (findings, parser diagnostics).
//
// Static text, a constant of the program such as a catalogue message or
// gribe, is referenced and never copied; any other text is copied into a
// block that the value owns. A value never changes the text it holds (only
// assignment replaces it), and copies of an owned text own their own block,
// so values built on one thread can be read on another.
//
// The pointer is either a static text's first byte (the text ends at its
// NUL) or an owned block, which starts with a 0xFF byte that neither UTF-8
// nor a checked static text can start with and keeps its length, so owned
// texts may hold NUL bytes.
#include <concepts>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kilnar {

class CompactText {
public:
    // The empty text.
    constexpr CompactText() noexcept = default;

    // Static text: a string literal, or a constant std::string_view that
    // ends where its literal ends. Checked while compiling: anything else
    // (a runtime view, a NUL or 0xFF byte in the text) does not compile;
    // copy such texts with `copy`.
    template <std::size_t N>
    consteval CompactText(const char (&literal)[N]) : CompactText(std::string_view(literal, N - 1)) {}
    consteval CompactText(std::string_view fixed) : data_(fixed.data()) {
        if (!can_reference(fixed)) throw "not a whole static text without NUL bytes";
    }

    // Any other text, copied.
    CompactText(const std::string& text) : data_(owned_block(text)) {}
    static CompactText copy(std::string_view text) {
        CompactText result;
        result.data_ = owned_block(text);
        return result;
    }

    // `text` by reference, checked only while the program runs: for texts
    // known to be static but reached through a runtime value, such as the
    // identifiers of the constant rule table. `text` must view static
    // storage up to a terminating NUL; otherwise it is copied.
    static CompactText of_static(std::string_view text);

    // True when `text` could be referenced: the whole text up to a NUL,
    // without NUL bytes and not starting with 0xFF. Only for constants:
    // reads the byte after the text.
    static constexpr bool can_reference(std::string_view text) {
        if (text.data() == nullptr || text.data()[text.size()] != '\0') return false;
        if (!text.empty() && static_cast<unsigned char>(text.front()) == kOwnedMark) return false;
        for (const char c : text) {
            if (c == '\0') return false;
        }
        return true;
    }

    CompactText(const CompactText& other) : data_(other.is_owned() ? owned_block(other.view()) : other.data_) {}
    CompactText(CompactText&& other) noexcept : data_(other.data_) { other.data_ = ""; }
    CompactText& operator=(const CompactText& other) {
        if (this != &other) *this = CompactText(other);
        return *this;
    }
    CompactText& operator=(CompactText&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_;
            other.data_ = "";
        }
        return *this;
    }
    constexpr ~CompactText() { release(); }

    std::string_view view() const noexcept {
        if (!is_owned()) return std::string_view(data_);
        std::size_t size = 0;
        std::memcpy(&size, data_ + kSizeAt, sizeof size);
        return std::string_view(data_ + kTextAt, size);
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const noexcept { return view().empty(); }
    std::size_t size() const noexcept { return view().size(); }

    // True when the text is an owned copy rather than a reference.
    constexpr bool is_owned() const noexcept { return static_cast<unsigned char>(data_[0]) == kOwnedMark; }

    friend bool operator==(const CompactText& a, std::string_view b) noexcept { return a.view() == b; }
    // Two texts compare exactly, not through a view of either (which C++20's
    // reversed candidates make ambiguous).
    template <std::same_as<CompactText> T>
    friend bool operator==(const CompactText& a, const T& b) noexcept {
        return a.view() == b.view();
    }

private:
    static constexpr unsigned char kOwnedMark = 0xFF;
    // Owned block: the mark, padding, the length, then the text and a NUL.
    static constexpr std::size_t kSizeAt = 8;
    static constexpr std::size_t kTextAt = kSizeAt + sizeof(std::size_t);

    static const char* owned_block(std::string_view text);
    constexpr void release() noexcept {
        if (is_owned()) delete[] data_;
    }

    const char* data_ = "";
};

std::ostream& operator<<(std::ostream& out, const CompactText& text);

}  // namespace kilnar
