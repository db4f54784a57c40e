/*
 * Unicode character classification, trimming and splitting at White_Space, a one-word-at-a-time
 * cursor, and full case mapping, all over UTF-8 text. The classifiers answer ASCII code points
 * themselves and ask ICU for the rest. The trimming and splitting code walks the bytes and decodes
 * only at bytes above 0x7F, through non_ascii_white_space_length_at and the utf8 helpers.
 * kWhiteSpaceWordsPair puts WhiteSpaceWords::next, read to the end, beside split_white_space under
 * the kEqual contract, over a set of sample texts. Case mapping goes from UTF-8 to UTF-16, through
 * ICU, and back to UTF-8.
 */
#include "support/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "support/utf8.hpp"

namespace kilnar {

bool is_white_space(char32_t c) {
    // The ASCII range 0x09..0x0D includes vertical tab, unlike is_ascii_white_space in text.hpp.
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_grapheme_extend(char32_t c) {
    // Code points below U+0300 are answered false without calling ICU.
    if (c < 0x300) return false;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

bool is_alphabetic(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    // Numeric is decided by general category, not by a binary property, so letter numbers such as
    // Roman numerals count.
    const auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

std::string_view general_category(char32_t c) {
    // Every ICU type not listed here, unassigned code points included, falls to the default "Cn".
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_UPPERCASE_LETTER: return "Lu";
        case U_LOWERCASE_LETTER: return "Ll";
        case U_TITLECASE_LETTER: return "Lt";
        case U_MODIFIER_LETTER: return "Lm";
        case U_OTHER_LETTER: return "Lo";
        case U_NON_SPACING_MARK: return "Mn";
        case U_ENCLOSING_MARK: return "Me";
        case U_COMBINING_SPACING_MARK: return "Mc";
        case U_DECIMAL_DIGIT_NUMBER: return "Nd";
        case U_LETTER_NUMBER: return "Nl";
        case U_OTHER_NUMBER: return "No";
        case U_SPACE_SEPARATOR: return "Zs";
        case U_LINE_SEPARATOR: return "Zl";
        case U_PARAGRAPH_SEPARATOR: return "Zp";
        case U_CONTROL_CHAR: return "Cc";
        case U_FORMAT_CHAR: return "Cf";
        case U_PRIVATE_USE_CHAR: return "Co";
        case U_SURROGATE: return "Cs";
        case U_DASH_PUNCTUATION: return "Pd";
        case U_START_PUNCTUATION: return "Ps";
        case U_END_PUNCTUATION: return "Pe";
        case U_CONNECTOR_PUNCTUATION: return "Pc";
        case U_OTHER_PUNCTUATION: return "Po";
        case U_MATH_SYMBOL: return "Sm";
        case U_CURRENCY_SYMBOL: return "Sc";
        case U_MODIFIER_SYMBOL: return "Sk";
        case U_OTHER_SYMBOL: return "So";
        case U_INITIAL_PUNCTUATION: return "Pi";
        case U_FINAL_PUNCTUATION: return "Pf";
        default: return "Cn";
    }
}

bool is_printable(char32_t c) {
    // The space needs its own case because Zs is rejected below: ' ' is printable, while U+00A0
    // (also Zs) is not.
    if (c == ' ') return true;
    // C0 controls and DEL are not printable, and every other ASCII byte 0x21..0x7E is, all without
    // an ICU call.
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x7F) return true;
    const std::string_view category = general_category(c);
    return !(category == "Cc" || category == "Cf" || category == "Cs" || category == "Co" || category == "Cn" ||
             category == "Zl" || category == "Zp" || category == "Zs");
}

std::size_t non_ascii_white_space_length_at(std::string_view text, std::size_t pos) {
    // The decoded length is returned only when the code point has White_Space, so a caller can add
    // it to its position directly.
    const DecodedChar decoded = decode_utf8(text, pos);
    return is_white_space(decoded.code_point) ? decoded.length : 0;
}

std::string_view trim_white_space_start(std::string_view text) {
    // Runs of white space of any byte length are skipped. white_space_length_at returns 0 at the
    // end of the text, which also ends the loop.
    std::size_t pos = 0;
    while (std::size_t length = white_space_length_at(text, pos)) pos += length;
    return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // An ASCII byte is a whole character: decided without decoding.
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (last < 0x80) {
            // Any byte other than space and 0x09..0x0D ends the trim.
            if (last != ' ' && (last < 0x09 || last > 0x0D)) break;
            --end;
            continue;
        }
        const std::size_t start = utf8_prev_boundary(text, end);
        if (white_space_length_at(text, start) != end - start) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    // Most texts start and end with a visible ASCII byte: nothing to trim.
    const auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
    // A visible byte is 0x21..0x7E. An empty text takes the full path and comes back empty.
    if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
    return trim_white_space_end(trim_white_space_start(text));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        // Each run of white space closes the word before it. The check p > start drops the empty
        // pieces that leading or repeated white space would make.
        if (const std::size_t space = white_space_length_at(text, p); space > 0) {
            if (p > start) words.push_back(text.substr(start, p - start));
            p += space;
            start = p;
        } else {
            // Non-white characters are stepped over whole, so a continuation byte is never tested
            // on its own.
            p += utf8_char_length(text, p);
        }
    }
    // The last word has no white space after it to close it.
    if (start < text.size()) words.push_back(text.substr(start));
    return words;
}

std::optional<std::string_view> WhiteSpaceWords::next() {
    // ASCII bytes are decided here; only bytes above ASCII need decoding.
    const std::size_t size = text_.size();
    // Leading white space is skipped first. pos_ stays between calls, so each call starts where
    // the last word ended.
    while (pos_ < size) {
        const auto byte = static_cast<unsigned char>(text_[pos_]);
        if (byte < 0x80) {
            if (!is_white_space(byte)) break;
            ++pos_;
            continue;
        }
        const std::size_t space = non_ascii_white_space_length_at(text_, pos_);
        if (space == 0) break;
        pos_ += space;
    }
    // Only white space was left, so this call and every later one return nothing.
    if (pos_ >= size) return std::nullopt;
    const std::size_t start = pos_;
    // The word ends at white space: ASCII white space is among the bytes up
    // to the space, other white space starts with a byte above ASCII.
    const auto screen = [](const Bytes16& block) { return (SignedBytes16)block <= ' '; };
    // Only bytes that pass the screen are checked this way: a byte above ASCII, or ASCII white
    // space.
    const auto is_candidate = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || is_white_space(byte);
    };
    while (true) {
        pos_ = find_screened_byte(text_, pos_, size, screen, is_candidate);
        // The scan stops at the end of the text, at ASCII white space (only candidates get here),
        // or at white space above ASCII. Any other byte above ASCII begins a non-white character,
        // which is stepped over before scanning on.
        if (pos_ >= size || static_cast<unsigned char>(text_[pos_]) < 0x80 ||
            non_ascii_white_space_length_at(text_, pos_) > 0) {
            break;
        }
        // The step is at least one byte, so the loop moves forward even where utf8_char_length
        // gives 0.
        pos_ += std::max<std::size_t>(1, utf8_char_length(text_, pos_));
    }
    return text_.substr(start, pos_ - start);
}

