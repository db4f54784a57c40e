#pragma once
// The line-oriented reports, written file by file as targets finish: the
// terminal report, GitHub workflow annotations and the compact report.
//
// The format_* functions build the exact bytes with colour given explicitly;
// the print_* functions write them to `out` with the process-wide colour
// decision (see output/style.hpp).
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message_overrides.hpp"
#include "output/report_view.hpp"
#include "records/finding.hpp"
#include "records/run_modes.hpp"
#include "support/error.hpp"

namespace kilnar {

// One file's findings measured against a loaded baseline: how many it does
// not hold ("new"), how many it holds (shown or left out by --only-new), and
// the worst severity among the new ones.
struct BaselineTally {
    std::size_t fresh = 0;
    std::size_t accepted = 0;
    std::optional<Severity> worst_new = std::nullopt;
};

// What the terminal report shows below a finding's message: its gribe
// unless no-gribe; with a message override, the override's text (alone with
// no-gribe or in replace mode, unquoted; after the gribe in append mode),
// then the override's help link.
struct FindingCommentary {
    std::vector<std::string> quoted;   // shown as quotes, in order
    std::optional<std::string> plain;  // shown as it stands; never with `quoted`
    std::optional<std::string> help;   // an http or https URL
};
FindingCommentary finding_commentary(const Finding& finding, std::string_view file, bool no_gribe,
                                     const MessageOverrideSet& overrides);

// One file's report in the terminal, GitHub or compact format. The report's
// file name is shown exactly as reported. `overrides` apply to the terminal
// and compact formats only (pass an empty set when none were loaded). With a
// loaded baseline, `tally` makes the terminal summary count new and accepted
// findings apart and its closing quip judge the new ones only.
// The JSON format gives the file's JSON report object (the report carries a
// fingerprint per finding); SARIF is written for a whole run only
// (output/sarif_report.hpp), so for it this returns an error and prints
// nothing.
Result<std::string> format_findings(const ReportView& report, OutputFormat format, bool no_gribe,
                                    const MessageOverrideSet& overrides, bool color,
                                    const BaselineTally* tally = nullptr);
Status print_findings(const ReportView& report, OutputFormat format, bool no_gribe, const MessageOverrideSet& overrides,
                      const BaselineTally* tally = nullptr, std::FILE* out = stdout);

// The terminal note of an --only-new run for the files without a new
// finding, given their number: one line for them all.
std::string format_no_new_findings(std::size_t files, bool color);
void print_no_new_findings(std::size_t files, std::FILE* out = stdout);

// The findings printed over a run, by severity.
struct SeverityCounts {
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t infos = 0;

    void add(Severity severity) {
        if (severity == Severity::Error) ++errors;
        else if (severity == Severity::Warning) ++warnings;
        else ++infos;
    }
    void add(const SeverityCounts& other) {
        errors += other.errors;
        warnings += other.warnings;
        infos += other.infos;
    }
};

// The terminal run summary after the last target: `targets` counts every
// lint target (failed ones included), `findings` the findings printed, and
// `severities`, when given, splits them by severity. With a loaded baseline
// it counts the run's new and accepted findings instead.
std::string format_run_summary(std::size_t targets, std::size_t findings, bool color,
                               const BaselineTally* tally = nullptr, const SeverityCounts* severities = nullptr);
void print_run_summary(std::size_t targets, std::size_t findings, const BaselineTally* tally = nullptr,
                       std::FILE* out = stdout, const SeverityCounts* severities = nullptr);

}  // namespace kilnar
