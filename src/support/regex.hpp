#pragma once
// Regular expressions (PCRE2). Patterns use inline flags (?i) (?m) (?s), named
// groups (?P<name>...), Unicode-aware \s \w \d \b; without (?m), ^ and $ match
// only at the ends of the text; matching is leftmost-first.
//
// Two kinds of pattern, two types:
// - Regex, a built-in pattern: compiled once, on first use (hold it in a
//   function-local static); hitting the match or depth limit raises InternalError rather
//   than reporting "no match", since the answer would be wrong.
// - UserPattern, a pattern from the user's configuration: hitting a limit
//   counts as "no match" and is noted in the thread's UserPatternLimitLog, so
//   that the run can warn about the pattern instead of failing.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

struct RegexMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view text;  // the matched bytes (a view into the searched text)

    bool empty() const { return start == end; }
};

// A compiled pattern with what every search needs of it, computed once.
struct CompiledPattern;

class RegexCaptures {
public:
    RegexCaptures() = default;
    RegexCaptures(std::string_view subject, std::vector<std::size_t> offsets,
                  std::shared_ptr<const CompiledPattern> code);

    // Group 0 is the whole match. Absent for a group that did not take part.
    std::optional<RegexMatch> get(std::size_t group) const;
    std::optional<RegexMatch> name(std::string_view group_name) const;
    RegexMatch whole() const { return *get(0); }
    std::size_t size() const { return offsets_.size() / 2; }

private:
    std::string_view subject_;
    std::vector<std::size_t> offsets_;  // start/end pairs, npos when unset
    std::shared_ptr<const CompiledPattern> code_;
};

class Regex {
public:
    // A built-in pattern, compiled and JIT-compiled on its first use
    // (thread-safe, once); copies share the compiled code. A pattern that
    // does not compile is a programming error: that use throws
    // InternalError (compile_built_in_patterns() finds it in tests).
    explicit Regex(std::string_view pattern);
    // A built-in pattern around text taken from the file, searched a few
    // times only: it skips JIT compilation, which costs more than the searches.
    static Regex interpreted(std::string_view pattern);
    const std::string& pattern() const;

    bool is_match(std::string_view text, std::size_t start = 0) const;
    std::optional<RegexMatch> find(std::string_view text, std::size_t start = 0) const;
    std::optional<RegexCaptures> captures(std::string_view text, std::size_t start = 0) const;
    // Non-overlapping matches from left to right; an empty match directly at
    // the end of the previous match is skipped.
    std::vector<RegexMatch> find_all(std::string_view text) const;
    std::vector<RegexCaptures> captures_all(std::string_view text) const;
    // Each matched range replaced by `replacement` taken literally.
    std::string replace_all(std::string_view text, std::string_view replacement) const;

    std::size_t group_count() const;
    // The number of the group named `name`; absent when the pattern has none.
    std::optional<std::size_t> group_number(std::string_view name) const;

private:
    friend class UserPattern;

    explicit Regex(std::shared_ptr<const CompiledPattern> code);
    // Throws InternalError when the search fails (a limit hit).
    bool search(std::string_view text, std::size_t start, std::vector<std::size_t>* offsets) const;
    // The engine's result: a match (filling `offsets`), PCRE2_ERROR_NOMATCH,
    // or another negative error code.
    int match(std::string_view text, std::size_t start, std::vector<std::size_t>* offsets) const;

    std::shared_ptr<const CompiledPattern> code_;  // shared between copies
};

// A pattern the user configured. Its searches never fail: one that hits the
// engine's limits answers "no match" and records the pattern in the
// UserPatternLimitLog living on the calling thread, if any.
class UserPattern {
public:
    // The error carries the engine's message.
    static Result<UserPattern> compile(std::string_view pattern);

    const std::string& pattern() const { return regex_.pattern(); }

    // Whether the pattern matches anywhere in `text`.
    bool is_match(std::string_view text) const;

private:
    explicit UserPattern(Regex regex) : regex_(std::move(regex)) {}

    Regex regex_;
};

// The user patterns whose searches hit the limits on this thread while the
// log lives, each once, in the order of their first hit. Logs nest like
// StreamCapture: the innermost one records.
//
// Typical use (one per lint target, warned about once per run):
//     UserPatternLimitLog log;
//     lint(target);
//     for (const std::string& pattern : log.patterns()) ... warn unless warned before
class UserPatternLimitLog {
public:
    UserPatternLimitLog();
    ~UserPatternLimitLog();
    UserPatternLimitLog(const UserPatternLimitLog&) = delete;
    UserPatternLimitLog& operator=(const UserPatternLimitLog&) = delete;

    const std::vector<std::string>& patterns() const { return patterns_; }

private:
    friend class UserPattern;
    void record(const std::string& pattern);

    std::vector<std::string> patterns_;
    UserPatternLimitLog* previous_;
};

// Compiles every built-in pattern made so far that is still held, so that
// a test reaching a pattern learns whether it compiles without searching
// it; throws InternalError for one that does not.
void compile_built_in_patterns();

// The text with every regular-expression meta character escaped, so that it
// matches itself literally.
std::string regex_escape(std::string_view text);

// A cheap prefilter for "(?i)" patterns that need the ASCII text `needle`:
// false only when `text` certainly holds no caseless match of it. Besides
// ASCII case, the engine lets "k" match U+212A KELVIN SIGN and "s" match
// U+017F LATIN SMALL LETTER LONG S; a text holding either passes whenever the
// needle has that letter.
bool may_contain_ignoring_case(std::string_view text, std::string_view needle);

// A cheap prefilter for a pattern's \s: false only for a byte that cannot be
// part of a character \s matches. ASCII white space with the vertical tab,
// and every byte outside ASCII (a superset of the engine's Unicode white
// space).
constexpr bool may_be_pattern_white_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace kilnar
