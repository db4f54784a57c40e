#pragma once
// The line-oriented reports, written file by file as targets finish: the
// terminal report, GitHub workflow annotations and the compact report.
//
// The format_* functions build the exact bytes with colour given explicitly;
// the print_* functions write them to `out` with the process-wide colour
// decision (see output/style.hpp).
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message_overrides.hpp"
#include "rules/finding.hpp"
#include "rules/run_modes.hpp"
#include "support/error.hpp"

namespace kilnar {

// One file's report in the terminal, GitHub or compact format. `file` is the
// report's file name exactly as reported. `overrides` apply to the terminal
// and compact formats only (pass an empty set when none were loaded).
// The JSON format gives the file's JSON report object; SARIF is written for
// a whole run only (output/sarif_report.hpp), so for it this returns an
// error and prints nothing.
Result<std::string> format_findings(std::string_view file, const std::vector<Finding>& findings,
                                    OutputFormat format, bool no_gribe, const MessageOverrideSet& overrides,
                                    bool color);
Status print_findings(std::string_view file, const std::vector<Finding>& findings, OutputFormat format,
                      bool no_gribe, const MessageOverrideSet& overrides, std::FILE* out = stdout);

// The terminal note for a file whose findings all lie in the baseline.
std::string format_no_new_findings(std::string_view file, bool color);
void print_no_new_findings(std::string_view file, std::FILE* out = stdout);

// The terminal run summary after the last target: `targets` counts every
// lint target (failed ones included), `findings` the findings printed.
std::string format_run_summary(std::size_t targets, std::size_t findings, bool color);
void print_run_summary(std::size_t targets, std::size_t findings, std::FILE* out = stdout);

}  // namespace kilnar
