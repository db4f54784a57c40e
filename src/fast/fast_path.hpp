#pragma once
// A fast form of a search (a screen, a hand-written scan, a search started
// near a needle) paired with the plain form it stands for, so that one
// differential test runs every pair on the same texts. A pair is declared at
// namespace scope next to its fast path; nothing on the lint path reads it.
//     const FastPathPair kSegmentsPair(
//         "CommandSegmentRanges", FastPathContract::kEqual, [] { return std::vector<std::string>{"&&", "'"}; },
//         [](std::string_view text) { return command_segment_ranges(text); },
//         [](std::string_view text) { return plain_segment_ranges(text); });
// Both forms are lambdas without captures that take the text the test hands
// them (a RUN script, or a generated text) and return results of one type
// that `==` compares (a bitset or bool, for a screen).
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kilnar {

enum class FastPathContract {
    kEqual,     // both forms give the same result
    kMayMatch,  // a screen: wherever the plain form finds something, the fast form says "maybe"
};

class FastPathPair {
public:
    struct Outcome {
        bool agrees = false;  // under the contract
        bool found = false;   // the plain form found something (guards against vacuous passes): true,
                              // a value, a bit set, or some element of a list found something
    };
    // The pair's own words (names, separators, quotes) for generated texts.
    using Words = std::vector<std::string> (*)();

    template <typename Fast, typename Plain>
    FastPathPair(std::string_view name, FastPathContract contract, Words words, Fast /*fast*/, Plain /*plain*/) noexcept
        : name_(name), contract_(contract), words_(words), compare_(&compare_forms<Fast, Plain>) {
        static_assert(std::is_empty_v<Fast> && std::is_empty_v<Plain>, "both forms are lambdas without captures");
        next_ = first_;
        first_ = this;
    }
    FastPathPair(const FastPathPair&) = delete;
    FastPathPair& operator=(const FastPathPair&) = delete;

    std::string_view name() const { return name_; }
    FastPathContract contract() const { return contract_; }
    std::vector<std::string> words() const { return words_(); }
    Outcome compare(std::string_view text) const { return compare_(contract_, text); }

    // Every pair of the program, latest declared first (static initialisation
    // builds the list; read it only once `main` runs).
    static const FastPathPair* first() { return first_; }
    const FastPathPair* next() const { return next_; }

private:
    using Compare = Outcome (*)(FastPathContract, std::string_view);

    template <typename T>
    static bool found_in(const T& result) {
        if constexpr (std::is_same_v<T, bool>) {
            return result;
        } else if constexpr (requires { result.has_value(); }) {
            return result.has_value();
        } else if constexpr (requires { result.any(); }) {
            return result.any();
        } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
            return std::find(result.begin(), result.end(), true) != result.end();
        } else if constexpr (requires { result.begin() != result.end(); }) {
            // A list of results, one per question: some question found something.
            return std::any_of(result.begin(), result.end(), [](const auto& each) { return found_in(each); });
        } else {
            return true;
        }
    }

    // Where the plain form says yes, the fast one does: per bit or per
    // element for a bitset or a vector<bool>; other results must be equal.
    template <typename T>
    static bool covers(const T& fast, const T& plain) {
        if constexpr (std::is_same_v<T, bool>) {
            return fast || !plain;
        } else if constexpr (requires { (plain & ~fast).none(); }) {
            return (plain & ~fast).none();
        } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
            if (fast.size() != plain.size()) return false;
            for (std::size_t i = 0; i < fast.size(); ++i) {
                if (plain[i] && !fast[i]) return false;
            }
            return true;
        } else {
            return fast == plain;
        }
    }

    template <typename Fast, typename Plain>
    static Outcome compare_forms(FastPathContract contract, std::string_view text) {
        const auto fast = Fast{}(text);
        const auto plain = Plain{}(text);
        static_assert(std::is_same_v<decltype(fast), decltype(plain)>, "both forms return one type");
        const bool agrees = contract == FastPathContract::kEqual ? fast == plain : covers(fast, plain);
        return {agrees, found_in(plain)};
    }

    static inline constinit const FastPathPair* first_ = nullptr;

    std::string_view name_;
    FastPathContract contract_;
    Words words_;
    Compare compare_;
    const FastPathPair* next_ = nullptr;
};

// Every position a search `next(text, from)` finds, from the start and then
// from just after each find (`next` gives the text's size when it finds
// none): the result a pair of byte searches compares.
template <typename Next>
std::vector<std::size_t> every_position(std::string_view text, const Next& next) {
    std::vector<std::size_t> positions;
    for (std::size_t at = next(text, 0); at < text.size(); at = next(text, at + 1)) positions.push_back(at);
    return positions;
}

}  // namespace kilnar
