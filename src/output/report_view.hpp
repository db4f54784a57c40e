#pragma once
// A report as the whole-run writers read it: a file name and its findings,
// both borrowed from a FileReport that outlives the view.
#include <span>
#include <string_view>
#include <vector>

#include "rules/file_report.hpp"
#include "rules/finding.hpp"

namespace kilnar {

struct ReportView {
    std::string_view file;
    std::span<const Finding> findings;
};

// The views of `reports`, in order.
inline std::vector<ReportView> report_views(const std::vector<FileReport>& reports) {
    std::vector<ReportView> views;
    views.reserve(reports.size());
    for (const FileReport& report : reports) views.push_back({report.file, report.findings});
    return views;
}

}  // namespace kilnar
