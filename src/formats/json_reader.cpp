/*
 * Implements JsonReader, a recursive-descent reader with a single byte cursor over a string_view
 * it does not own, plus thin wrappers over nlohmann for whole-tree and event-stream parsing.
 * Failures throw JsonReadError; fail_at works out line and column only at that moment, and
 * read_json_document catches the throw. Numbers pass from read_number through finish_number,
 * read_long_integer, read_decimal and read_exponent to from_parts, carrying a 64-bit significand
 * and a decimal exponent and becoming a double only at the end. The caller drives structure:
 * read_sequence and read_object call back once per element, and each callback must consume its
 * whole value before the loop looks for ',' again.
 */
#include "formats/json_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// Counts containers already entered by skip_value, so the 129th nested '[' or '{' fails.
constexpr int kMaxDepth = 128;

// Exact powers of ten, as written literally (1e0 .. 1e308).
double power_of_ten(int exponent) {
    // Built once, on first use, by parsing each literal "1e<i>" with strtod, so each entry is the
    // double nearest that power; callers must pass 0 to 308.
    static const std::vector<double> table = [] {
        std::vector<double> powers;
        for (int i = 0; i <= 308; ++i) powers.push_back(std::strtod(fmt::format("1e{}", i).c_str(), nullptr));
        return powers;
    }();
    return table[static_cast<std::size_t>(exponent)];
}

bool overflows(std::uint64_t value, std::uint64_t digit) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // True when value * 10 + digit would exceed 18446744073709551615: max / 10 is
    // 1844674407370955161 and max % 10 is 5, so that prefix followed by 6 overflows and followed
    // by 5 does not.
    return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

// A string as "invalid type" errors show it: quoted, with quotes and
// backslashes escaped.
std::string found_string(std::string_view text) {
    std::string out = "string \"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

// Bytes read as unsigned char lie in 0..255, so -1 can only mean the end of the text.
int JsonReader::peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
// Returns 0 at the end instead of -1; 0 is neither a digit nor '.', 'e' or a sign, so the number
// loops stop there without a separate end test.
int JsonReader::peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
int JsonReader::next() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : -1; }

int JsonReader::peek_token() {
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
        ++index_;
    }
    return peek();
}

void JsonReader::fail_at(std::size_t index, std::string description) {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    throw JsonReadError{std::move(description), line, column};
}
void JsonReader::fail(std::string description) { fail_at(index_, std::move(description)); }
void JsonReader::fail_peek(std::string description) {
    // Reports as if the peeked byte had been read, clamped to the text end.
    fail_at(std::min(text_.size(), index_ + 1), std::move(description));
}

void JsonReader::read_sequence(const std::function<void()>& element) {
    peek_token();
    // Consumes the '[' the caller has already peeked.
    ++index_;
    bool first = true;
    while (true) {
        int peeked = peek_token();
        if (peeked == ']') {
            ++index_;
            return;
        }
        // A comma is taken only after an element; a leading comma goes to the element callback,
        // which then fails on it.
        if (peeked == ',' && !first) {
            ++index_;
            peeked = peek_token();
            // "[1,]" fails here, at the ']'.
            if (peeked == ']') fail_peek("trailing comma");
        } else if (peeked >= 0) {
            if (!first) fail_peek("expected `,` or `]`");
        } else {
            fail_peek("EOF while parsing a list");
        }
        // Reached when end of text follows a comma.
        if (peeked < 0) fail_peek("EOF while parsing a value");
        first = false;
        element();
    }
}

void JsonReader::read_object(const std::function<void(std::string_view key)>& member) {
    peek_token();
    ++index_;
    bool first = true;
    while (true) {
        int peeked = peek_token();
        if (peeked == '}') {
            ++index_;
            return;
        }
        if (peeked == ',' && !first) {
            ++index_;
            peeked = peek_token();
            if (peeked == '}') fail_peek("trailing comma");
        } else if (peeked >= 0) {
            if (!first) fail_peek("expected `,` or `}`");
        }
        // Covers end of text both before the first key and after a comma.
        if (peeked < 0) fail_peek("EOF while parsing an object");
        // Keys are read directly rather than through read_string, so "{1:2}" fails with "key must
        // be a string" instead of an invalid-type error.
        if (peeked != '"') fail_peek("key must be a string");
        ++index_;
        const std::string key = read_string_body();
        const int colon = peek_token();
        if (colon < 0) fail_peek("EOF while parsing an object");
        if (colon != ':') fail_peek("expected `:`");
        ++index_;
        // Checked before the callback so end of text after ':' reads the same whatever the
        // callback would have read.
        if (peek_token() < 0) fail_peek("EOF while parsing a value");
        first = false;
        member(key);
    }
}

