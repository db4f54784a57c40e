#pragma once
// The baseline file: the fingerprints of accepted findings.
//
//     {
//       "schema_version": 3,
//       "fingerprints": [
//         "sha256:…",
//         "sha256:…"
//       ]
//     }
//
// The writer sorts the fingerprints byte-wise and lists each once, so the
// same findings always give the same bytes. The reader also takes the keys
// in either order, ignores other keys, and accepts the array form
// [2, [...]]; the strings are not checked, so one that is no fingerprint
// simply never matches.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "output/report_view.hpp"
#include "support/error.hpp"

namespace kilnar {

using BaselineSet = std::set<std::string, std::less<>>;

// The set of the file at `path`. Errors: "Failed to read baseline '{}'"
// (cause: the read error), "Baseline '{}' is not valid JSON" (cause: the
// problem with its line and column), "Baseline '{}' uses unsupported schema
// version {}"; for version 2, whose fingerprints no longer match, "Baseline
// '{}' uses schema version 2, whose fingerprints this kilnar no longer
// computes; rewrite it with --write-baseline". Read as a project file
// (support/project_files.hpp): a FIFO or device is refused, never waited for.
Result<BaselineSet> load_baseline(const std::filesystem::path& path);

struct BaselineDocument {
    std::uint32_t schema_version = 0;
    BaselineSet fingerprints;
};

// A baseline text read without its version check; the error names the
// problem with its line and column ("missing field `fingerprints` at line 4
// column 1").
Result<BaselineDocument> parse_baseline_document(std::string_view text);

// Adds the fingerprints of `report`'s findings to `fingerprints`.
void add_fingerprints(const ReportView& report, BaselineSet& fingerprints);

// The file's text for these fingerprints, with its final line feed.
std::string render_baseline(const BaselineSet& fingerprints);

// Whether an existing file may be replaced by a baseline: it holds nothing
// but white space, or reads as a baseline of any schema version (a JSON
// object with both `schema_version` and `fingerprints` counts, whatever
// their values). Anything else, a Dockerfile named by a slip, is data.
bool may_replace_with_baseline(std::string_view text);

// Writes the fingerprints of every finding of `reports` through
// write_regular_file (support/files.hpp): a new path or an existing baseline
// is replaced whole, and a symbolic link, FIFO or device at the path is
// refused, never written through. A regular file that is no baseline is
// refused and left as it was. Error: "Failed to write baseline '{}'" with
// the operating system's error, or the refusal, as cause.
Status write_baseline(const std::filesystem::path& path, std::span<const ReportView> reports);
Status write_baseline_fingerprints(const std::filesystem::path& path, const BaselineSet& fingerprints);

}  // namespace kilnar
