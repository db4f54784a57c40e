#pragma once
// A report as the whole-run writers read it: a file name, its findings,
// their fingerprints and the non-ASCII lines they touch, all borrowed from a
// FileReport that outlives the view; and a target that could not be linted.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/file_report.hpp"
#include "rules/finding.hpp"

namespace kilnar {

struct ReportView {
    std::string_view file;
    std::span<const Finding> findings;
    std::span<const Sha256Digest> fingerprints = {};  // one per finding
    std::span<const SourceLine> non_ascii_lines = {};
};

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