std::string JsonReader::read_string() {
    const int peeked = peek_token();
    if (peeked < 0) fail_peek("EOF while parsing a value");
    if (peeked == '"') {
        ++index_;
        return read_string_body();
    }
    // fail_invalid_type never returns, so no return value is needed here.
    fail_invalid_type("a string");
}

std::vector<std::string> JsonReader::read_string_array() {
    if (peek_token() != '[') fail_invalid_type("a sequence");
    std::vector<std::string> items;
    // Each element must be a string; "[1]" fails with "invalid type: integer `1`, expected a
    // string".
    read_sequence([&] { items.push_back(read_string()); });
    return items;
}

std::uint32_t JsonReader::read_u32() {
    const int c = peek_token();
    // Only numeric text reaches the range checks; anything else is named by fail_invalid_type.
    if (c == '-' || (c >= '0' && c <= '9')) {
        const Number number = read_signed_number();
        constexpr std::string_view expected = "a 32-bit unsigned integer";
        switch (number.kind) {
            case Number::Kind::Unsigned:
                // 4294967295 is returned; 4294967296, -1 and 1.0 fail. The number has already been
                // consumed, so the error points just past it. The cases need no break because fail
                // never returns.
                if (number.u <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(number.u);
                fail(fmt::format("invalid value: integer `{}`, expected {}", number.u, expected));
            case Number::Kind::Signed:
                fail(fmt::format("invalid value: integer `{}`, expected {}", number.i, expected));
            case Number::Kind::Float:
                fail(fmt::format("invalid type: floating point `{}`, expected {}", display_float(number.f), expected));
        }
    }
    fail_invalid_type("a 32-bit unsigned integer");
}

void JsonReader::skip_value() { skip_value_at_depth(0); }

void JsonReader::skip_value_at_depth(int depth) {
    const int c = peek_token();
    if (c == '[' || c == '{') {
        // Checked before the bracket is consumed, so the error points just past it.
        if (depth >= kMaxDepth) fail_peek("recursion limit exceeded");
        if (c == '[') read_sequence([&] { skip_value_at_depth(depth + 1); });
        else read_object([&](std::string_view) { skip_value_at_depth(depth + 1); });
        return;
    }
    if (c == '"') {
        ++index_;
        read_string_body();
    } else if (c == 'n' || c == 't' || c == 'f') {
        read_literal(static_cast<char>(c));
    } else if (c == '-' || (c >= '0' && c <= '9')) {
        read_signed_number();
    } else if (c < 0) {
        fail_peek("EOF while parsing a value");
    } else {
        fail_peek("expected value");
    }
}

void JsonReader::expect_end() {
    if (peek_token() >= 0) fail_peek("trailing characters");
}

void JsonReader::read_literal(char first) {
    ++index_;
    // The first byte is known to be 'n', 't' or 'f' and is skipped; the rest is matched byte by
    // byte, so "nul" fails with EOF and "tru3" with "expected ident".
    const std::string_view rest = first == 'n' ? "ull" : first == 't' ? "rue" : "alse";
    for (char expected : rest) {
        const int got = next();
        if (got < 0) fail("EOF while parsing a value");
        if (got != expected) fail("expected ident");
    }
}

JsonReader::Number JsonReader::read_signed_number() {
    bool positive = true;
    // No white space is skipped here; each caller runs peek_token first.
    if (peek() == '-') {
        ++index_;
        positive = false;
    }
    return read_number(positive);
}

void JsonReader::fail_invalid_type(std::string_view expected) {
    const int c = peek_token();
    if (c < 0) fail_peek("EOF while parsing a value");
    std::string found;
    if (c == 'n' || c == 't' || c == 'f') {
        // The found value is read in full so the error points just past it; containers are not
        // read, so their error sits at the bracket.
        read_literal(static_cast<char>(c));
        found = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
    } else if (c == '-' || (c >= '0' && c <= '9')) {
        const Number number = read_signed_number();
        switch (number.kind) {
            case Number::Kind::Unsigned: found = fmt::format("integer `{}`", number.u); break;
            case Number::Kind::Signed: found = fmt::format("integer `{}`", number.i); break;
            case Number::Kind::Float: found = fmt::format("floating point `{}`", display_float(number.f)); break;
        }
    } else if (c == '"') {
        ++index_;
        found = found_string(read_string_body());
    } else if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        fail_peek("expected value");
    }
    fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

JsonReader::Number JsonReader::read_number(bool positive) {
    const int first = next();
    if (first < 0) fail("EOF while parsing a value");
    // A zero may not be followed by a digit: "01" fails, while "0", "0.5" and "0e1" are read.
    if (first == '0') {
        const int following = peek_or_null();
        if (following >= '0' && following <= '9') fail_peek("invalid number");
        return finish_number(positive, 0);
    }
    // Catches a '-' not followed by a digit, such as "-x".
    if (first < '1' || first > '9') fail("invalid number");
    std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
    while (true) {
        const int c = peek_or_null();
        if (c < '0' || c > '9') return finish_number(positive, significand);
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Once another digit would overflow, the number becomes a float: the significand is kept
        // and each remaining integer digit raises the exponent.
        if (overflows(significand, digit)) {
            return Number{Number::Kind::Float, 0, 0, read_long_integer(positive, significand)};
        }
        ++index_;
        significand = significand * 10 + digit;
    }
}

JsonReader::Number JsonReader::finish_number(bool positive, std::uint64_t significand) {
    const int c = peek_or_null();
    if (c == '.') return Number{Number::Kind::Float, 0, 0, read_decimal(positive, significand, 0)};
    if (c == 'e' || c == 'E') return Number{Number::Kind::Float, 0, 0, read_exponent(positive, significand, 0)};
    if (positive) return Number{Number::Kind::Unsigned, significand};
    // Negation wraps in unsigned arithmetic: 5 gives -5 and 2^63 gives the int64 minimum, both
    // Signed; 2^63 + 1 wraps to a non-negative value and becomes a Float, and so does 0, so "-0"
    // yields -0.0.
    const std::int64_t negated = static_cast<std::int64_t>(0 - significand);
    if (negated >= 0) return Number{Number::Kind::Float, 0, 0, -static_cast<double>(significand)};
    return Number{Number::Kind::Signed, 0, negated};
}

double JsonReader::read_long_integer(bool positive, std::uint64_t significand) {
    std::int32_t exponent = 0;
    while (true) {
        const int c = peek_or_null();
        if (c >= '0' && c <= '9') {
            ++index_;
            // Saturates instead of overflowing on absurdly long digit runs.
            if (exponent < std::numeric_limits<std::int32_t>::max()) ++exponent;
        } else if (c == '.') {
            return read_decimal(positive, significand, exponent);
        } else if (c == 'e' || c == 'E') {
            return read_exponent(positive, significand, exponent);
        } else {
            return from_parts(positive, significand, exponent);
        }
    }
}

double JsonReader::read_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before) {
    ++index_;
    std::int32_t exponent_after = 0;
    while (true) {
        const int c = peek_or_null();
        if (c < '0' || c > '9') break;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Fraction digits beyond 64-bit precision are skipped without changing the exponent, since
        // they only affect digits below what the significand keeps.
        if (overflows(significand, digit)) {
            while (peek_or_null() >= '0' && peek_or_null() <= '9') ++index_;
            const int after = peek_or_null();
            if (after == 'e' || after == 'E')
                return read_exponent(positive, significand, exponent_before + exponent_after);
            return from_parts(positive, significand, exponent_before + exponent_after);
        }
        ++index_;
        significand = significand * 10 + digit;
        --exponent_after;
    }
    // "1." fails with "invalid number" when another byte follows the dot and with an EOF error at
    // the end of the text.
    if (exponent_after == 0) {
        if (peek() >= 0) fail_peek("invalid number");
        fail_peek("EOF while parsing a value");
    }
    const std::int32_t exponent = exponent_before + exponent_after;
    const int c = peek_or_null();
    if (c == 'e' || c == 'E') return read_exponent(positive, significand, exponent);
    return from_parts(positive, significand, exponent);
}

