/*
 * Glob::parse and Glob::compile run a Builder over the pattern, which appends one state per
 * pattern element to the glob's states_ (a class's ranges go to ranges_) and ends the list with a
 * Match state. matches walks the text one UTF-8 character at a time, keeping the set of live
 * states. Each live state that accepts the character advances, and add_state follows Split and
 * Star without consuming anything. A Star stays live after it consumes, so it loops. compile turns
 * a syntax error into an Error carrying its description.
 */
#include "support/glob.hpp"

#include <fmt/format.h>

#include <optional>

#include "support/utf8.hpp"

// The pattern becomes a small automaton whose states are simulated side by
// side, so matching takes time proportional to the pattern's length times the
// text's length whatever the number of wildcards.

namespace kilnar {

class Glob::Builder {
public:
    Builder(std::string_view pattern, GlobOptions options) : pattern_(pattern), options_(options) {}

    // States are pushed through glob_, which points at the local glob being returned, so every
    // helper writes into the same states_ and ranges_.
    std::variant<Glob, GlobSyntaxError> build() {
        Glob glob;
        glob.pattern_ = std::string(pattern_);
        glob_ = &glob;
        std::size_t pos = 0;
        while (pos < pattern_.size()) {
            const DecodedChar decoded = decode_utf8(pattern_, pos);
            switch (decoded.code_point) {
                case U'?':
                    // With literal_separator set, crosses is false, so accepts refuses '/' and '?'
                    // stays within one path component.
                    push({.kind = State::Kind::Any, .crosses = !options_.literal_separator});
                    pos += 1;
                    break;
                case U'*':
                    if (auto error = star(pos)) return *error;
                    break;
                case U'[':
                    if (auto error = character_class(pos)) return *error;
                    break;
                default:
                    // Any other character, ']' and '-' included, matches itself; the decoded
                    // length keeps a multi-byte character as one state.
                    push({.kind = State::Kind::Char, .ch = decoded.code_point});
                    pos += decoded.length;
                    break;
            }
        }
        // Reaching this state during add_state is what sets accepted; a pattern with no elements
        // is just Match and accepts only empty text.
        push({.kind = State::Kind::Match});
        return glob;
    }

private:
    void push(State state) { glob_->states_.push_back(state); }

    // Any run of characters, "/" included.
    void push_star_all() { push({.kind = State::Kind::Star, .crosses = true}); }

    // `(?:.*/)?`: nothing, or any run of characters that ends with "/".
    void push_optional_directories() {
        const std::size_t split = glob_->states_.size();
        push({.kind = State::Kind::Split, .alt = split + 3});
        push_star_all();
        push({.kind = State::Kind::Char, .ch = U'/'});
    }

    std::optional<GlobSyntaxError> star(std::size_t& pos) {
        const std::size_t start = pos;
        if (start + 1 >= pattern_.size() || pattern_[start + 1] != '*') {
            push({.kind = State::Kind::Star, .crosses = !options_.literal_separator});
            pos += 1;
            return std::nullopt;
        }
        const std::size_t after = start + 2;
        // Three stars fail at the third, with its offset reported.
        if (after < pattern_.size() && pattern_[after] == '*') {
            return GlobSyntaxError{GlobErrorKind::TooManyStars, after,
                                   "invalid use of ***; a wildcard is either * or **"};
        }
        const bool at_start = start == 0;
        const bool after_separator = at_start || pattern_[start - 1] == '/';
        const bool at_end = after == pattern_.size();
        // "**" must have a separator or the pattern start before it, and a separator or the
        // pattern end after it: "a**" and "**b" both fail at the first star.
        if (!after_separator || !(at_end || pattern_[after] == '/')) {
            return GlobSyntaxError{GlobErrorKind::RecursiveNotComponent, start,
                                   "invalid use of **; it must be a whole path component"};
        }
        if (at_end) {
            // "**" alone, or "/**" whose "/" is already in place.
            push_star_all();
            pos = after;
        } else {
            // "**/" at the start, or "/**/" whose first "/" is already in place:
            // zero or more directories.
            push_optional_directories();
            pos = after + 1;
        }
        return std::nullopt;
    }

