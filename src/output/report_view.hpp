#pragma once
// A report as the whole-run writers read it: a file name, its findings,
// their fingerprints and the non-ASCII lines they touch, all borrowed from a
// FileReport that outlives the view; and a target that could not be linted.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/file_report.hpp"
#include "records/finding.hpp"

namespace kilnar {

struct ReportView {
    std::string_view file;
    std::span<const Finding> findings;
    std::span<const Sha256Digest> fingerprints = {};  // one per finding
    std::span<const SourceLine> non_ascii_lines = {};
    // Whether the run applies unsafe fixes: the terminal report counts them
    // as fixable then, else as fixes to be turned on.
    bool unsafe_fixes = false;
};

// The text of line `number` among a report's non-ASCII lines; empty when it
// is not among them (an all-ASCII line, or one no finding touches), which
// writers read as a line whose columns count the same in any unit.
inline std::string_view source_line_text(std::span<const SourceLine> lines, std::uint64_t number) {
    const auto it = std::lower_bound(lines.begin(), lines.end(), number,
                                     [](const SourceLine& line, std::uint64_t wanted) { return line.number < wanted; });
    if (it == lines.end() || it->number != number) return {};
    return it->text;
}

// A target that failed to lint: its file name as a report would carry it,
// and the error.
struct TargetFailure {
    std::string file;
    std::string message;
};

// The views of `reports`, in order.
inline std::vector<ReportView> report_views(const std::vector<FileReport>& reports) {
    std::vector<ReportView> views;
    views.reserve(reports.size());
    for (const FileReport& report : reports) {
        views.push_back({report.file, report.findings, report.fingerprints, report.non_ascii_lines});
    }
    return views;
}

}  // namespace kilnar