double JsonReader::read_exponent(bool positive, std::uint64_t significand, std::int32_t starting) {
    ++index_;
    bool positive_exponent = true;
    const int sign = peek_or_null();
    if (sign == '+') {
        ++index_;
    } else if (sign == '-') {
        ++index_;
        positive_exponent = false;
    }
    const int first = next();
    if (first < 0) fail("EOF while parsing a value");
    if (first < '0' || first > '9') fail("invalid number");
    std::int32_t exponent = first - '0';
    while (true) {
        const int c = peek_or_null();
        if (c < '0' || c > '9') break;
        ++index_;
        const std::int32_t digit = c - '0';
        constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
        // An exponent beyond int32 range fails when positive with a nonzero significand, as in
        // "1e99999999999"; otherwise, as in "1e-99999999999" or "0e99999999999", its remaining
        // digits are skipped and the result is a signed zero.
        if (exponent >= max / 10 && (exponent > max / 10 || digit > max % 10)) {
            if (significand != 0 && positive_exponent) fail("number out of range");
            while (peek_or_null() >= '0' && peek_or_null() <= '9') ++index_;
            return positive ? 0.0 : -0.0;
        }
        exponent = exponent * 10 + digit;
    }
    // Summed in 64 bits and clamped so that starting plus the exponent cannot overflow int32;
    // from_parts handles the extremes.
    std::int64_t total = positive_exponent ? static_cast<std::int64_t>(starting) + exponent
                                           : static_cast<std::int64_t>(starting) - exponent;
    total = std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return from_parts(positive, significand, static_cast<std::int32_t>(total));
}

