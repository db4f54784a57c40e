#include "rules/analysis/package_words.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fast/byte_screen.hpp"
#include "fast/fast_path.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "support/error.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// In PackageWord order.
constexpr std::array<std::string_view, 9> kWords = {"apt", "apk", "dnf", "yum", "zypper", "pip", "npm", "yarn", "gem"};

constexpr std::string_view kKelvinSign = "\u212A";

// Per byte, the words whose first letter it is in either ASCII case.
constexpr std::array<std::uint16_t, 256> kWordsByFirstByte = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        const char first = kWords[i].front();
        table[static_cast<unsigned char>(first)] |= static_cast<std::uint16_t>(1u << i);
        table[static_cast<unsigned char>(ascii_upper_char(first))] |= static_cast<std::uint16_t>(1u << i);
    }
    return table;
}();

constexpr std::uint16_t kWordsWithK = [] {
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        if (kWords[i].find('k') != std::string_view::npos) mask |= static_cast<std::uint16_t>(1u << i);
    }
    return mask;
}();

static_assert(std::all_of(kWords.begin(), kWords.end(),
                          [](std::string_view word) {
                              return word.size() >= 3 && word.size() <= 8 &&
                                     std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
                          }),
              "every word is three to eight lower-case letters");

// A word as the first bytes of a little-endian eight-byte load, with the
// mask of its length. Every byte of a word is a lower-case letter, so a byte
// with 0x20 set is that letter exactly when it is the letter in either case.
struct PackedWord {
    std::uint64_t bytes = 0;
    std::uint64_t mask = 0;
};

constexpr std::array<PackedWord, kWords.size()> kPackedWords = [] {
    std::array<PackedWord, kWords.size()> packed{};
    for (std::size_t i = 0; i < kWords.size(); ++i) {
        for (std::size_t k = 0; k < kWords[i].size(); ++k) {
            packed[i].bytes |= std::uint64_t{static_cast<unsigned char>(kWords[i][k])} << (8 * k);
            packed[i].mask |= std::uint64_t{0xFF} << (8 * k);
        }
    }
    return packed;
}();

// The words that start at `at`: in any case into `caseless`, as they stand
// into `exact`.
void add_words_at(std::string_view text, std::size_t at, std::uint16_t& exact, std::uint16_t& caseless) {
    std::uint16_t candidates = kWordsByFirstByte[static_cast<unsigned char>(text[at])];
    if (candidates == 0) return;
    std::uint64_t bytes = 0;  // zeros past the end
    if (text.size() - at >= sizeof bytes) {
        std::memcpy(&bytes, text.data() + at, sizeof bytes);
        if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
    } else {
        for (std::size_t k = 0; at + k < text.size(); ++k) {
            bytes |= std::uint64_t{static_cast<unsigned char>(text[at + k])} << (8 * k);
        }
    }
    const std::uint64_t folded = bytes | 0x2020202020202020;
    while (candidates != 0) {
        const auto word = static_cast<unsigned>(std::countr_zero(candidates));
        candidates &= static_cast<std::uint16_t>(candidates - 1);
        const PackedWord& packed = kPackedWords[word];
        if ((folded & packed.mask) != packed.bytes) continue;
        caseless |= static_cast<std::uint16_t>(1u << word);
        if ((bytes & packed.mask) == packed.bytes) exact |= static_cast<std::uint16_t>(1u << word);
    }
}

// Adds what `text` holds. Starts are screened sixteen at a time by their
// first three bytes with ASCII case folded, which leaves hardly any but the
// words themselves, and only those are compared whole.
// Fast path kept: a search for each word makes a corpus run cost 4% more.
void scan(std::string_view text, std::uint16_t& exact, std::uint16_t& caseless) {
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + sizeof(Bytes16) + 2 <= text.size(); at += sizeof(Bytes16)) {
            const Bytes16 first = load16(text.data() + at) | 0x20;
            const Bytes16 second = load16(text.data() + at + 1) | 0x20;
            const Bytes16 third = load16(text.data() + at + 2) | 0x20;
            SignedBytes16 hits{};
            for (const std::string_view word : kWords) {
                hits |= (first == static_cast<unsigned char>(word[0])) &
                        (second == static_cast<unsigned char>(word[1])) &
                        (third == static_cast<unsigned char>(word[2]));
            }
            std::uint64_t halves[2];
            static_assert(sizeof hits == sizeof halves);
            std::memcpy(halves, &hits, sizeof halves);
            for (std::size_t half = 0; half < 2; ++half) {
                for (std::uint64_t bits = halves[half]; bits != 0; bits &= bits - 1) {
                    add_words_at(text, at + 8 * half + static_cast<std::size_t>(std::countr_zero(bits)) / 8, exact,
                                 caseless);
                }
            }
        }
    }
    for (; at < text.size(); ++at) add_words_at(text, at, exact, caseless);
    if (contains(text, kKelvinSign)) caseless |= kWordsWithK;
}

// The words a text holds as they stand (the low bits) and in any case (the
// high ones), in PackageWord order.
using HeldWords = std::bitset<2 * kWords.size()>;

HeldWords held_words(std::uint16_t exact, std::uint16_t caseless) {
    return HeldWords(exact) | HeldWords(caseless) << kWords.size();
}

const FastPathPair kPackageWordScanPair(
    "PackageWordScan", FastPathContract::kEqual,
    [] {
        std::vector<std::string> words(kWords.begin(), kWords.end());
        words.insert(words.end(), {"APT", "Apk", "aP\u212A", "\u212A", "ZYPPER", "Pip3", "YARN", "microdnf", "ap", "t",
                                   "zyp", "per", "\u017F", "0123456789abcdef"});
        return words;
    },
    [](std::string_view text) {
        std::uint16_t exact = 0;
        std::uint16_t caseless = 0;
        scan(text, exact, caseless);
        return held_words(exact, caseless);
    },
    [](std::string_view text) {
        std::uint16_t exact = 0;
        std::uint16_t caseless = 0;
        for (std::size_t i = 0; i < kWords.size(); ++i) {
            if (contains(text, kWords[i])) exact |= static_cast<std::uint16_t>(1u << i);
            if (may_contain_ignoring_case(text, kWords[i])) caseless |= static_cast<std::uint16_t>(1u << i);
        }
        return held_words(exact, caseless);
    });

std::shared_ptr<const PackageWords> compute_run_package_words(const std::vector<Instruction>& instructions) {
    return std::make_shared<const PackageWords>(instructions);
}

}  // namespace

PackageWords::PackageWords(const std::vector<Instruction>& instructions)
    : first_(instructions.data()), found_(instructions.size()) {
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& run = instructions[i];
        if (run.keyword != "RUN") continue;
        // The logical text after the keyword holds the flags, the script's
        // first part and every piece of `arguments` but its here-documents
        // (each piece once, without the blanks that join them there); no
        // word holds a line feed, so none spans a here-document's join.
        scan(run.logical_arguments, found_[i].exact, found_[i].caseless);
        for (const Heredoc& heredoc : run.heredocs) scan(heredoc.body, found_[i].exact, found_[i].caseless);
    }
}

const PackageWords::Found& PackageWords::of(const Instruction& run) const {
    const auto index = static_cast<std::size_t>(&run - first_);
    if (&run < first_ || index >= found_.size()) throw InternalError("package words asked for another file's RUN");
    return found_[index];
}

std::shared_ptr<const PackageWords> run_package_words(const std::vector<Instruction>& instructions) {
    return LintScope::shared(instructions, compute_run_package_words);
}

}  // namespace kilnar