    std::optional<GlobSyntaxError> character_class(std::size_t& pos) {
        const std::size_t open = pos;
        std::size_t at = open + 1;
        State state{.kind = State::Kind::Class, .crosses = !options_.literal_separator};
        // '!' negates only directly after '['.
        if (at < pattern_.size() && pattern_[at] == '!') {
            state.negated = true;
            ++at;
        }
        state.ranges = glob_->ranges_.size();
        bool first = true;
        while (true) {
            if (at >= pattern_.size()) {
                return GlobSyntaxError{GlobErrorKind::UnclosedClass, open, "unclosed character class; missing ']'"};
            }
            const std::size_t char_start = at;
            const DecodedChar low = decode_utf8(pattern_, at);
            at += low.length;
            // A ']' right after the opening bracket (or after '!') is a member, so "[]a]" holds
            // ']' and 'a'.
            if (low.code_point == U']' && !first) break;
            first = false;
            // A '-' followed by ']' is literal: "[a-]" stores 'a', then '-' as a one-character
            // range, then closes.
            const bool is_range = at + 1 < pattern_.size() && pattern_[at] == '-' && pattern_[at + 1] != ']';
            if (!is_range) {
                glob_->ranges_.push_back({low.code_point, low.code_point});
                continue;
            }
            const DecodedChar high = decode_utf8(pattern_, at + 1);
            if (high.code_point < low.code_point) {
                // With this option, "[z-a]" contributes no range; a class left with none matches
                // nothing, or, when negated, any character that its crosses setting allows.
                if (options_.empty_reversed_ranges) {
                    at += 1 + high.length;
                    continue;
                }
                return GlobSyntaxError{GlobErrorKind::InvalidRange, char_start,
                                       fmt::format("invalid range; '{}' > '{}'",
                                                   pattern_.substr(char_start, low.length),
                                                   pattern_.substr(at + 1, high.length))};
            }
            glob_->ranges_.push_back({low.code_point, high.code_point});
            at += 1 + high.length;
        }
        state.range_count = glob_->ranges_.size() - state.ranges;
        push(state);
        pos = at;
        return std::nullopt;
    }

    std::string_view pattern_;
    GlobOptions options_;
    Glob* glob_ = nullptr;
};

std::variant<Glob, GlobSyntaxError> Glob::parse(std::string_view pattern, GlobOptions options) {
    return Builder(pattern, options).build();
}

Result<Glob> Glob::compile(std::string_view pattern, GlobOptions options) {
    auto parsed = parse(pattern, options);
    if (auto* error = std::get_if<GlobSyntaxError>(&parsed)) return Error(error->description);
    return std::get<Glob>(std::move(parsed));
}

bool Glob::accepts(const State& state, char32_t c) const {
    switch (state.kind) {
        case State::Kind::Char: return c == state.ch;
        case State::Kind::Any:
        case State::Kind::Star: return c != U'/' || state.crosses;
        case State::Kind::Class: {
            // Even a negated class that would cover '/' refuses it unless crosses is set.
            if (c == U'/' && !state.crosses) return false;
            bool inside = false;
            for (std::size_t i = state.ranges; i < state.ranges + state.range_count && !inside; ++i) {
                inside = ranges_[i].first <= c && c <= ranges_[i].last;
            }
            return inside != state.negated;
        }
        case State::Kind::Split:
        case State::Kind::Match: return false;
    }
    return false;
}

// Adds `index` and every state reachable from it without consuming a
// character; consuming states go into `set`.
void Glob::add_state(std::vector<std::size_t>& set, std::vector<std::size_t>& marks, std::size_t generation,
                     std::size_t index, bool& accepted) const {
    std::vector<std::size_t> pending{index};
    while (!pending.empty()) {
        const std::size_t at = pending.back();
        pending.pop_back();
        // marks holds the generation that last added each state, so a state enters a set at most
        // once per step, and cycles through Split cannot loop; bumping generation replaces
        // clearing marks.
        if (marks[at] == generation) continue;
        marks[at] = generation;
        const State& state = states_[at];
        switch (state.kind) {
            case State::Kind::Match: accepted = true; break;
            case State::Kind::Split:
                pending.push_back(state.alt);
                pending.push_back(at + 1);
                break;
            case State::Kind::Star:
                // A Star both waits to consume and lets the match go on past it, which is how it
                // matches an empty run.
                set.push_back(at);
                pending.push_back(at + 1);
                break;
            default: set.push_back(at); break;
        }
    }
}

bool Glob::matches(std::string_view text) const {
    // Zeros with generation starting at 1 mean no state counts as already added.
    std::vector<std::size_t> marks(states_.size(), 0);
    std::size_t generation = 1;
    std::vector<std::size_t> current;
    std::vector<std::size_t> next;
    bool accepted = false;
    // The first closure may already reach Match, so empty text matches "*" or "**" with no further
    // step.
    add_state(current, marks, generation, 0, accepted);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Once no state is live, nothing later can revive one, so the rest of the text is not
        // read.
        if (current.empty()) return false;
        const DecodedChar decoded = decode_utf8(text, pos);
        pos += decoded.length;
        ++generation;
        // accepted is reset each step, so after the loop it reflects only the closure after the
        // last character.
        accepted = false;
        next.clear();
        for (const std::size_t index : current) {
            const State& state = states_[index];
            if (!accepts(state, decoded.code_point)) continue;
            // A Star re-enters itself to take further characters; every other consuming state
            // moves on to the next state.
            add_state(next, marks, generation, state.kind == State::Kind::Star ? index : index + 1, accepted);
        }
        std::swap(current, next);
    }
    return accepted;
}

}  // namespace kilnar
