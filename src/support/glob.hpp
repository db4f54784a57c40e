#pragma once
// Glob patterns: `?` one character, `*` any run of characters, `**` as a whole
// "/"-separated component any number of components, `[...]` a character class
// with ranges and `[!...]` its negation. Every other character, braces and
// backslashes included, matches itself. A pattern must match the whole text;
// matching is case-sensitive and works on Unicode scalar values (an invalid
// UTF-8 byte counts as one U+FFFD character).
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

struct GlobOptions {
    // When set, `*`, `?` and classes never match "/", so they stay inside
    // one path component; `**` still crosses components.
    bool literal_separator = false;
    // When set, a class range whose end lies below its start (`[z-a]`)
    // matches nothing instead of being a syntax error, as in file-system
    // wildcard patterns.
    bool empty_reversed_ranges = false;
};

enum class GlobErrorKind {
    RecursiveNotComponent,  // `**` next to something other than "/" or an end
    TooManyStars,           // three or more `*` in a row
    UnclosedClass,          // `[` without its `]`
    InvalidRange,           // a class range whose end lies below its start
};

struct GlobSyntaxError {
    GlobErrorKind kind;
    std::size_t position;  // byte offset in the pattern where the problem lies
    std::string description;

    friend bool operator==(const GlobSyntaxError&, const GlobSyntaxError&) = default;
};

class Glob {
public:
    static std::variant<Glob, GlobSyntaxError> parse(std::string_view pattern, GlobOptions options = {});
    // As `parse`, with the syntax error's description as the error message.
    static Result<Glob> compile(std::string_view pattern, GlobOptions options = {});

    const std::string& pattern() const { return pattern_; }
    bool matches(std::string_view text) const;

private:
    struct ClassRange {
        char32_t first;
        char32_t last;
    };
    struct State {
        enum class Kind { Char, Any, Class, Star, Split, Match } kind;
        char32_t ch = 0;         // Char
        bool crosses = false;    // Any, Class and Star: may consume "/"
        bool negated = false;    // Class
        std::size_t ranges = 0;  // Class: index of its first range
        std::size_t range_count = 0;
        std::size_t alt = 0;  // Split: the second successor (the first is the next state)
    };
    class Builder;

    Glob() = default;
    bool accepts(const State& state, char32_t c) const;
    void add_state(std::vector<std::size_t>& set, std::vector<std::size_t>& marks, std::size_t generation,
                   std::size_t index, bool& accepted) const;

    std::string pattern_;
    std::vector<State> states_;
    std::vector<ClassRange> ranges_;
};

}  // namespace kilnar
