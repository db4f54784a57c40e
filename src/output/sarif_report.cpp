#include "output/sarif_report.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "output/fingerprint.hpp"
#include "output/json_text.hpp"
#include "rules/catalogue.hpp"
#include "rules/rule_help.hpp"
#include "rules/selection.hpp"
#include "support/sha256.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kSchemaUri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view kHomePage = "https://github.com/kilnar-lint/kilnar";
constexpr std::string_view kSourceRoot = "%SRCROOT%";
constexpr std::string_view kShellcheckWiki = "https://www.shellcheck.net/wiki/";
// kilnar's own code for a RUN script that ShellCheck could not analyse; the
// wiki has no page for it.
constexpr std::string_view kShellcheckFailureCode = "SC0000";
constexpr std::string_view kShellcheckFailureHelp =
    "SC0000 is kilnar's own code, not a ShellCheck check: ShellCheck could not analyse the shell script of a RUN "
    "instruction (the program is missing with --shellcheck required, failed, or wrote output kilnar could not "
    "read). The message says why. Install ShellCheck or repair it, or run with --shellcheck off.";

bool is_security_rule(const Rule& row) {
    return std::find(row.categories.begin(), row.categories.end(), "security") != row.categories.end();
}

// How code scanning ranks a security rule's alerts, from its default
// severity: "high" from 7.0, "medium" from 4.0, "low" below.
std::string_view security_severity(Severity severity) {
    switch (severity) {
        case Severity::Error: return "8.0";
        case Severity::Warning: return "5.0";
        case Severity::Info: break;
    }
    return "2.0";
}

// The line of a report that a finding's column counts in; empty (all ASCII,
// or not kept) counts bytes as code units.
std::string_view line_text(std::span<const SourceLine> lines, std::uint64_t number) {
    const auto it = std::lower_bound(lines.begin(), lines.end(), number,
                                     [](const SourceLine& line, std::uint64_t wanted) { return line.number < wanted; });
    if (it == lines.end() || it->number != number) return {};
    return it->text;
}

// Artifacts stand in the log's object, its runs array, the run's object and
// its artifacts array.
constexpr std::size_t kArtifactDepth = 4;

// The artifact location of every result of one report, worked out once.
struct ArtifactUri {
    std::string uri;
    bool absolute = false;
};

ArtifactUri artifact_uri(std::string_view display) {
    if (display.starts_with('/')) return {"file://" + sarif_uri(display), true};
    return {sarif_uri(display), false};
}

void write_artifact_location(PrettyJson& json, const ArtifactUri& artifact) {
    json.begin_object();
    json.member("uri", artifact.uri);
    if (!artifact.absolute) json.member("uriBaseId", kSourceRoot);
    json.end_object();
}

// The results of one report, written straight as text in PrettyJson's
// layout for elements of the results array: a run has tens of thousands of
// results, all of one shape, and going through PrettyJson member by member
// would cost more than the bytes do. The text that every result of the
// report shares, around its artifact location, is made once.
class ResultsText {
public:
    ResultsText(std::string& out, const ArtifactUri& artifact, std::span<const SourceLine> lines)
        : out_(out), lines_(lines) {
        location_ =
            "\",\n          \"locations\": [\n            {\n              \"physicalLocation\": {\n"
            "                \"artifactLocation\": {\n                  \"uri\": ";
        append_json_string(location_, artifact.uri);
        if (!artifact.absolute) {
            location_ += ",\n                  \"uriBaseId\": ";
            append_json_string(location_, kSourceRoot);
        }
        location_ += "\n                },\n                \"region\": {";
    }

