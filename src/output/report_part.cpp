#include "output/report_part.hpp"

#include "output/checkstyle_report.hpp"
#include "output/gitlab_report.hpp"
#include "output/junit_report.hpp"
#include "support/error.hpp"

namespace kilnar {

namespace {

// Joins the parts into `sink`.
void write_parts(OutputFormat format, std::span<const ReportPart> parts, DocumentSink& sink) {
    switch (format) {
        case OutputFormat::Gitlab: write_gitlab_report(parts, sink); return;
        case OutputFormat::Junit: write_junit_report(parts, sink); return;
        case OutputFormat::Checkstyle: write_checkstyle_report(parts, sink); return;
        default: break;
    }
    // Reaching here means a caller passed a format for which is_part_format is false.
    throw InternalError("the format has no report parts");
}

}  // namespace

bool is_part_format(OutputFormat format) {
    return format == OutputFormat::Gitlab || format == OutputFormat::Junit || format == OutputFormat::Checkstyle;
}

ReportPart report_part(OutputFormat format, const ReportView& report, TextStore& store) {
    switch (format) {
        case OutputFormat::Gitlab: return gitlab_report_part(report, store);
        case OutputFormat::Junit: return junit_report_part(report, store);
        case OutputFormat::Checkstyle: return checkstyle_report_part(report, store);
        default: break;
    }
    throw InternalError("the format has no report parts");
}

ReportPart failure_part(OutputFormat format, const TargetFailure& failure, TextStore& store) {
    switch (format) {
        // Code Quality has no place for a tool's errors: the run's standard
        // error and exit status tell them.
        case OutputFormat::Gitlab: return {};
        case OutputFormat::Junit: return junit_failure_part(failure, store);
        case OutputFormat::Checkstyle: return checkstyle_failure_part(failure, store);
        default: break;
    }
    throw InternalError("the format has no report parts");
}

std::string render_report_parts(OutputFormat format, std::span<const ReportPart> parts) {
    std::string text;
    DocumentSink sink(text);
    write_parts(format, parts, sink);
    return text;
}

void print_report_parts(OutputFormat format, std::span<const ReportPart> parts, std::FILE* out) {
    // Parts are referred to in the store rather than copied, so the store must outlive this call.
    // Nothing reaches the stream until flush.
    GatheredOutput output(out);
    DocumentSink sink(output);
    write_parts(format, parts, sink);
    output.flush();
}

}  // namespace kilnar
