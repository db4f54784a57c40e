#pragma once
// A strict JSON reader that walks one text value by value, for the small
// documents the program reads itself (exec-form arguments, the baseline).
// Errors read "<description> at line L column C": L counts line feeds from
// 1, C the bytes of that line up to the error (0 before its first byte).
//
// Typical use:
//     return read_json_document<Thing>(text, [](JsonReader& reader) {
//         Thing thing;
//         if (reader.peek_token() != '{') reader.fail_invalid_type("a thing");
//         reader.read_object([&](std::string_view key) { ... reader.read_u32() ... reader.skip_value(); });
//         return thing;
//     });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

struct JsonReadError {
    std::string description;
    std::size_t line;
    std::size_t column;
};

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Skips white space; the next byte, or -1 at the end of the text.
    int peek_token();

    // At '[': calls `element` once per element, the reader at its start;
    // `element` must read the whole element.
    void read_sequence(const std::function<void()>& element);
    // At '{': calls `member` with each key, the reader at the member's
    // value; `member` must read the whole value.
    void read_object(const std::function<void(std::string_view key)>& member);

    // These fail with "invalid type" (or "invalid value") naming what was
    // found when the next value has another type.
    std::string read_string();
    std::vector<std::string> read_string_array();
    std::uint32_t read_u32();
    // Any value, checked for syntax; nesting is limited to 128 levels.
    void skip_value();
    // Nothing but white space may follow.
    void expect_end();

    // Fails at the current position, or just past the next byte.
    [[noreturn]] void fail(std::string description);
    [[noreturn]] void fail_peek(std::string description);
    // Reads the next value far enough to name it, then fails with
    // "invalid type: <found>, expected <expected>".
    [[noreturn]] void fail_invalid_type(std::string_view expected);

private:
    struct Number {
        enum class Kind { Unsigned, Signed, Float } kind;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };

    [[noreturn]] void fail_at(std::size_t index, std::string description);
    int peek() const;
    int peek_or_null() const;
    int next();
    void read_literal(char first);
    Number read_number(bool positive);
    Number finish_number(bool positive, std::uint64_t significand);
    double read_long_integer(bool positive, std::uint64_t significand);
    double read_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before);
    double read_exponent(bool positive, std::uint64_t significand, std::int32_t starting);
    double from_parts(bool positive, std::uint64_t significand, std::int32_t exponent);
    Number read_signed_number();
    std::string read_string_body();
    void read_escape(std::string& out);
    std::uint32_t read_hex_escape();
    void skip_value_at_depth(int depth);

    std::string_view text_;
    std::size_t index_ = 0;
};

// Runs `read` over `text` and turns a JsonReadError into an error value.
template <typename T>
Result<T> read_json_document(std::string_view text, const std::function<T(JsonReader&)>& read) {
    JsonReader reader(text);
    try {
        return read(reader);
    } catch (const JsonReadError& error) {
        return Error(error.description + " at line " + std::to_string(error.line) + " column " +
                     std::to_string(error.column));
    }
}

}  // namespace kilnar
