#pragma once
// JSON documents as the program writes them: pretty with a two-space indent,
// members on their own lines, "[]" and "{}" for empty containers, strings
// with the standard escapes and non-ASCII text unescaped, one final line
// feed. Reports write their text directly through PrettyJson rather than
// building a value tree first: a run's report holds one row per finding.
// A report may write the elements of an array apart from the document (each
// target's on the worker that linted it), keep them in a TextStore and join
// them in at the end, straight into the output stream.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/stream_capture.hpp"
#include "support/text_store.hpp"

namespace kilnar {

// Appends `text` as a JSON string: quotation mark and backslash escaped, the
// five short escapes, other control characters as \u00xx, everything else
// as UTF-8; a byte that is not part of valid UTF-8 becomes U+FFFD, so the
// result is always valid JSON (a file name need not be UTF-8).
void append_json_string(std::string& out, std::string_view text);

// Writes a document to a stream in few system calls and without copying its
// large pieces: small texts are copied into a buffer of its own, large ones
// are written from where they stand, and must stay there until the next
// flush.
class GatheredOutput {
public:
    explicit GatheredOutput(std::FILE* stream);
    GatheredOutput(const GatheredOutput&) = delete;
    GatheredOutput& operator=(const GatheredOutput&) = delete;
    void copy(std::string_view text);
    void refer(std::string_view text);
    // Writes everything gathered so far.
    void flush();

private:
    std::FILE* stream_;
    std::string copies_;  // never grows past its first capacity
    std::vector<std::string_view> pieces_;
};

// Writes one document into `out`; keys are written in the order given.
class PrettyJson {
public:
    explicit PrettyJson(std::string& out) : out_(out) {}
    // Writes the document to `output` as it is made: joined elements go out
    // where they stand, the rest through `buffer`. The caller passes on what
    // is left in `buffer` at the end, and flushes `output`.
    PrettyJson(std::string& buffer, GatheredOutput& output) : out_(buffer), output_(&output) {}

    // Writes array elements apart from their document, laid out as they
    // will stand in an array whose elements are at nesting depth `depth`
    // (1 for the elements of a top-level array): each element behind a line
    // feed and its indent, a comma before all but the first, no brackets.
    static PrettyJson array_elements(std::string& out, std::size_t depth);
    // Joins elements written by array_elements into the array open here,
    // whose elements must be at the depth they were written for; an empty
    // text adds nothing.
    void elements(std::string_view written);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    void string(std::string_view value);
    void number(std::uint64_t value);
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
    GatheredOutput* output_ = nullptr;
    struct Level {
        bool is_array;
        bool has_members;
    };
    std::vector<Level> levels_;
};

// A text appended to an empty string by `write(std::string&)`, kept in
// `store`. It is rendered into a text of the calling thread's, reused from
// call to call, so that rendering the parts of a run grows no string anew
// and the store gets each part's bytes in one piece.
template <typename Write>
std::string_view keep_rendered(TextStore& store, Write&& write);

// Array elements rendered with `write(PrettyJson&)` as array_elements at
// `depth` lays them out, kept in `store` as keep_rendered keeps them.
template <typename Write>
std::string_view keep_array_elements(TextStore& store, std::size_t depth, Write&& write);

// Writes the whole text; a failure on standard output is kept for the run to
// report (support/stream_capture.hpp).
inline void write_text(std::FILE* out, std::string_view text) { write_stream(out, text); }

namespace json_text_detail {
// The calling thread's rendering text, empty.
std::string& cleared_scratch();
// Gives back the memory of a scratch text that one large part made large.
void trim_scratch(std::string& scratch);
}  // namespace json_text_detail

template <typename Write>
std::string_view keep_rendered(TextStore& store, Write&& write) {
    std::string& scratch = json_text_detail::cleared_scratch();
    write(scratch);
    const std::string_view kept = store.keep(scratch);
    json_text_detail::trim_scratch(scratch);
    return kept;
}

template <typename Write>
std::string_view keep_array_elements(TextStore& store, std::size_t depth, Write&& write) {
    return keep_rendered(store, [&](std::string& text) {
        PrettyJson json = PrettyJson::array_elements(text, depth);
        write(json);
    });
}

}  // namespace kilnar
