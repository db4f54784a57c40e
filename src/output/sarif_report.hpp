#pragma once
// The SARIF 2.1.0 log of a whole run: one run whose driver describes every
// rule that has findings, one result per finding with its fingerprint as
// partial fingerprint, and one artifact per file. Objects are written with
// their keys in ascending byte order (each writer below lists them so).
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/json_text.hpp"
#include "output/report_view.hpp"
#include "rules/finding.hpp"

namespace kilnar {

// "note", "warning" or "error".
std::string_view sarif_level(Severity severity);

// A display path as a URI reference: every byte other than an unreserved
// character (letters, digits, "-", ".", "_", "~") or "/" is written as "%"
// and two upper-case hexadecimal digits, so blanks, "%", "#" and non-ASCII
// names survive the trip through code-scanning services.
std::string sarif_uri(std::string_view display);

// Catalogue identifier to its category names, for every catalogue row.
std::map<std::string_view, std::vector<std::string_view>> rule_category_map();

// Writes the descriptor of one rule identifier: its catalogue title (the
// identifier itself outside the catalogue), its categories as tags, and as
// default level the highest severity it had in this run.
void sarif_rule_descriptor(PrettyJson& json, std::string_view id,
                           const std::map<std::string_view, std::string_view>& titles,
                           const std::map<std::string_view, Severity>& highest,
                           const std::map<std::string_view, std::vector<std::string_view>>& categories);

// Writes the artifacts array: one artifact per report, files without
// findings included.
void sarif_artifacts(PrettyJson& json, std::span<const ReportView> reports);

// The log text, without a final line feed.
std::string render_sarif(std::span<const ReportView> reports);
void print_sarif(std::span<const ReportView> reports, std::FILE* out = stdout);

}  // namespace kilnar
