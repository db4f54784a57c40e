#include "output/junit_report.hpp"

#include <fmt/format.h>

#include <string>
#include <unordered_map>

#include "output/fingerprint.hpp"
#include "output/xml_text.hpp"

namespace kilnar {

namespace {

// The test case of a file that was linted, passing when it has no finding.
constexpr std::string_view kLintCase = "lint";

void append_number(std::string& out, std::uint64_t value) {
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

// " name=\"value\"", the value escaped.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_xml_text(out, value);
    out += '"';
}

// " tests=... failures=... errors=...", as the suites and the root count.
void append_counts(std::string& out, std::uint64_t tests, std::uint64_t failures, std::uint64_t errors) {
    out += " tests=\"";
    append_number(out, tests);
    out += "\" failures=\"";
    append_number(out, failures);
    out += "\" errors=\"";
    append_number(out, errors);
    out += '"';
}

// The file goes on the suite: Jenkins' xUnit plugin validates reports
// against a schema that has no `file` on a test case.
void append_suite_start(std::string& out, std::string_view display, std::uint64_t tests, std::uint64_t failures,
                        std::uint64_t errors) {
    out += "  <testsuite";
    append_attribute(out, "name", display);
    append_counts(out, tests, failures, errors);
    out += " skipped=\"0\"";
    append_attribute(out, "file", display);
    out += ">\n";
}

// "    <testcase name=... classname=...", without the end of the tag.
void append_case_start(std::string& out, std::string_view name, std::string_view display) {
    out += "    <testcase";
    append_attribute(out, "name", name);
    append_attribute(out, "classname", display);
}

// "DF015 at line 3, column 1", "DF015 at line 3", "DF015 on the whole file".
void append_case_name(std::string& out, const Finding& finding) {
    out += finding.rule;
    if (finding.line == 0) {
        out += " on the whole file";
        return;
    }
    out += " at line ";
    append_number(out, finding.line);
    if (finding.column == 0) return;
    out += ", column ";
    append_number(out, finding.column);
}

// The finding as the compact report writes it, unescaped:
// "Dockerfile:3:1:ERROR [DF015] message".
void append_compact_line(std::string& out, std::string_view display, const Finding& finding) {
    out += display;
    if (finding.line != 0) {
        out += ':';
        append_number(out, finding.line);
        if (finding.column != 0) {
            out += ':';
            append_number(out, finding.column);
        }
    }
    out += ':';
    out += severity_label(finding.severity);
    out += " [";
    out += finding.rule;
    out += "] ";
    out += finding.message;
}

}  // namespace

ReportPart junit_report_part(const ReportView& report, TextStore& store) {
    const std::string display = display_path(std::filesystem::path(report.file));
    ReportPart part{.display = store.keep(display), .findings = report.findings.size()};
    part.text = keep_rendered(store, [&](std::string& out) {
        const std::uint64_t found = report.findings.size();
        append_suite_start(out, display, found == 0 ? 1 : found, found, 0);
        if (found == 0) {
            append_case_start(out, kLintCase, display);
            out += "/>\n";
        }
        // Built unescaped, then escaped whole: a name or line of several pieces.
        std::string piece;
        // Readers fold test cases of one name into one: a name given before
        // gets its occurrence number, " (2)" on the second.
        std::unordered_map<std::string, std::uint64_t> named;
        for (const Finding& finding : report.findings) {
            piece.clear();
            append_case_name(piece, finding);
            const std::uint64_t occurrence = ++named[piece];
            if (occurrence > 1) {
                piece += " (";
                append_number(piece, occurrence);
                piece += ')';
            }
            append_case_start(out, piece, display);
            out += ">\n      <failure";
            append_attribute(out, "message", finding.message);
            append_attribute(out, "type", finding.rule);
            out += '>';
            piece.clear();
            append_compact_line(piece, display, finding);
            append_xml_text(out, piece);
            out += "</failure>\n    </testcase>\n";
        }
        out += "  </testsuite>\n";
    });
    return part;
}

ReportPart junit_failure_part(const TargetFailure& failure, TextStore& store) {
    const std::string display = display_path(std::filesystem::path(failure.file));
    ReportPart part{.display = store.keep(display), .failed = true};
    part.text = keep_rendered(store, [&](std::string& out) {
        append_suite_start(out, display, 1, 0, 1);
        append_case_start(out, kLintCase, display);
        out += ">\n      <error";
        append_attribute(out, "message", failure.message);
        out += " type=\"lint-error\">";
        append_xml_text(out, failure.message);
        out += "</error>\n    </testcase>\n  </testsuite>\n";
    });
    return part;
}

void write_junit_report(std::span<const ReportPart> parts, DocumentSink& sink) {
    std::uint64_t tests = 0;
    std::uint64_t failures = 0;
    std::uint64_t errors = 0;
    for (const ReportPart& part : parts) {
        tests += part.failed || part.findings == 0 ? 1 : part.findings;
        failures += part.findings;
        errors += part.failed ? 1 : 0;
    }
    std::string head(kXmlDeclaration);
    head += "<testsuites name=\"kilnar\"";
    append_counts(head, tests, failures, errors);
    head += ">\n";
    sink.copy(head);
    for (const ReportPart& part : parts) sink.refer(part.text);
    sink.copy("</testsuites>\n");
}

}  // namespace kilnar
