#include "output/json_report.hpp"

#include <algorithm>

#include "output/fingerprint.hpp"
#include "output/json_text.hpp"

namespace kilnar {

namespace {

void write_file_report(PrettyJson& json, const JsonFileReport& report) {
    json.begin_object();
    json.member("file", report.file);
    json.member("total", report.total);
    json.member("errors", report.errors);
    json.member("warnings", report.warnings);
    json.member("infos", report.infos);
    json.key("findings");
    json.begin_array();
    for (const JsonFinding& row : report.findings) {
        json.begin_object();
        json.member("rule", row.rule);
        json.member("fingerprint", row.fingerprint);
        json.member("severity", row.severity);
        json.member("line", row.line);
        if (row.column != 0) json.member("column", row.column);
        if (row.end_line != 0) json.member("end_line", row.end_line);
        if (row.end_column != 0) json.member("end_column", row.end_column);
        json.member("message", row.message);
        json.member("gribe", row.gribe);
        json.end_object();
    }
    json.end_array();
    json.end_object();
}

}  // namespace

std::vector<JsonFinding> json_finding_rows(std::string_view file, std::span<const Finding> findings) {
    std::vector<JsonFinding> rows;
    rows.reserve(findings.size());
    const std::string display = display_path(std::filesystem::path(file));
    for (const Finding& finding : findings) {
        rows.push_back({finding.rule, fingerprint_at_display_path(display, finding), severity_label(finding.severity),
                        finding.line, finding.column, finding.end_line, finding.end_column, finding.message,
                        finding.gribe});
    }
    return rows;
}

JsonFileReport json_file_report(const ReportView& report) {
    auto count = [&report](Severity severity) {
        return static_cast<std::uint64_t>(std::ranges::count(report.findings, severity, &Finding::severity));
    };
    return {report.file,
            static_cast<std::uint64_t>(report.findings.size()),
            count(Severity::Error),
            count(Severity::Warning),
            count(Severity::Info),
            json_finding_rows(report.file, report.findings)};
}

std::string render_json_report(const ReportView& report) {
    std::string text;
    PrettyJson json(text);
    write_file_report(json, json_file_report(report));
    text += '\n';
    return text;
}

std::string render_json_reports(std::span<const ReportView> reports) {
    if (reports.size() == 1) return render_json_report(reports.front());
    std::string text;
    PrettyJson json(text);
    json.begin_array();
    // One file's rows at a time, so only the text grows with the run.
    for (const ReportView& report : reports) write_file_report(json, json_file_report(report));
    json.end_array();
    text += '\n';
    return text;
}

void print_json_report(const ReportView& report, std::FILE* out) { write_text(out, render_json_report(report)); }

void print_json_reports(std::span<const ReportView> reports, std::FILE* out) {
    write_text(out, render_json_reports(reports));
}

}  // namespace kilnar
