#pragma once
// JSON documents as the program writes them: pretty with a two-space indent,
// members on their own lines, "[]" and "{}" for empty containers, strings
// with the standard escapes and non-ASCII text unescaped, one final line
// feed. Reports write their text directly through PrettyJson rather than
// building a value tree first: a run's report holds one row per finding.
// A report may write the elements of an array apart from the document (each
// target's on the worker that linted it) and join them in at the end.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/stream_capture.hpp"

namespace kilnar {

// Appends `text` as a JSON string: quotation mark and backslash escaped, the
// five short escapes, other control characters as \u00xx, everything else
// as UTF-8; a byte that is not part of valid UTF-8 becomes U+FFFD, so the
// result is always valid JSON (a file name need not be UTF-8).
void append_json_string(std::string& out, std::string_view text);

// A number that elements written apart cannot know yet, such as a position
// in a list gathered from every part of the document: where it goes in the
// written text, and the writer's own key for it.
struct JsonHole {
    std::size_t offset = 0;
    std::uint32_t key = 0;
};

// Writes one document into `out`; keys are written in the order given.
class PrettyJson {
public:
    explicit PrettyJson(std::string& out) : out_(out) {}

    // Writes array elements apart from their document, laid out as they
    // will stand in an array whose elements are at nesting depth `depth`
    // (1 for the elements of a top-level array): each element behind a line
    // feed and its indent, a comma before all but the first, no brackets.
    static PrettyJson array_elements(std::string& out, std::size_t depth);
    // Joins elements written by array_elements into the array open here,
    // whose elements must be at the depth they were written for; an empty
    // text adds nothing.
    void elements(std::string_view written);
    // The same for elements with holes (in text order), each filled with
    // fill(key).
    void elements(std::string_view written, std::span<const JsonHole> holes,
                  const std::function<std::uint64_t(std::uint32_t)>& fill);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view value);
    void number(std::uint64_t value);
    // A number left open, in place of number(): written when the elements
    // are joined.
    JsonHole hole(std::uint32_t key);
    void boolean(bool value);
    // A member with a plain value.
    void member(std::string_view name, std::string_view value) {
        key(name);
        string(value);
    }
    void member(std::string_view name, std::uint64_t value) {
        key(name);
        number(value);
    }

private:
    void value_prefix();
    void indent();

    std::string& out_;
    struct Level {
        bool is_array;
        bool has_members;
    };
    std::vector<Level> levels_;
};

// Writes the whole text; a failure on standard output is kept for the run to
// report (support/stream_capture.hpp).
inline void write_text(std::FILE* out, std::string_view text) { write_stream(out, text); }

}  // namespace kilnar
