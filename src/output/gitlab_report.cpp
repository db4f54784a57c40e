#include "output/gitlab_report.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "output/fingerprint.hpp"
#include "output/json_text.hpp"
#include "rules/selection.hpp"

namespace kilnar {

namespace {

// Issues are elements of the top-level array.
constexpr std::size_t kIssueDepth = 1;

// Where an issue begins in a part and where its fingerprint stands: strings
// escape their line feeds, so these texts occur only as the layout.
constexpr std::string_view kIssueStart = "\n  {\n";
constexpr std::string_view kFingerprintKey = "\n    \"fingerprint\": \"";
constexpr std::size_t kFingerprintSize = 71;  // "sha256:" and 64 digits

void write_issue(PrettyJson& json, const Finding& finding, std::span<const std::string_view> categories,
                 std::string_view fingerprint, std::string_view display) {
    json.begin_object();
    json.member("type", "issue");
    json.member("check_name", finding.rule);
    json.member("description", finding.message);
    json.key("categories");
    json.begin_array();
    for (const std::string_view category : categories) json.string(category);
    json.end_array();
    json.member("severity", gitlab_severity(finding.severity));
    json.member("fingerprint", fingerprint);
    json.key("location");
    json.begin_object();
    json.member("path", display);
    json.key("lines");
    json.begin_object();
    const std::uint64_t begin = finding.line != 0 ? finding.line : 1;
    json.member("begin", begin);
    json.member("end", std::max(begin, finding.end_line));
    json.end_object();
    json.end_object();
    json.end_object();
}

// The issues of a part, each with the comma before it when it has one.
std::vector<std::string_view> issues_of(std::string_view text) {
    std::vector<std::string_view> issues;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = text.find(kIssueStart, start + kIssueStart.size());
        // The comma that separates two issues belongs to the second.
        if (next != std::string_view::npos && next > start && text[next - 1] == ',') --next;
        if (next == std::string_view::npos) next = text.size();
        issues.push_back(text.substr(start, next - start));
        start = next;
    }
    return issues;
}

std::string_view fingerprint_of(std::string_view issue) {
    const std::size_t key = issue.find(kFingerprintKey);
    if (key == std::string_view::npos) return {};
    return issue.substr(key + kFingerprintKey.size(), kFingerprintSize);
}

// The issues of a part whose file an earlier part had too, without those
// whose fingerprint was given already; `given` gains the others.
std::string new_issues(std::string_view text, std::unordered_set<std::string_view>& given) {
    std::string kept;
    for (std::string_view issue : issues_of(text)) {
        if (!given.insert(fingerprint_of(issue)).second) continue;
        if (issue.starts_with(',')) issue.remove_prefix(1);
        if (!kept.empty()) kept += ',';
        kept += issue;
    }
    return kept;
}

}  // namespace

std::string_view gitlab_severity(Severity severity) {
    switch (severity) {
        case Severity::Error: return "major";
        case Severity::Warning: return "minor";
        case Severity::Info: break;
    }
    return "info";
}

ReportPart gitlab_report_part(const ReportView& report, TextStore& store) {
    const std::string display = display_path(std::filesystem::path(report.file));
    ReportPart part{.display = store.keep(display), .findings = report.findings.size()};
    // A report finds few distinct rules: each one's categories are looked
    // up once.
    std::vector<std::pair<std::string_view, std::span<const std::string_view>>> categories;
    part.text = keep_array_elements(store, kIssueDepth, [&](PrettyJson& json) {
        for (std::size_t i = 0; i < report.findings.size(); ++i) {
            const Finding& finding = report.findings[i];
            const std::string_view rule = finding.rule;
            auto known = std::ranges::find(categories, rule, &decltype(categories)::value_type::first);
            if (known == categories.end()) {
                categories.emplace_back(rule, rule_categories(rule));
                known = std::prev(categories.end());
            }
            write_issue(json, finding, known->second, fingerprint_text(report.fingerprints[i]), display);
        }
    });
    return part;
}

void write_gitlab_report(std::span<const ReportPart> parts, DocumentSink& sink) {
    // The files of the parts so far, and for a file that came twice the
    // fingerprints given for it.
    std::unordered_set<std::string_view> files;
    std::unordered_map<std::string_view, std::unordered_set<std::string_view>> given;
    bool any = false;
    sink.copy("[");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ReportPart& part = parts[i];
        std::string_view text = part.text;
        if (text.empty()) continue;
        std::string kept;
        if (!files.insert(part.display).second) {
            auto [fingerprints, first_time] = given.try_emplace(part.display);
            if (first_time) {
                for (std::size_t earlier = 0; earlier < i; ++earlier) {
                    if (parts[earlier].display != part.display) continue;
                    for (const std::string_view issue : issues_of(parts[earlier].text)) {
                        fingerprints->second.insert(fingerprint_of(issue));
                    }
                }
            }
            kept = new_issues(text, fingerprints->second);
            text = kept;
        }
        if (text.empty()) continue;
        if (any) sink.copy(",");
        if (kept.empty()) sink.refer(text);
        else sink.copy(text);
        any = true;
    }
    sink.copy(any ? "\n]\n" : "]\n");
}

}  // namespace kilnar
