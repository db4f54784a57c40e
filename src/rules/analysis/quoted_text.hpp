#pragma once
// How quotes and escapes read in shell text: the state of a byte-by-byte
// scan (QuoteScan), the bytes such a scan must stop at (QuoteScanStops over
// ByteSet tables) so that it can step over the rest in runs, and whether a
// position lies in quoted text, which runs nothing (QuotedTextCursor).
//
// Offsets are bytes of the text passed in.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "fast/byte_screen.hpp"

namespace kilnar {

// A set of bytes with a table lookup, for scanners that skip the bytes that
// cannot change their state instead of stepping over each one. A set of a
// few bytes is searched sixteen bytes at a time.
class ByteSet {
public:
    constexpr explicit ByteSet(std::string_view bytes, std::string_view more_bytes = {}) {
        for (const char c : bytes) add(c);
        for (const char c : more_bytes) add(c);
    }

    constexpr void add(char c) {
        if (has(c)) return;
        members_[static_cast<unsigned char>(c)] = true;
        if (count_ < listed_.size()) listed_[count_] = c;
        ++count_;
    }
    constexpr bool has(char c) const { return members_[static_cast<unsigned char>(c)]; }

    // The first position from `pos` on whose byte is in the set; the text's
    // length when there is none (`pos` itself when it lies past the end).
    std::size_t next_in(std::string_view text, std::size_t pos) const {
        // A larger set stops after a few bytes: looked up byte by byte, inline.
        if (count_ > listed_.size() || pos >= text.size()) return next_by_bytes(text, pos);
        return next_listed(text, pos);
    }

    // The plain form of next_in: one byte at a time.
    std::size_t next_by_bytes(std::string_view text, std::size_t pos) const {
        while (pos < text.size() && !has(text[pos])) ++pos;
        return pos;
    }

private:
    // next_in from `pos` (inside the text) with at most six members: memchr
    // for one, else the screen below.
    std::size_t next_listed(std::string_view text, std::size_t pos) const;

    // A screen of one comparison per member: exact, so each hit is a member.
    template <std::size_t kCount>
    std::size_t next_screened(std::string_view text, std::size_t pos) const {
        const auto screen = [this](const Bytes16& block) {
            auto hits = block == static_cast<unsigned char>(listed_[0]);
            for (std::size_t k = 1; k < kCount; ++k) hits |= block == static_cast<unsigned char>(listed_[k]);
            return hits;
        };
        return find_screened_byte(text, pos, text.size(), screen, [this](char c) { return has(c); });
    }

    std::array<bool, 256> members_{};
    // Six at most: a screen of more comparisons costs more than the byte
    // loop over the short runs that larger sets (separators, quotes,
    // parentheses and more) leave between their stops.
    std::array<char, 6> listed_{};  // the first members added, those a screen compares
    std::size_t count_ = 0;         // of members
};

// The quote and escape state of a byte-by-byte scan of shell text: a quote
// opens a stretch that only the same quote closes (the other quote is an
// ordinary byte inside it), and a backslash escapes the next byte except
// inside single quotes.
struct QuoteScan {
    char quote = 0;        // the open quote byte, 0 outside quotes
    bool escaped = false;  // the next byte is escaped

    // The byte about to be stepped over stands outside quotes, unescaped.
    bool outside_quotes() const { return quote == 0 && !escaped; }

    void step(char c) {
        if (escaped) {
            escaped = false;
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"') {
                escaped = true;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\') {
            escaped = true;
        }
    }
};

// Where a QuoteScan must look next: the first position from `pos` on whose
// byte can change the scan in its present state, or is one of the bytes the
// caller watches outside quotes or inside double quotes; the scan steps over
// every byte before it unchanged. After a backslash the next byte is next.
// The text's length when there is none.
class QuoteScanStops {
public:
    constexpr QuoteScanStops(std::string_view unquoted, std::string_view double_quoted)
        : unquoted_("\"'\\", unquoted), single_quoted_("'"), double_quoted_("\"\\", double_quoted) {}

    std::size_t next(const QuoteScan& scan, std::string_view text, std::size_t pos) const {
        if (scan.escaped) return pos;
        const ByteSet& stops = scan.quote == 0 ? unquoted_ : scan.quote == '\'' ? single_quoted_ : double_quoted_;
        return stops.next_in(text, pos);
    }

private:
    ByteSet unquoted_;
    ByteSet single_quoted_;
    ByteSet double_quoted_;
};

// Whether positions of a script lie in quoted text, which runs nothing:
// inside single or double quotes (as QuoteScan reads them), except inside
// the command string of a shell's -c option, which that shell runs
// (`sh -c "pip install x"`, `bash -lc '...'`, the exec form's
// ["sh", "-c", "..."]). A comment (a "#" that begins a word outside quotes,
// to the line's end) is no quoted text and opens no quote. Positions are
// asked for in non-decreasing order, so the script is read once.
//     QuotedTextCursor quoted(script);
//     for (const auto& match : matches) if (quoted.inert_at(match.start)) continue; ...
class QuotedTextCursor {
public:
    explicit QuotedTextCursor(std::string_view script) : script_(script) {}

    bool inert_at(std::size_t position);

private:
    bool opens_shell_command_string(std::size_t quote) const;

    std::string_view script_;
    QuoteScan scan_;
    std::size_t scanned_ = 0;             // the bytes before it are read
    std::size_t command_start_ = 0;       // after the last separator or line feed outside quotes
    std::size_t quote_start_ = 0;         // the open quote byte
    std::optional<bool> command_string_;  // whether that quote opens a -c command string, once asked
};

}  // namespace kilnar
