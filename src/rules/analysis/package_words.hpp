#pragma once
// Which package-manager words each RUN instruction may hold, found in one
// pass over its text and kept for the file while a LintScope is open, so that
// a package check passes over the RUNs that cannot concern it instead of
// searching each text again for its own word.
//
// Two answers per word and RUN, each false only when the word is certainly
// absent from the RUN's `arguments` and from its script (as run_script_text
// joins `arguments_without_flags` and the here-document bodies):
//   - `may_hold`: the word byte for byte;
//   - `may_hold_ignoring_case`: the word in any ASCII case; a text holding the
//     KELVIN SIGN also may for a word with a "k", as a caseless pattern lets
//     it match "k".
// Both answer for the RUN's `logical_arguments` and here-document bodies,
// which hold every piece of both texts; a word split over a continuation
// line counts there, so the answer may be yes where neither text holds it.
// They are plain substring tests: "apt" is held by "apt-get" and "chapter".
//
// Typical use in a check:
//     const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
//     for (const Instruction& run : instructions) {
//         if (run.keyword != "RUN" || !words->may_hold(run, PackageWord::kYum)) continue;
//         ...
//     }
#include <cstdint>
#include <memory>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

enum class PackageWord : std::uint8_t {
    kApt,     // "apt": apt-get and apt
    kApk,     // "apk"
    kDnf,     // "dnf": dnf, microdnf and tdnf
    kYum,     // "yum"
    kZypper,  // "zypper"
    kPip,     // "pip": pip, pip3 and pipx
    kNpm,     // "npm"
    kYarn,    // "yarn"
    kGem,     // "gem"
};

class PackageWords {
public:
    // `instructions` must outlive the result.
    explicit PackageWords(const std::vector<Instruction>& instructions);

    // For a RUN of the instructions the object was made from.
    bool may_hold(const Instruction& run, PackageWord word) const { return (of(run).exact & bit(word)) != 0; }
    bool may_hold_ignoring_case(const Instruction& run, PackageWord word) const {
        return (of(run).caseless & bit(word)) != 0;
    }

private:
    struct Found {
        std::uint16_t exact = 0;
        std::uint16_t caseless = 0;
    };

    static std::uint16_t bit(PackageWord word) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(word)); }
    const Found& of(const Instruction& run) const;

    const Instruction* first_;
    std::vector<Found> found_;  // by instruction index; nothing found for other keywords
};

// The package words of the file's RUN instructions (see above).
std::shared_ptr<const PackageWords> run_package_words(const std::vector<Instruction>& instructions);

}  // namespace kilnar
