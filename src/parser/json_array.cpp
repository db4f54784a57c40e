#include "parser/json_array.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

struct JsonError {
    std::string description;
    std::size_t line;
    std::size_t column;
};

// A number as the reader sees it: unsigned, signed or floating point.
struct Number {
    enum class Kind { Unsigned, Signed, Float } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// Exact powers of ten, as written literally (1e0 .. 1e308).
double power_of_ten(int exponent) {
    static const std::vector<double> table = [] {
        std::vector<double> powers;
        for (int i = 0; i <= 308; ++i) powers.push_back(std::strtod(fmt::format("1e{}", i).c_str(), nullptr));
        return powers;
    }();
    return table[static_cast<std::size_t>(exponent)];
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::vector<std::string> read_array() {
        // The caller only hands texts that begin with '['.
        skip_white_space();
        ++index_;
        std::vector<std::string> items;
        bool first = true;
        while (true) {
            int peeked = skip_white_space();
            if (peeked == ']') {
                ++index_;
                break;
            }
            if (peeked == ',' && !first) {
                ++index_;
                peeked = skip_white_space();
            } else if (peeked >= 0) {
                if (!first) fail_peek("expected `,` or `]`");
                first = false;
            } else {
                fail_peek("EOF while parsing a list");
            }
            if (peeked == ']') fail_peek("trailing comma");
            if (peeked < 0) fail_peek("EOF while parsing a value");
            items.push_back(read_string_element());
        }
        if (skip_white_space() >= 0) fail_peek("trailing characters");
        return items;
    }

    [[noreturn]] void fail_at(std::size_t index, std::string description) {
        std::size_t line = 1, column = 0;
        for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        throw JsonError{std::move(description), line, column};
    }
    [[noreturn]] void fail(std::string description) { fail_at(index_, std::move(description)); }
    [[noreturn]] void fail_peek(std::string description) {
        fail_at(std::min(text_.size(), index_ + 1), std::move(description));
    }

private:
    int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
    int peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
    int next() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : -1; }

