#pragma once
// The GitLab Code Quality report: the part of the Code Climate issue format
// that GitLab's merge-request widget reads. A JSON array with one issue per
// finding of the run, "[]" for none:
//     {
//       "type": "issue",
//       "check_name": rule identifier,
//       "description": message,
//       "categories": the rule's categories (none for ShellCheck codes),
//       "severity": "info", "minor" or "major" for info, warning and error,
//       "fingerprint": the finding's fingerprint,
//       "location": {"path": display path, "lines": {"begin": line, "end": end line}}
//     }
// A finding about the whole file stands on line 1, as GitLab needs a line.
// GitLab keeps one issue per fingerprint: a Dockerfile linted once per
// build context gives its equal findings once.
#include <span>
#include <string_view>

#include "output/report_part.hpp"
#include "records/finding.hpp"

namespace kilnar {

class DocumentSink;

std::string_view gitlab_severity(Severity severity);

ReportPart gitlab_report_part(const ReportView& report, TextStore& store);
void write_gitlab_report(std::span<const ReportPart> parts, DocumentSink& sink);

}  // namespace kilnar
