#pragma once
// Which package-manager words each RUN instruction holds, found in one pass
// over its text and kept for the file while a LintScope is open, so that a
// package check passes over the RUNs that cannot concern it instead of
// searching each text again for its own word.
//
// Two answers per word and RUN:
//   - `holds`: the RUN's `arguments` contain the word byte for byte;
//   - `may_hold_ignoring_case`: the RUN's `arguments` or its script
//     (`arguments_without_flags` and every here-document body, as
//     run_script_text joins them) may contain the word in any ASCII case; a
//     text holding the KELVIN SIGN also may for a word with a "k", as a
//     caseless pattern lets it match "k". False only when the word is
//     certainly absent from both.
// Both are plain substring tests: "apt" is held by "apt-get" and "chapter".
//
// Typical use in a check:
//     const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
//     for (const Instruction& run : instructions) {
//         if (run.keyword != "RUN" || !words->holds(run, PackageWord::kYum)) continue;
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
    bool holds(const Instruction& run, PackageWord word) const { return (of(run).exact & bit(word)) != 0; }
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
