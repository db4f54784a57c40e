#pragma once
// The matcher of build-context ignore files (.dockerignore, X.dockerignore,
// .containerignore), matching the way Docker and Podman filter a build
// context, which differs from gitignore:
// - a line whose first character is "#" is a comment; every other line is
//   trimmed of white space, and an empty result does nothing;
// - "!" re-includes; the rest is cleaned as a "/"-separated path (repeated
//   slashes, "." and inner ".." removed) and a leading "/" dropped, so every
//   pattern is relative to the context root, and a trailing "/" changes nothing;
// - "*" and "?" never match "/"; "**" matches any number of directories, none
//   included ("**/" and "/**/" likewise), and at the end of a pattern any rest;
// - "[...]" classes with ranges and "!" or "^" negation, never matching "/";
//   "\" escapes the next character; matching is case-sensitive;
// - a pattern without a "/" matches at the top level only (node_modules is
//   not pkg/node_modules; write **/node_modules for every depth).
// A path is excluded when it or one of its parent directories matches an
// exclusion that no later pattern re-includes (the last matching pattern
// wins), and no later "!" pattern may match a path below it (the build still
// walks into such a directory). Lines the matcher cannot use (an unclosed
// class, a reversed range, a lone "!") are passed over.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kilnar {

// The patterns are compiled once into one tree of their tokens (patterns
// that start alike share their start), which a path walks once for all of
// them: a path's cost grows with its length and the branches it keeps open,
// not with the number of patterns.
class ContextIgnoreMatcher {
public:
    // The whole text of an ignore file: lines end at line feeds (a carriage
    // return before one is dropped); leading byte order marks are skipped.
    explicit ContextIgnoreMatcher(std::string_view text);

    // Whether the build leaves out `path`: relative to the context root, with
    // "/" between components; it is cleaned first, ".." stopping at the
    // root. The root itself is never excluded.
    bool is_excluded(std::string_view path) const;

    std::size_t pattern_count() const { return reinclude_.size(); }

private:
    // Eight bytes, so that even a pattern of millions of characters stays small.
    struct Token {
        enum class Kind : std::uint8_t { Char, Any, Star, Class, AnyDirectories, Rest } kind;
        char32_t value = 0;  // Char: the character; Class: its index in classes_
        bool operator==(const Token&) const = default;
    };
    struct CharClass {
        bool negated = false;
        std::size_t first_range = 0;  // index in ranges_
        std::size_t range_count = 0;
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // A node of the tree: where the patterns stand after the tokens on the
    // way to it. Char children are found by character (the first one kept
    // here, the others in char_children_), the other children through a list.
    struct Node {
        Token into{Token::Kind::Char};             // the token of the edge into this node
        std::int32_t last = -1;                    // the latest pattern that ends here
        std::int32_t latest_reinclude_below = -1;  // the latest "!" pattern ending here or below
        char32_t first_char = 0;
        std::uint32_t first_char_child = kNone;
        std::uint32_t first_other = kNone;  // first child through a token other than Char
        std::uint32_t next_other = kNone;   // the next such child of this node's parent
    };

    void add_pattern(std::string_view text);
    bool compile(std::u32string_view text, std::vector<Token>& tokens);
    void insert(const std::vector<Token>& tokens, bool reinclude);
    std::uint32_t child(std::uint32_t node, const Token& token) const;
    std::uint32_t add_child(std::uint32_t node, const Token& token);
    // The token of the "*" or "**" at text[i]; moves `i` to its last
    // character, a "/" after "**" included.
    static Token star_token(std::u32string_view text, std::size_t& i);
    // Adds the class whose "[" is at text[open] to classes_ and ranges_, and
    // its token; the index of its "]", or npos when it is not closed or
    // holds a reversed range.
    std::size_t compile_class(std::u32string_view text, std::size_t open, std::vector<Token>& tokens);
    // The range (a single character's too) at text[j] inside a class, "\"
    // escaping either end; moves `j` past it.
    static std::pair<char32_t, char32_t> class_range(std::u32string_view text, std::size_t& j);
    bool accepts(const Token& token, char32_t c) const;
    void add_state(std::vector<std::uint32_t>& states, std::uint32_t node) const;
    void step(const std::vector<std::uint32_t>& states, char32_t c, std::vector<std::uint32_t>& next) const;

    std::vector<Node> nodes_;
    std::unordered_map<std::uint64_t, std::uint32_t> char_children_;  // (node, character) to child
    std::vector<bool> reinclude_;                                     // by pattern
    std::vector<CharClass> classes_;
    std::vector<std::pair<char32_t, char32_t>> ranges_;
};

// The pattern lines of an ignore file's text, trimmed of white space:
// lines end at line feeds (a carriage return before one is dropped), byte
// order marks at the start of the text are skipped, and lines whose first
// character is "#" (before trimming) and blank lines are left out.
std::vector<std::string_view> ignore_file_pattern_lines(std::string_view text);

// A "/"-separated path cleaned lexically: repeated slashes and "." removed,
// each ".." with the name before it removed, ".." at the start of a rooted
// path dropped; an empty result is ".".
std::string clean_slash_path(std::string_view path);

}  // namespace kilnar
