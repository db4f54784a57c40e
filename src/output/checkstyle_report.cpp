#include "output/checkstyle_report.hpp"

#include <fmt/format.h>

#include <string>

#include "output/fingerprint.hpp"
#include "output/xml_text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

void append_number(std::string& out, std::uint64_t value) {
    // format_int writes the decimal digits into its own buffer, and they are appended from there.
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

void append_file_start(std::string& out, std::string_view display) {
    out += "  <file name=\"";
    append_xml_text(out, display);
    out += "\">\n";
}

// `column` 0 leaves the column out.
void append_error(std::string& out, std::uint64_t line, std::uint64_t column, std::string_view severity,
                  std::string_view message, std::string_view rule) {
    out += "    <error line=\"";
    append_number(out, line);
    if (column != 0) {
        out += "\" column=\"";
        append_number(out, column);
    }
    out += "\" severity=\"";
    out += severity;
    out += "\" message=\"";
    append_xml_text(out, message);
    out += "\" source=\"kilnar";
    // An empty rule leaves the source as plain "kilnar", which is what failure parts use.
    if (!rule.empty()) {
        out += '.';
        append_xml_text(out, rule);
    }
    out += "\"/>\n";
}

constexpr std::string_view kFileEnd = "  </file>\n";

}  // namespace

std::string_view checkstyle_severity(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: break;
    }
    return "info";
}

ReportPart checkstyle_report_part(const ReportView& report, TextStore& store) {
    const std::string display = display_path(std::filesystem::path(report.file));
    ReportPart part{.display = store.keep(display), .findings = report.findings.size()};
    part.text = keep_rendered(store, [&](std::string& out) {
        append_file_start(out, display);
        for (const Finding& finding : report.findings) {
            const std::uint64_t line = finding.line != 0 ? finding.line : 1;
            const std::uint64_t column =
                finding.line != 0 ? utf16_column(source_line_text(report.non_ascii_lines, finding.line), finding.column)
                                  : 0;
            append_error(out, line, column, checkstyle_severity(finding.severity), finding.message, finding.rule);
        }
        out += kFileEnd;
    });
    return part;
}

ReportPart checkstyle_failure_part(const TargetFailure& failure, TextStore& store) {
    const std::string display = display_path(std::filesystem::path(failure.file));
    // A failed part reports zero findings and carries failed = true instead.
    ReportPart part{.display = store.keep(display), .failed = true};
    part.text = keep_rendered(store, [&](std::string& out) {
        append_file_start(out, display);
        append_error(out, 1, 0, "error", failure.message, {});
        out += kFileEnd;
    });
    return part;
}

void write_checkstyle_report(std::span<const ReportPart> parts, DocumentSink& sink) {
    // The header is built as one string for a single copy. Each part's text is passed by refer and
    // stays in its TextStore.
    std::string head(kXmlDeclaration);
    head += "<checkstyle version=\"4.3\">\n";
    sink.copy(head);
    for (const ReportPart& part : parts) sink.refer(part.text);
    sink.copy("</checkstyle>\n");
}

}  // namespace kilnar
