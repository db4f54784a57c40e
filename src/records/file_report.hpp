#pragma once
// The result of linting one target: what every report format, the baseline
// writer and the fail check consume.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "records/finding.hpp"
#include "support/sha256.hpp"

namespace kilnar {

// One line of a linted text, without its line feed.
struct SourceLine {
    std::uint64_t number = 0;  // 1-based
    std::string text;

    friend bool operator==(const SourceLine&, const SourceLine&) = default;
};

struct FileReport {
    std::string file;               // the target's path as found, or "<stdin>"
    std::vector<Finding> findings;  // post-processed, in their final order
    // The findings' fingerprints (output/fingerprint.hpp), in the same order;
    // empty when the run asked for none. Kept as digests, a third of their
    // text, since a run may hold a million.
    std::vector<Sha256Digest> fingerprints;
    // The lines on which a finding starts or ends and that hold a non-ASCII
    // byte, by number: writers that count columns in other units than bytes
    // convert with them (every other line counts the same in any unit).
    std::vector<SourceLine> non_ascii_lines;
    // Codes of Hadolint pragmas that kilnar does not know, each once: the run
    // warns once per code.
    std::set<std::string> unknown_pragma_codes;

    friend bool operator==(const FileReport&, const FileReport&) = default;
};

}  // namespace kilnar
