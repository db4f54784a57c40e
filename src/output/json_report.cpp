/*
 * Builds the JSON report from a run's findings. json_file_report turns a ReportView into counts by
 * severity plus one row per finding, and write_file_report writes those records through
 * PrettyJson. A single report is written straight into a string. For a run, each file's object is
 * first rendered as top-level array elements into a TextStore. join_parts then either copies those
 * parts into one array or, when printing, hands them to GatheredOutput by reference. A run with
 * one part drops the array and re-indents its element as the whole document.
 */
#include "output/json_report.hpp"

#include <algorithm>

#include "output/fingerprint.hpp"
#include "output/json_text.hpp"

namespace kilnar {

namespace {

// "fix": how to repair the finding; offsets count bytes of the text after
// a byte order mark.
void write_fix(PrettyJson& json, const Fix& fix) {
    json.key("fix");
    json.begin_object();
    json.member("applicability", fix_applicability_name(fix.applicability));
    json.member("title", fix.title);
    json.key("edits");
    json.begin_array();
    for (const FixEdit& edit : fix.edits) {
        json.begin_object();
        json.member("line", edit.start_line);
        json.member("column", edit.start_column);
        json.member("end_line", edit.end_line);
        json.member("end_column", edit.end_column);
        json.member("start_offset", edit.start_offset);
        json.member("end_offset", edit.end_offset);
        json.member("replacement", edit.replacement);
        json.end_object();
    }
    json.end_array();
    json.end_object();
}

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
        // A zero column or end position means the finding has none, so the member is left out;
        // `line` is always written, even as 0.
        if (row.column != 0) json.member("column", row.column);
        if (row.end_line != 0) json.member("end_line", row.end_line);
        if (row.end_column != 0) json.member("end_column", row.end_column);
        json.member("message", row.message);
        json.member("gribe", row.gribe);
        // "fix" is written only when the row points at a Fix, so findings without one carry no
        // "fix" key.
        if (row.fix != nullptr) write_fix(json, *row.fix);
        json.end_object();
    }
    json.end_array();
    json.end_object();
}

// An element's object as the whole document: the line feed and indent in
// front of it dropped, every other line one level less indented. Every line
// feed of the text is layout (strings escape theirs) and every line after it
// is indented at least one level.
std::string top_level_object(std::string_view element) {
    constexpr std::size_t kLevel = 2;
    std::string text;
    text.reserve(element.size());
    // A depth-1 element opens with a line feed and one indent. For example, "\n  {\n    \"file\""
    // becomes "{\n  \"file\"" once those three bytes are skipped and each later line loses two
    // spaces.
    std::size_t pos = 1 + kLevel;
    while (pos < element.size()) {
        const std::size_t line_feed = element.find('\n', pos);
        if (line_feed == std::string_view::npos) {
            text.append(element, pos);
            break;
        }
        text.append(element, pos, line_feed + 1 - pos);
        // This drops exactly one indent level after every line feed, which depends on every line
        // of the element being indented at least that far.
        pos = line_feed + 1 + kLevel;
    }
    return text;
}

// The document of the parts, in `text`. With `output`, the document goes
// there as it is made, the parts from where they stand, and `text` keeps the
// rest for the caller to pass on.
void join_parts(std::span<const JsonReportPart> parts, std::string& text, GatheredOutput* output) {
    // Only exactly one part prints as a bare object. Zero parts take the array branch and give
    // "[]" from an array with no members.
    if (parts.size() == 1) {
        text = top_level_object(parts.front().text);
    } else {
        if (output == nullptr) {
            // The reserve counts 4 bytes for "[", the "\n" before "]", "]" and the final line
            // feed, plus each part's bytes and one comma.
            std::size_t size = 4;
            for (const JsonReportPart& part : parts) size += part.text.size() + 1;
            text.reserve(size);
        }
        // With an output, elements() copies the buffered layout out and refers to each part where
        // it stands, so `text` only ever holds brackets and commas.
        PrettyJson json = output != nullptr ? PrettyJson(text, *output) : PrettyJson(text);
        json.begin_array();
        for (const JsonReportPart& part : parts) json.elements(part.text);
        json.end_array();
    }
    // When printing, this line feed lands in the leftover buffer that the caller must still copy
    // out.
    text += '\n';
}

}  // namespace

std::vector<JsonFinding> json_finding_rows(const ReportView& report) {
    std::vector<JsonFinding> rows;
    rows.reserve(report.findings.size());
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        const Finding& finding = report.findings[i];
        rows.push_back({finding.rule, fingerprint_text(report.fingerprints[i]), severity_label(finding.severity),
                        finding.line, finding.column, finding.end_line, finding.end_column, finding.message,
                        finding.gribe, finding.fix.get()});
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
            json_finding_rows(report)};
}

std::string render_json_report(const ReportView& report) {
    std::string text;
    PrettyJson json(text);
    // The records built here borrow their texts from the report's findings, so they are written
    // before the report can go away.
    write_file_report(json, json_file_report(report));
    text += '\n';
    return text;
}

JsonReportPart json_report_part(const ReportView& report, TextStore& store) {
    const JsonFileReport rows = json_file_report(report);
    // Depth 1 lays the object out as an element of the top-level array, matching what join_parts
    // and top_level_object expect.
    return {keep_array_elements(store, 1, [&rows](PrettyJson& json) { write_file_report(json, rows); })};
}

std::string render_json_reports(std::span<const ReportView> reports) {
    TextStore store;
    std::vector<JsonReportPart> parts;
    parts.reserve(reports.size());
    for (const ReportView& report : reports) parts.push_back(json_report_part(report, store));
    return render_json_parts(parts);
}

std::string render_json_parts(std::span<const JsonReportPart> parts) {
    std::string text;
    join_parts(parts, text, nullptr);
    return text;
}

void print_json_report(const ReportView& report, std::FILE* out) { write_text(out, render_json_report(report)); }

void print_json_reports(std::span<const ReportView> reports, std::FILE* out) {
    write_text(out, render_json_reports(reports));
}

void print_json_parts(std::span<const JsonReportPart> parts, std::FILE* out) {
    GatheredOutput output(out);
    std::string text;
    // Parts are referred to, not copied, so the store holding their texts must outlive the flush
    // below.
    join_parts(parts, text, &output);
    // The tail, such as "\n]\n", is copied only after join_parts, and before the flush that writes
    // everything out in order.
    output.copy(text);
    output.flush();
}

}  // namespace kilnar