namespace {

// The words the cursor reads one at a time.
std::vector<std::string_view> words_of_cursor(std::string_view text) {
    // The cursor's output is collected into the same shape that split_white_space returns.
    std::vector<std::string_view> words;
    WhiteSpaceWords cursor(text);
    while (const std::optional<std::string_view> word = cursor.next()) words.push_back(*word);
    return words;
}

// The samples cover a word longer than sixteen bytes, ASCII controls that are not white space
// (0x01, 0x1C, 0x7F), White_Space code points (U+0085, U+00A0, U+1680, U+2000, U+2028, U+202F,
// U+3000), ones without it (U+180E, U+200B), and the cut-off or invalid byte sequences "\xC2",
// "\xE2\x80" and "\xFF".
const FastPathPair kWhiteSpaceWordsPair(
    "WhiteSpaceWords", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"abcdefghijklmnopq",
                                        "x",
                                        "\x01",
                                        "\x1c",
                                        "\x7f",
                                        "\u0085",
                                        "\u00A0",
                                        "\u1680",
                                        "\u180E",
                                        "\u2000",
                                        "\u200B",
                                        "\u2028",
                                        "\u202F",
                                        "\u3000",
                                        "\xC2",
                                        "\xE2\x80",
                                        "\xFF"};
    },
    [](std::string_view text) { return words_of_cursor(text); },
    [](std::string_view text) { return split_white_space(text); });

}  // namespace

namespace {

using IcuCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Full case mapping through ICU; pure ASCII text takes the fast path.
std::string map_case(std::string_view text, IcuCaseMapping mapping, char (*ascii_mapping)(char)) {
    // Text is treated as pure ASCII only when no byte is 0x80 or above. With the root locale
    // passed to ICU below, ASCII letters map only to ASCII letters, so a byte-wise map gives the
    // same result.
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& c : out) c = ascii_mapping(c);
        return out;
    }
    // Each ICU step runs twice: first with no buffer, to learn the length, and then to fill a
    // buffer of that size. The status is reset before every call because ICU functions do nothing
    // when given a failure status.
    UErrorCode status = U_ZERO_ERROR;
    int32_t utf16_length = 0;
    // Ill-formed UTF-8 is replaced by U+FFFD rather than rejected.
    u_strFromUTF8WithSub(nullptr, 0, &utf16_length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                         &status);
    status = U_ZERO_ERROR;
    std::u16string utf16(static_cast<std::size_t>(utf16_length), u'\0');
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), utf16_length, nullptr, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    status = U_ZERO_ERROR;
    // The empty locale name selects the root locale, so no language-specific tailoring applies.
    // Context rules such as final sigma still do, and can change the length.
    int32_t mapped_length =
        mapping(nullptr, 0, reinterpret_cast<const UChar*>(utf16.data()), utf16_length, "", &status);
    status = U_ZERO_ERROR;
    std::u16string mapped(static_cast<std::size_t>(mapped_length), u'\0');
    mapping(reinterpret_cast<UChar*>(mapped.data()), mapped_length, reinterpret_cast<const UChar*>(utf16.data()),
            utf16_length, "", &status);
    status = U_ZERO_ERROR;
    int32_t utf8_length = 0;
    // The mapped UTF-16 may differ in length from the input ("ß" upper-cases to "SS"), so the
    // UTF-8 size is measured again.
    u_strToUTF8(nullptr, 0, &utf8_length, reinterpret_cast<const UChar*>(mapped.data()), mapped_length, &status);
    status = U_ZERO_ERROR;
    std::string out(static_cast<std::size_t>(utf8_length), '\0');
    u_strToUTF8(out.data(), utf8_length, nullptr, reinterpret_cast<const UChar*>(mapped.data()), mapped_length,
                &status);
    return out;
}

// These are plain functions so their addresses fit map_case's char (*)(char) parameter.
char ascii_lower_byte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper_byte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// For pure ASCII input, only A-Z change, to a-z.
std::string to_lower_unicode(std::string_view text) { return map_case(text, u_strToLower, ascii_lower_byte); }

// For pure ASCII input, only a-z change, to A-Z.
std::string to_upper_unicode(std::string_view text) { return map_case(text, u_strToUpper, ascii_upper_byte); }

}  // namespace kilnar
