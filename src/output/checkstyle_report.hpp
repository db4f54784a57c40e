#pragma once
// The Checkstyle XML report, as Jenkins (recordIssues with checkStyle) and
// other code-quality dashboards read it:
//     <checkstyle version="4.3">
//       <file name="display path">
//         <error line="3" column="1" severity="warning" message="..." source="kilnar.DF015"/>
//       </file>
//     </checkstyle>
// One <file> per lint target, files without findings included. Severities
// are "info", "warning" and "error"; columns count UTF-16 code units, as the
// Java tools that read the format do, and are left out when not known; a
// finding about the whole file stands on line 1. A target that could not be
// linted is its file with one error from the source "kilnar" that says why.
#include <span>

#include "output/report_part.hpp"
#include "records/finding.hpp"

namespace kilnar {

std::string_view checkstyle_severity(Severity severity);

ReportPart checkstyle_report_part(const ReportView& report, TextStore& store);
ReportPart checkstyle_failure_part(const TargetFailure& failure, TextStore& store);
void write_checkstyle_report(std::span<const ReportPart> parts, DocumentSink& sink);

}  // namespace kilnar