    // Appends one result; its rule index is left as the hole `rule`.
    JsonHole add(const Finding& finding, const Sha256Digest& fingerprint, std::uint32_t rule) {
        out_ += out_.empty() ? "\n        {\n          \"level\": \"" : ",\n        {\n          \"level\": \"";
        out_ += sarif_level(finding.severity);
        out_ += location_;
        region(finding);
        out_ +=
            "\n                }\n              }\n            }\n          ],\n          \"message\": {\n"
            "            \"text\": ";
        append_json_string(out_, finding.message);
        out_ += "\n          },\n          \"partialFingerprints\": {\n            \"kilnar/v3\": \"sha256:";
        append_sha256_hex(out_, fingerprint);
        out_ += "\"\n          },\n          \"ruleId\": ";
        append_json_string(out_, finding.rule);
        out_ += ",\n          \"ruleIndex\": ";
        const JsonHole hole{out_.size(), rule};
        out_ += "\n        }";
        return hole;
    }

private:
    void member(std::string_view name, std::uint64_t value) {
        out_ += first_member_ ? "\n                  \"" : ",\n                  \"";
        first_member_ = false;
        out_ += name;
        out_ += "\": ";
        const fmt::format_int number(value);
        out_.append(number.data(), number.size());
    }

    // A whole-file finding has no line: code scanning needs one, so SARIF
    // places it on the first line.
    void region(const Finding& finding) {
        first_member_ = true;
        if (finding.line == 0) {
            member("startLine", 1);
            return;
        }
        const std::uint64_t end_line = finding.end_line != 0 ? finding.end_line : finding.line;
        if (finding.end_column != 0) member("endColumn", utf16_column(line_text(lines_, end_line), finding.end_column));
        if (finding.end_line != 0) member("endLine", finding.end_line);
        if (finding.column != 0) member("startColumn", utf16_column(line_text(lines_, finding.line), finding.column));
        member("startLine", finding.line);
    }

    std::string& out_;
    std::span<const SourceLine> lines_;
    std::string location_;
    bool first_member_ = true;
};

void text_member(PrettyJson& json, std::string_view name, std::string_view text) {
    json.key(name);
    json.begin_object();
    json.member("text", text);
    json.end_object();
}

void help_member(PrettyJson& json, std::string_view markdown, std::string_view text) {
    json.key("help");
    json.begin_object();
    json.member("markdown", markdown);
    json.member("text", text);
    json.end_object();
}

}  // namespace

std::string_view sarif_level(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: break;
    }
    return "note";
}

std::string sarif_uri(std::string_view display) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri;
    uri.reserve(display.size());
    for (const char c : display) {
        if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri.push_back(c);
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        uri.push_back('%');
        uri.push_back(kHex[byte >> 4]);
        uri.push_back(kHex[byte & 0x0f]);
    }
    return uri;
}

void sarif_artifact_location(PrettyJson& json, std::string_view display) {
    write_artifact_location(json, artifact_uri(display));
}

std::map<std::string_view, std::vector<std::string_view>> rule_category_map() {
    std::map<std::string_view, std::vector<std::string_view>> map;
    for (const Rule& rule : rule_catalogue()) {
        const auto categories = rule_categories_for(rule);
        map.emplace(rule.id, std::vector<std::string_view>(categories.begin(), categories.end()));
    }
    return map;
}