    int skip_white_space() {
        while (index_ < text_.size()) {
            const char c = text_[index_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
            ++index_;
        }
        return peek();
    }

    std::string read_string_element() {
        const int peeked = skip_white_space();
        if (peeked < 0) fail_peek("EOF while parsing a value");
        if (peeked == '"') {
            ++index_;
            return read_string_body();
        }
        fail_invalid_type();
    }

    [[noreturn]] void fail_invalid_type() {
        const int c = peek_or_null();
        std::string found;
        if (c == 'n' || c == 't' || c == 'f') {
            ++index_;
            const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
            for (char expected : rest) {
                const int got = next();
                if (got < 0) fail("EOF while parsing a value");
                if (got != expected) fail("expected ident");
            }
            found = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            bool positive = true;
            if (c == '-') {
                ++index_;
                positive = false;
            }
            const Number number = read_number(positive);
            switch (number.kind) {
                case Number::Kind::Unsigned: found = fmt::format("integer `{}`", number.u); break;
                case Number::Kind::Signed: found = fmt::format("integer `{}`", number.i); break;
                case Number::Kind::Float: found = fmt::format("floating point `{}`", display_float(number.f)); break;
            }
        } else if (c == '[') {
            found = "sequence";
        } else if (c == '{') {
            found = "map";
        } else {
            fail_peek("expected value");
        }
        fail(fmt::format("invalid type: {}, expected a string", found));
    }

    Number read_number(bool positive) {
        const int first = next();
        if (first < 0) fail("EOF while parsing a value");
        if (first == '0') {
            const int following = peek_or_null();
            if (following >= '0' && following <= '9') fail_peek("invalid number");
            return finish_number(positive, 0);
        }
        if (first < '1' || first > '9') fail("invalid number");
        std::uint64_t significand = static_cast<std::uint64_t>(first - '0');
        while (true) {
            const int c = peek_or_null();
            if (c < '0' || c > '9') return finish_number(positive, significand);
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            if (overflows(significand, digit)) return float_number(positive, read_long_integer(positive, significand));
            ++index_;
            significand = significand * 10 + digit;
        }
    }

    static bool overflows(std::uint64_t value, std::uint64_t digit) {
        constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
        return value >= max / 10 && (value > max / 10 || digit > max % 10);
    }

    static Number float_number(bool positive, double value) {
        (void)positive;
        Number number{Number::Kind::Float};
        number.f = value;
        return number;
    }

    Number finish_number(bool positive, std::uint64_t significand) {
        const int c = peek_or_null();
        if (c == '.') return float_number(positive, read_decimal(positive, significand, 0));
        if (c == 'e' || c == 'E') return float_number(positive, read_exponent(positive, significand, 0));
        if (positive) {
            Number number{Number::Kind::Unsigned};
            number.u = significand;
            return number;
        }
        const std::int64_t negated = static_cast<std::int64_t>(0 - significand);
        if (negated >= 0) return float_number(positive, -static_cast<double>(significand));
        Number number{Number::Kind::Signed};
        number.i = negated;
        return number;
    }

    double read_long_integer(bool positive, std::uint64_t significand) {
        std::int32_t exponent = 0;
        while (true) {
            const int c = peek_or_null();
            if (c >= '0' && c <= '9') {
                ++index_;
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

    double read_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before) {
        ++index_;
        std::int32_t exponent_after = 0;
        while (true) {
            const int c = peek_or_null();
            if (c < '0' || c > '9') break;
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            if (overflows(significand, digit)) {
                while (peek_or_null() >= '0' && peek_or_null() <= '9') ++index_;
                const int after = peek_or_null();
                if (after == 'e' || after == 'E') return read_exponent(positive, significand, exponent_before + exponent_after);
                return from_parts(positive, significand, exponent_before + exponent_after);
            }
            ++index_;
            significand = significand * 10 + digit;
            --exponent_after;
        }
        if (exponent_after == 0) {
            if (peek() >= 0) fail_peek("invalid number");
            fail_peek("EOF while parsing a value");
        }
        const std::int32_t exponent = exponent_before + exponent_after;
        const int c = peek_or_null();
        if (c == 'e' || c == 'E') return read_exponent(positive, significand, exponent);
        return from_parts(positive, significand, exponent);
    }

    double read_exponent(bool positive, std::uint64_t significand, std::int32_t starting) {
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
            if (exponent >= max / 10 && (exponent > max / 10 || digit > max % 10)) {
                if (significand != 0 && positive_exponent) fail("number out of range");
                while (peek_or_null() >= '0' && peek_or_null() <= '9') ++index_;
                return positive ? 0.0 : -0.0;
            }
            exponent = exponent * 10 + digit;
        }
        std::int64_t total = positive_exponent ? static_cast<std::int64_t>(starting) + exponent
                                               : static_cast<std::int64_t>(starting) - exponent;
        total = std::clamp<std::int64_t>(total, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max());
        return from_parts(positive, significand, static_cast<std::int32_t>(total));
    }

    double from_parts(bool positive, std::uint64_t significand, std::int32_t exponent) {
        double value = static_cast<double>(significand);
        while (true) {
            const std::int64_t magnitude = exponent < 0 ? -static_cast<std::int64_t>(exponent) : exponent;
            if (magnitude <= 308) {
                const double power = power_of_ten(static_cast<int>(magnitude));
                if (exponent >= 0) {
                    value *= power;
                    if (std::isinf(value)) fail("number out of range");
                } else {
                    value /= power;
                }
                break;
            }
            if (value == 0.0) break;
            if (exponent >= 0) fail("number out of range");
            value /= 1e308;
            exponent += 308;
        }
        return positive ? value : -value;
    }

    std::string read_string_body() {
        std::string out;
        while (true) {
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
            if (c < 0x20) {
                ++index_;
                fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            out.push_back(static_cast<char>(c));
            ++index_;
        }
    }

    void read_escape(std::string& out) {
        const int c = next();
        switch (c) {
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

    std::uint32_t read_hex_escape() {
        if (index_ + 4 > text_.size()) {
            index_ = text_.size();
            fail("EOF while parsing a string");
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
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

    std::string_view text_;
    std::size_t index_ = 0;
};

}  // namespace

Result<std::vector<std::string>> read_json_string_array(std::string_view text) {
    Reader reader(text);
    try {
        return reader.read_array();
    } catch (const JsonError& error) {
        return Error(fmt::format("{} at line {} column {}", error.description, error.line, error.column));
    }
}

}  // namespace kilnar
