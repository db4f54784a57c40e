#include "output/json_report.hpp"

#include <algorithm>

#include "output/fingerprint.hpp"
#include "output/json_text.hpp"

namespace kilnar {

nlohmann::ordered_json json_finding_rows(std::string_view file, std::span<const Finding> findings) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    const std::string display = display_path(std::filesystem::path(file));
    for (const Finding& finding : findings) {
        nlohmann::ordered_json row;
        row["rule"] = finding.rule;
        row["fingerprint"] = fingerprint_at_display_path(display, finding);
        row["severity"] = severity_label(finding.severity);
        row["line"] = finding.line;
        if (finding.column != 0) row["column"] = finding.column;
        if (finding.end_line != 0) row["end_line"] = finding.end_line;
        if (finding.end_column != 0) row["end_column"] = finding.end_column;
        row["message"] = finding.message;
        row["gribe"] = finding.gribe;
        rows.push_back(std::move(row));
    }
    return rows;
}

nlohmann::ordered_json json_file_report(const ReportView& report) {
    auto count = [&report](Severity severity) {
        return static_cast<std::uint64_t>(std::ranges::count(report.findings, severity, &Finding::severity));
    };
    nlohmann::ordered_json object;
    object["file"] = report.file;
    object["total"] = static_cast<std::uint64_t>(report.findings.size());
    object["errors"] = count(Severity::Error);
    object["warnings"] = count(Severity::Warning);
    object["infos"] = count(Severity::Info);
    object["findings"] = json_finding_rows(report.file, report.findings);
    return object;
}

std::string render_json_report(const ReportView& report) { return pretty_json_text(json_file_report(report)); }

std::string render_json_reports(std::span<const ReportView> reports) {
    if (reports.size() == 1) return render_json_report(reports.front());
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ReportView& report : reports) array.push_back(json_file_report(report));
    return pretty_json_text(array);
}

void print_json_report(const ReportView& report, std::FILE* out) { write_text(out, render_json_report(report)); }

void print_json_reports(std::span<const ReportView> reports, std::FILE* out) {
    write_text(out, render_json_reports(reports));
}

}  // namespace kilnar