void sarif_rule_descriptor(PrettyJson& json, std::string_view id, const Rule* row, Severity highest,
                           const std::map<std::string_view, std::vector<std::string_view>>& categories) {
    const auto tags = categories.find(id);
    json.begin_object();
    json.key("defaultConfiguration");
    json.begin_object();
    json.member("level", sarif_level(highest));
    json.end_object();
    if (row != nullptr) {
        const std::string_view page = rule_help_page(id);
        if (!page.empty()) {
            text_member(json, "fullDescription", rule_help_summary(page));
            const std::string help = rule_help_text(page);
            help_member(json, help, help);
        }
        json.member("helpUri", kHomePage);
    } else if (id == kShellcheckFailureCode) {
        text_member(json, "fullDescription", kShellcheckFailureHelp);
        help_member(json, kShellcheckFailureHelp, kShellcheckFailureHelp);
        json.member("helpUri", kHomePage);
    } else if (is_shellcheck_code(id)) {
        const std::string uri = std::string(kShellcheckWiki) + std::string(id);
        text_member(json, "fullDescription",
                    fmt::format("ShellCheck reported {} in the shell script of a RUN instruction.", id));
        help_member(
            json,
            fmt::format("ShellCheck check [{}]({}): its page explains what it reports and how to fix it.", id, uri),
            fmt::format("ShellCheck check {}: {} explains what it reports and how to fix it.", id, uri));
        json.member("helpUri", uri);
    } else {
        json.member("helpUri", kHomePage);
    }
    json.member("id", id);
    json.member("name", id);
    json.key("properties");
    json.begin_object();
    if (row != nullptr && is_security_rule(*row)) json.member("security-severity", security_severity(row->severity));
    json.key("tags");
    json.begin_array();
    if (tags != categories.end()) {
        for (std::string_view tag : tags->second) json.string(tag);
    }
    json.end_array();
    json.end_object();
    text_member(json, "shortDescription", row != nullptr ? row->title : id);
    json.end_object();
}

SarifReportPart sarif_report_part(const ReportView& report, TextStore& store) {
    SarifReportPart part;
    part.display = display_path(std::filesystem::path(report.file));
    const ArtifactUri artifact = artifact_uri(part.display);
    // The artifacts array stands at the depth of the results array.
    part.artifact = keep_array_elements(store, kArtifactDepth, [&](PrettyJson& json) {
        json.begin_object();
        json.key("location");
        write_artifact_location(json, artifact);
        json.end_object();
    });
    part.results = keep_rendered(store, [&](std::string& text) {
        ResultsText results(text, artifact, report.non_ascii_lines);
        for (std::size_t i = 0; i < report.findings.size(); ++i) {
            const Finding& finding = report.findings[i];
            // A report finds few distinct rules: a search of the list is quick.
            auto seen = std::ranges::find(part.rules, std::string_view(finding.rule), &SarifRuleSeen::id);
            if (seen == part.rules.end()) {
                part.rules.push_back({std::string(finding.rule), finding.severity});
                seen = std::prev(part.rules.end());
            } else if (finding.severity > seen->highest) {
                seen->highest = finding.severity;
            }
            const auto rule = static_cast<std::uint32_t>(seen - part.rules.begin());
            part.rule_indexes.push_back(results.add(finding, report.fingerprints[i], rule));
        }
    });
    return part;
}

void sarif_artifacts(PrettyJson& json, std::span<const SarifReportPart> parts) {
    // One Dockerfile can be linted once per build context; the schema wants
    // each artifact once.
    std::unordered_set<std::string_view> seen;
    seen.reserve(parts.size());
    json.begin_array();
    for (const SarifReportPart& part : parts) {
        if (seen.insert(part.display).second) json.elements(part.artifact);
    }
    json.end_array();
}

void sarif_invocations(PrettyJson& json, std::span<const TargetFailure> failures) {
    json.begin_array();
    json.begin_object();
    json.key("executionSuccessful");
    json.boolean(failures.empty());
    if (!failures.empty()) {
        json.key("toolExecutionNotifications");
        json.begin_array();
        for (const TargetFailure& failure : failures) {
            json.begin_object();
            json.member("level", "error");
            json.key("locations");
            json.begin_array();
            json.begin_object();
            json.key("physicalLocation");
            json.begin_object();
            json.key("artifactLocation");
            sarif_artifact_location(json, display_path(std::filesystem::path(failure.file)));
            json.end_object();
            json.end_object();
            json.end_array();
            text_member(json, "message", failure.message);
            json.end_object();
        }
        json.end_array();
    }
    json.end_object();
    json.end_array();
}

std::string render_sarif(std::span<const ReportView> reports, std::span<const TargetFailure> failures) {
    TextStore store;
    std::vector<SarifReportPart> parts;
    parts.reserve(reports.size());
    for (const ReportView& report : reports) parts.push_back(sarif_report_part(report, store));
    return render_sarif_parts(parts, failures);
}

