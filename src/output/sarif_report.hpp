#pragma once
// The SARIF 2.1.0 log of a whole run, fit for code-scanning services: one run
// whose driver describes every rule that has findings (with its help page),
// one result per finding with its fingerprint as partial fingerprint and its
// columns in UTF-16 code units, one artifact per distinct file, and one
// invocation that records the targets that could not be linted. Objects are
// written with their keys in ascending byte order (each writer below lists
// them so). A run renders each report's part on the worker that linted it,
// its results as compact records, and writes the log from the parts in
// target order once every target is done, laying the records out as it goes.
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/json_text.hpp"
#include "output/report_view.hpp"
#include "records/finding.hpp"
#include "support/text_store.hpp"

namespace kilnar {

struct Rule;

// "note", "warning" or "error".
std::string_view sarif_level(Severity severity);

// A display path as a URI reference: every byte other than an unreserved
// character (letters, digits, "-", ".", "_", "~") or "/" is written as "%"
// and two upper-case hexadecimal digits, so blanks, "%", "#" and non-ASCII
// names survive the trip through code-scanning services.
std::string sarif_uri(std::string_view display);

// Writes the artifact location of a display path: a relative path as a URI
// reference against "%SRCROOT%", an absolute one as a "file://" URI of its
// own (a base identifier may only go with a relative reference).
void sarif_artifact_location(PrettyJson& json, std::string_view display);

// A rule's readable name, distinct from its identifier: the words of a
// catalogue rule's title in PascalCase ("Use specific base image tags
// instead of 'latest'" is "UseSpecificBaseImageTagsInsteadOfLatest"),
// "ShellCheck" and the number of a ShellCheck code ("ShellCheck2086"), and
// "ShellCheckFailed" for the code of a script ShellCheck could not analyse.
std::string sarif_rule_name(std::string_view id, const Rule* row);

// Catalogue identifier to its category names, for every catalogue row.
std::map<std::string_view, std::vector<std::string_view>> rule_category_map();

// Writes the descriptor of one rule identifier: for a catalogue rule (`row`)
// its title, the first paragraph of its help page as full description and
// the whole page as help, its categories as tags and, for a security rule, a
// security severity from its default severity; for a ShellCheck code a
// pointer to the code's page. The default level is the highest severity the
// identifier had in this run.
void sarif_rule_descriptor(PrettyJson& json, std::string_view id, const Rule* row, Severity highest,
                           const std::map<std::string_view, std::vector<std::string_view>>& categories);

// A rule identifier found in one report, with the highest severity it had
// there.
struct SarifRuleSeen {
    std::string id;
    Severity highest = Severity::Info;
};

// One report's part of the log, rendered on its own: the display path of its
// artifact and the artifact as an element of the log's artifacts array, the
// location its results share and its results (all kept in the run's store),
// and the rules it found, in first-seen order. The results are kept in a
// compact form that the log expands as it writes them, with each result's
// rule index: a position in the log's rules array, known only once every
// part is in.
struct SarifReportPart {
    std::string display;
    std::string_view artifact;
    std::string_view location;
    std::string_view results;
    std::size_t result_count = 0;
    std::vector<SarifRuleSeen> rules;
};

SarifReportPart sarif_report_part(const ReportView& report, TextStore& store);

// Writes the artifacts array: the artifact of each part whose display path
// no part before it had, files without findings included.
void sarif_artifacts(PrettyJson& json, std::span<const SarifReportPart> parts);

// Writes the invocations array: one invocation, successful when no target
// failed, with one error notification per failed target.
void sarif_invocations(PrettyJson& json, std::span<const TargetFailure> failures);

// The log text, without a final line feed; from the parts of every report,
// in order, the same bytes as from the reports.
std::string render_sarif(std::span<const ReportView> reports, std::span<const TargetFailure> failures = {});
std::string render_sarif_parts(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures = {});
void print_sarif(std::span<const ReportView> reports, std::span<const TargetFailure> failures = {},
                 std::FILE* out = stdout);
void print_sarif_parts(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures = {},
                       std::FILE* out = stdout);

}  // namespace kilnar
