#pragma once
// Byte-exact text helpers: ASCII case, ASCII white space, searching, joining,
// and the quoted form that messages use to show a text.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Space, tab, line feed, form feed and carriage return (not vertical tab).
constexpr bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr char ascii_lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view text, std::string_view prefix);
bool ascii_iends_with(std::string_view text, std::string_view suffix);
// Position of `needle` in `text` ignoring ASCII case, npos when absent.
std::size_t ascii_ifind(std::string_view text, std::string_view needle, std::size_t from = 0);
bool ascii_icontains(std::string_view text, std::string_view needle);
// `text.find(needle, from)`, with candidates screened sixteen at a time by the
// needle's first and last bytes: faster than find for a needle whose first
// byte is common in the text (a word in a script), slower for a rare one.
std::size_t find_screened(std::string_view text, std::string_view needle, std::size_t from = 0);

inline bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// True when `text` contains at least one of `needles`.
inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (const std::string_view needle : needles) {
        if (contains(text, needle)) return true;
    }
    return false;
}

std::string_view trim_ascii_white_space(std::string_view text);
std::string_view trim_ascii_white_space_start(std::string_view text);
std::string_view trim_ascii_white_space_end(std::string_view text);
std::vector<std::string_view> split_ascii_white_space(std::string_view text);

// The text without every leading and trailing single or double quote
// character (unbalanced ones too): `"'a'"` gives `a`, `""` gives the empty text.
std::string_view trim_quotes(std::string_view text);

// The last component of a path written as one word: `word` without its quote
// characters (trim_quotes), after its last "/" or "\": `"/usr/bin/bash"`
// gives `bash`, `go.mod` gives `go.mod`.
std::string_view unquoted_base_name(std::string_view word);

// The text after the last "/" of `word`, or all of it when it has none:
// `/usr/bin/bash` gives `bash`. Quotes and backslashes stay.
std::string_view last_path_component(std::string_view word);

// Splits at every occurrence of `separator`, keeping empty pieces.
std::vector<std::string_view> split(std::string_view text, char separator);

std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string join(const std::vector<std::string_view>& parts, std::string_view separator);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// `text` as a JSON string literal: the quotation mark and the backslash
// escaped, \b \t \n \f \r, other C0 controls and DEL as \u00XX, everything
// else unchanged. The same text is a TOML basic string and a YAML
// double-quoted string that read back as `text`.
std::string json_quoted(std::string_view text);

// A double-quoted rendering of `text`: \t \r \n \\ \" and \0 escaped, characters
// that are not printable or that extend a grapheme written as \u{hex}, every
// other character (a single quote included) unchanged.
std::string quoted_form(std::string_view text);

// A float in plain decimal notation, never with an exponent, always with a
// decimal point when finite ("1.0", "0.001", "1000000.0"); "inf", "-inf", "NaN".
std::string display_float(double value);

// A size for people: "64 MiB" or "4 KiB" when it is a whole number of them,
// else "1000 bytes".
std::string byte_count_text(std::size_t bytes);

}  // namespace kilnar