namespace {

// The log of the parts, in `text`. With `output`, the log goes there as it
// is made, the parts' results from where they stand, and `text` keeps the
// rest for the caller to pass on.
void write_log(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures, std::string& text,
               GatheredOutput* output) {
    std::map<std::string_view, const Rule*> rows;
    for (const Rule& rule : rule_catalogue()) rows.emplace(rule.id, &rule);
    const auto categories = rule_category_map();

    // The rules array lists every identifier once, in byte order; results
    // point into it by position. Every part names its rules: they are merged
    // by hash, each looked up once, and sorted once.
    struct RunRule {
        Severity highest;
        std::uint64_t index = 0;
    };
    std::unordered_map<std::string_view, RunRule> run_rules;
    std::vector<RunRule*> part_rules;  // every part's rules in turn
    std::size_t results_size = 0;
    for (const SarifReportPart& part : parts) {
        for (const SarifRuleSeen& rule : part.rules) {
            auto [entry, added] = run_rules.try_emplace(rule.id, RunRule{rule.highest});
            if (!added && rule.highest > entry->second.highest) entry->second.highest = rule.highest;
            part_rules.push_back(&entry->second);
        }
        results_size += part.results.size() + 1;
    }
    std::vector<std::pair<std::string_view, RunRule*>> sorted;
    sorted.reserve(run_rules.size());
    for (auto& [id, rule] : run_rules) sorted.emplace_back(id, &rule);
    std::ranges::sort(sorted, {}, &std::pair<std::string_view, RunRule*>::first);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i].second->index = i;

    // The results make up most of the log.
    if (output == nullptr) text.reserve(results_size + (std::size_t{1} << 16));
    PrettyJson json = output != nullptr ? PrettyJson(text, *output) : PrettyJson(text);
    json.begin_object();
    json.member("$schema", kSchemaUri);
    json.key("runs");
    json.begin_array();
    json.begin_object();
    json.key("artifacts");
    sarif_artifacts(json, parts);
    // Columns count UTF-16 code units, as editors and code scanning do.
    json.member("columnKind", "utf16CodeUnits");
    json.key("invocations");
    sarif_invocations(json, failures);
    json.key("results");
    json.begin_array();
    std::vector<std::uint64_t> rule_index;
    auto next_rule = part_rules.begin();
    for (const SarifReportPart& part : parts) {
        rule_index.clear();
        for (std::size_t i = 0; i < part.rules.size(); ++i) rule_index.push_back((*next_rule++)->index);
        json.elements(part.results, part.rule_indexes, rule_index);
    }
    json.end_array();
    json.key("tool");
    json.begin_object();
    json.key("driver");
    json.begin_object();
    json.member("informationUri", kHomePage);
    json.member("name", "kilnar");
    json.key("rules");
    json.begin_array();
    for (const auto& [id, rule] : sorted) {
        const auto row = rows.find(id);
        sarif_rule_descriptor(json, id, row != rows.end() ? row->second : nullptr, rule->highest, categories);
    }
    json.end_array();
    json.member("version", KILNAR_VERSION);
    json.end_object();
    json.end_object();
    json.end_object();
    json.end_array();
    json.member("version", "2.1.0");
    json.end_object();
}

}  // namespace

std::string render_sarif_parts(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures) {
    std::string text;
    write_log(parts, failures, text, nullptr);
    return text;
}

void print_sarif(std::span<const ReportView> reports, std::span<const TargetFailure> failures, std::FILE* out) {
    std::string text = render_sarif(reports, failures);
    text += '\n';
    write_text(out, text);
}

void print_sarif_parts(std::span<const SarifReportPart> parts, std::span<const TargetFailure> failures,
                       std::FILE* out) {
    GatheredOutput output(out);
    std::string text;
    write_log(parts, failures, text, &output);
    text += '\n';
    output.copy(text);
    output.flush();
}

}  // namespace kilnar
