#pragma once
// The JUnit XML report, as Jenkins, GitLab test reports and Azure Pipelines
// read it: a <testsuites> element with the run's counts, one <testsuite> per
// lint target named by its display path, and in it one <testcase> per
// finding with a <failure> (type: the rule; message: the message; text: the
// finding as the compact report writes it, with severity and location). A
// file without findings is one passing test case named "lint"; a target
// that could not be linted is that case with an <error>. Each suite counts
// its test cases, failures and errors; the root adds them up.
#include <span>

#include "output/report_part.hpp"

namespace kilnar {

ReportPart junit_report_part(const ReportView& report, TextStore& store);
ReportPart junit_failure_part(const TargetFailure& failure, TextStore& store);
void write_junit_report(std::span<const ReportPart> parts, DocumentSink& sink);

}  // namespace kilnar
