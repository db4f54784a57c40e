#pragma once
// The JSON report: one object per file with its counts by severity and one
// row per finding (fingerprint, severity label, position, message, gribe),
// keys in the order written here. One file prints as a bare object, any
// other number of files as an array of objects in target order.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "output/report_view.hpp"
#include "rules/finding.hpp"

namespace kilnar {

// The rows of one file's findings: rule, fingerprint, severity, line, then
// column, end_line and end_column where they are set, message and gribe.
nlohmann::ordered_json json_finding_rows(std::string_view file, std::span<const Finding> findings);

// One file's object: file, total, errors, warnings, infos, findings.
nlohmann::ordered_json json_file_report(const ReportView& report);

// The document with its final line feed; invalid UTF-8 in a text is written
// as U+FFFD so that the document stays valid JSON.
std::string render_json_report(const ReportView& report);
std::string render_json_reports(std::span<const ReportView> reports);

void print_json_report(const ReportView& report, std::FILE* out = stdout);
void print_json_reports(std::span<const ReportView> reports, std::FILE* out = stdout);

}  // namespace kilnar
