#pragma once
// The one way the program reads JSON, and the document type it writes JSON
// with. Three forms, one for each kind of document:
// - JsonReader, a strict reader that walks one text value by value, for the
//   small documents whose error texts are the program's own (exec-form
//   arguments, the baseline). Errors read "<description> at line L column
//   C": L counts line feeds from 1, C the bytes of that line up to the error
//   (0 before its first byte).
// - parse_json, a whole document as a tree (Bake files, the language
//   server's messages), with the JSON library's error texts.
// - read_json_events, a document as it streams by (ShellCheck's reports).
// JsonValue and OrderedJsonValue are also the documents the program writes.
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

#include <nlohmann/json.hpp>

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

// A JSON tree; an access of the wrong type or a missing member throws a
// JsonValueError. OrderedJsonValue keeps an object's members in the order
// they were added, for documents written for people.
using JsonValue = nlohmann::json;
using OrderedJsonValue = nlohmann::ordered_json;
using JsonValueError = nlohmann::json::exception;

// `text` as one JSON document, or the first fault as the library words it,
// without its "[json.exception...] " tag: "parse error at line 1, column 2:
// syntax error while parsing value - invalid literal; last read: 'x'".
Result<JsonValue> parse_json(std::string_view text);

// Receives a document's values as they are read; a handler returning false
// stops the read. `parse_error` gets the library's fault.
using JsonEvents = nlohmann::json_sax<JsonValue>;
using JsonEventFault = nlohmann::detail::exception;

// Feeds `text` to `events`: false when it is not one JSON document (nothing
// but white space may follow the value) or a handler stopped the read.
bool read_json_events(std::string_view text, JsonEvents& events);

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
