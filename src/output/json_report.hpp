#pragma once
// The JSON report: one object per file with its counts by severity and one
// row per finding (fingerprint, severity label, position, message, gribe),
// keys in the order of the records below. One file prints as a bare
// object, any other number of files as an array of objects in target order.
// A run renders each file's object as a part on the worker that linted it
// and joins the parts in target order once every target is done.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/report_view.hpp"
#include "records/finding.hpp"
#include "support/text_store.hpp"

namespace kilnar {

// One row; a position member that is 0 is left out (`line` never is).
// The texts are borrowed from the finding.
struct JsonFinding {
    std::string_view rule;
    std::string fingerprint;
    std::string_view severity;  // "INFO", "WARN" or "ERROR"
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    std::string_view message;
    std::string_view gribe;
    const Fix* fix = nullptr;
};

struct JsonFileReport {
    std::string_view file;  // as reported, not the display path
    std::uint64_t total = 0;
    std::uint64_t errors = 0;
    std::uint64_t warnings = 0;
    std::uint64_t infos = 0;
    std::vector<JsonFinding> findings;
};

// One row per finding; the report carries a fingerprint for each.
std::vector<JsonFinding> json_finding_rows(const ReportView& report);
JsonFileReport json_file_report(const ReportView& report);

// One file's report object rendered on its own, as an element of the run's
// array (PrettyJson::array_elements at depth 1), its text kept in the
// run's store.
struct JsonReportPart {
    std::string_view text;
};

JsonReportPart json_report_part(const ReportView& report, TextStore& store);

// The document with its final line feed.
std::string render_json_report(const ReportView& report);
std::string render_json_reports(std::span<const ReportView> reports);
// The same of the parts of every file, in order: the same bytes as
// render_json_reports of their reports.
std::string render_json_parts(std::span<const JsonReportPart> parts);

void print_json_report(const ReportView& report, std::FILE* out = stdout);
void print_json_reports(std::span<const ReportView> reports, std::FILE* out = stdout);
void print_json_parts(std::span<const JsonReportPart> parts, std::FILE* out = stdout);

}  // namespace kilnar
