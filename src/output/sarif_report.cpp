#include "output/sarif_report.hpp"

#include "output/fingerprint.hpp"
#include "output/json_text.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kSchemaUri =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr std::string_view kHomePage = "https://github.com/kilnar-lint/kilnar";
constexpr std::string_view kSourceRoot = "%SRCROOT%";

void artifact_location(PrettyJson& json, std::string_view display) {
    json.begin_object();
    json.member("uri", sarif_uri(display));
    json.member("uriBaseId", kSourceRoot);
    json.end_object();
}

void sarif_result(PrettyJson& json, const Finding& finding, std::string_view display, std::size_t rule_index) {
    json.begin_object();
    json.member("level", sarif_level(finding.severity));
    json.key("locations");
    json.begin_array();
    json.begin_object();
    json.key("physicalLocation");
    json.begin_object();
    json.key("artifactLocation");
    artifact_location(json, display);
    if (finding.line != 0) {
        json.key("region");
        json.begin_object();
        if (finding.end_column != 0) json.member("endColumn", finding.end_column);
        if (finding.end_line != 0) json.member("endLine", finding.end_line);
        if (finding.column != 0) json.member("startColumn", finding.column);
        json.member("startLine", finding.line);
        json.end_object();
    }
    json.end_object();
    json.end_object();
    json.end_array();
    json.key("message");
    json.begin_object();
    json.member("text", finding.message);
    json.end_object();
    json.key("partialFingerprints");
    json.begin_object();
    json.member("kilnar/v2", fingerprint_at_display_path(display, finding));
    json.end_object();
    json.member("ruleId", finding.rule);
    json.member("ruleIndex", static_cast<std::uint64_t>(rule_index));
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

std::map<std::string_view, std::vector<std::string_view>> rule_category_map() {
    std::map<std::string_view, std::vector<std::string_view>> map;
    for (const Rule& rule : rule_catalogue()) {
        const auto categories = rule_categories_for(rule);
        map.emplace(rule.id, std::vector<std::string_view>(categories.begin(), categories.end()));
    }
    return map;
}

void sarif_rule_descriptor(PrettyJson& json, std::string_view id,
                           const std::map<std::string_view, std::string_view>& titles,
                           const std::map<std::string_view, Severity>& highest,
                           const std::map<std::string_view, std::vector<std::string_view>>& categories) {
    const auto title = titles.find(id);
    const auto severity = highest.find(id);
    const auto tags = categories.find(id);
    json.begin_object();
    json.key("defaultConfiguration");
    json.begin_object();
    json.member("level", sarif_level(severity != highest.end() ? severity->second : Severity::Info));
    json.end_object();
    json.member("helpUri", kHomePage);
    json.member("id", id);
    json.member("name", id);
    json.key("properties");
    json.begin_object();
    json.key("tags");
    json.begin_array();
    if (tags != categories.end()) {
        for (std::string_view tag : tags->second) json.string(tag);
    }
    json.end_array();
    json.end_object();
    json.key("shortDescription");
    json.begin_object();
    json.member("text", title != titles.end() ? title->second : id);
    json.end_object();
    json.end_object();
}

void sarif_artifacts(PrettyJson& json, std::span<const ReportView> reports) {
    json.begin_array();
    for (const ReportView& report : reports) {
        json.begin_object();
        json.key("location");
        artifact_location(json, display_path(std::filesystem::path(report.file)));
        json.end_object();
    }
    json.end_array();
}

std::string render_sarif(std::span<const ReportView> reports) {
    std::map<std::string_view, std::string_view> titles;
    for (const Rule& rule : rule_catalogue()) titles.emplace(rule.id, rule.title);
    const auto categories = rule_category_map();

    // The rules array lists every identifier once, in byte order; results
    // point into it by position.
    std::map<std::string_view, Severity> highest;
    for (const ReportView& report : reports) {
        for (const Finding& finding : report.findings) {
            auto [entry, added] = highest.emplace(finding.rule, finding.severity);
            if (!added && finding.severity > entry->second) entry->second = finding.severity;
        }
    }
    std::map<std::string_view, std::size_t> index;
    for (const auto& [id, severity] : highest) index.emplace(id, index.size());

    std::string text;
    PrettyJson json(text);
    json.begin_object();
    json.member("$schema", kSchemaUri);
    json.key("runs");
    json.begin_array();
    json.begin_object();
    json.key("artifacts");
    sarif_artifacts(json, reports);
    json.key("results");
    json.begin_array();
    for (const ReportView& report : reports) {
        const std::string display = display_path(std::filesystem::path(report.file));
        for (const Finding& finding : report.findings) sarif_result(json, finding, display, index.at(finding.rule));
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
    for (const auto& [id, severity] : highest) sarif_rule_descriptor(json, id, titles, highest, categories);
    json.end_array();
    json.member("version", KILNAR_VERSION);
    json.end_object();
    json.end_object();
    json.end_object();
    json.end_array();
    json.member("version", "2.1.0");
    json.end_object();
    return text;
}

void print_sarif(std::span<const ReportView> reports, std::FILE* out) {
    std::string text = render_sarif(reports);
    text += '\n';
    write_text(out, text);
}

}  // namespace kilnar
