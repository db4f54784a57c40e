#pragma once
// ShellCheck's JSON diagnostics, and their mapping to findings on the
// Dockerfile lines and columns where the shell code stands.
//
// Columns: ShellCheck's `--format=json` advances a tab to the next multiple
// of 8 and counts a multi-byte character as one column; `--format=json1`
// counts characters, a tab as one. Readers convert both to 1-based byte
// columns of the script line before anything else looks at them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/finding.hpp"
#include "shellcheck/run_script.hpp"
#include "support/error.hpp"

namespace kilnar {

// One diagnostic: lines of the text ShellCheck read (prelude included),
// columns as ShellCheck wrote them until converted.
struct Diagnostic {
    std::uint64_t line = 0;
    std::uint64_t end_line = 0;
    std::uint64_t column = 0;
    std::uint64_t end_column = 0;
    std::string level;
    std::uint64_t code = 0;
    std::string message;

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

enum class ColumnConvention { Json, Json1 };

// `--format=json` output: one array of diagnostic objects, each with the
// seven keys exactly once (other keys ignored), non-negative integers.
Result<std::vector<Diagnostic>> parse_shellcheck_json(std::string_view output);

// The diagnostics as a `--format=json` array, which parse_shellcheck_json
// reads back unchanged.
std::string shellcheck_json_text(const std::vector<Diagnostic>& diagnostics);

// `--format=json1` output: {"comments": [...]}, each comment also carrying
// its "file"; the diagnostics of each of `files`, in ShellCheck's order. A
// comment naming another file makes the output invalid.
Result<std::vector<std::vector<Diagnostic>>> parse_shellcheck_json1(std::string_view output,
                                                                    const std::vector<std::string>& files);

// Rewrites the columns of `diagnostics` as byte columns of the lines of
// `script` (the text ShellCheck read). A column past a line's end counts
// one byte per column beyond it.
void convert_columns(std::vector<Diagnostic>& diagnostics, std::string_view script, ColumnConvention convention);

inline constexpr std::string_view kShellcheckGribe =
    "ShellCheck found a shell-script problem inside this RUN instruction.";

// "SC" and the code with at least four digits.
std::string shellcheck_code(std::uint64_t code);

// The finding of a diagnostic with byte columns, nothing on a prelude line.
std::optional<Finding> diagnostic_to_finding(const Diagnostic& diagnostic, const RunScript& script);

// Reads `diagnostics` from `next`: the next finding, skipping diagnostics
// that give none (prelude lines, SC2283 in a script with `chmod =NNN`);
// nothing when they are used up.
std::optional<Finding> next_shellcheck_finding(const std::vector<Diagnostic>& diagnostics, std::size_t& next,
                                               const RunScript& script);

// Removes SC3010, SC3020 and SC3060 when the stage's sh is ash, which has them.
void drop_bash_only_shellcheck_findings(std::vector<Finding>& findings, bool ash_dialect);

// The findings of one analysed RUN, in ShellCheck's order.
std::vector<Finding> shellcheck_findings(const std::vector<Diagnostic>& diagnostics, const AnalysedRun& run);

}  // namespace kilnar