double JsonReader::from_parts(bool positive, std::uint64_t significand, std::int32_t exponent) {
    // Significands above 2^53 may round here.
    double value = static_cast<double>(significand);
    while (true) {
        const std::int64_t magnitude = exponent < 0 ? -static_cast<std::int64_t>(exponent) : exponent;
        if (magnitude <= 308) {
            const double power = power_of_ten(static_cast<int>(magnitude));
            if (exponent >= 0) {
                value *= power;
                // 2e308 overflows to infinity and fails here.
                if (std::isinf(value)) fail("number out of range");
            } else {
                value /= power;
            }
            break;
        }
        // Zero needs no scaling, so "0e400" is 0.
        if (value == 0.0) break;
        if (exponent >= 0) fail("number out of range");
        // Large negative exponents are applied in steps: 5e-400 is first divided by 1e308, leaving
        // exponent -92, then by 1e92.
        value /= 1e308;
        exponent += 308;
    }
    return positive ? value : -value;
}

std::string JsonReader::read_string_body() {
    std::string out;
    while (true) {
        // An unterminated string fails here.
        if (index_ >= text_.size()) fail("EOF while parsing a string");
        const unsigned char c = static_cast<unsigned char>(text_[index_]);
        if (c == '"') {
            ++index_;
            return out;
        }
        if (c == '\\') {
            ++index_;
            read_escape(out);
            continue;
        }
        // Raw control bytes are rejected, the cursor moved past them first so the error points
        // after the byte; bytes from 0x80 up are copied unchanged.
        if (c < 0x20) {
            ++index_;
            fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        out.push_back(static_cast<char>(c));
        ++index_;
    }
}

void JsonReader::read_escape(std::string& out) {
    const int c = next();
    switch (c) {
        // -1 is the end of the text; each case returns or fails, so none falls through.
        case -1: fail("EOF while parsing a string");
        case '"': out.push_back('"'); return;
        case '\\': out.push_back('\\'); return;
        case '/': out.push_back('/'); return;
        case 'b': out.push_back('\b'); return;
        case 'f': out.push_back('\f'); return;
        case 'n': out.push_back('\n'); return;
        case 'r': out.push_back('\r'); return;
        case 't': out.push_back('\t'); return;
        case 'u': break;
        default: fail("invalid escape");
    }
    const std::uint32_t first = read_hex_escape();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    // A code point outside the surrogate ranges is appended as UTF-8 as it stands.
    if (first < 0xD800 || first > 0xDBFF) {
        append_utf8(out, first);
        return;
    }
    // The reader takes the offending byte before it reports it.
    for (const char expected : {'\\', 'u'}) {
        const int got = next();
        if (got < 0) fail("EOF while parsing a string");
        if (got != expected) fail("unexpected end of hex escape");
    }
    const std::uint32_t second = read_hex_escape();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    append_utf8(out, (((first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
}

std::uint32_t JsonReader::read_hex_escape() {
    // With fewer than four bytes left, the cursor jumps to the end so the error reports the end of
    // the text.
    if (index_ + 4 > text_.size()) {
        index_ = text_.size();
        fail("EOF while parsing a string");
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The cursor passes each byte before it is checked, so a bad digit is reported just after
        // it.
        const char c = text_[index_++];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else fail("invalid escape");
        value = (value << 4) + static_cast<std::uint32_t>(digit);
    }
    return value;
}

Result<JsonValue> parse_json(std::string_view text) {
    try {
        return JsonValue::parse(text);
    } catch (const JsonValueError& error) {
        // Without the library's "[json.exception.parse_error.101] " tag.
        std::string_view message = error.what();
        // A message without a closing "] " is kept whole.
        if (message.starts_with("[json.exception.")) {
            if (const std::size_t end = message.find("] "); end != std::string_view::npos)
                message.remove_prefix(end + 2);
        }
        return Error(std::string(message));
    }
}

bool read_json_events(std::string_view text, JsonEvents& events) {
    // Strict mode makes the parse fail when anything but white space follows the value; comments
    // are not accepted.
    return JsonValue::sax_parse(text, &events, JsonValue::input_format_t::json, true, false);
}

}  // namespace kilnar
