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

nlohmann::json artifact_location(std::string_view display) {
    return {{"uri", sarif_uri(display)}, {"uriBaseId", kSourceRoot}};
}

nlohmann::json sarif_result(const Finding& finding, std::string_view display, std::size_t rule_index) {
    nlohmann::json physical = {{"artifactLocation", artifact_location(display)}};
    if (finding.line != 0) {
        nlohmann::json region = {{"startLine", finding.line}};
        if (finding.column != 0) region["startColumn"] = finding.column;
        if (finding.end_line != 0) region["endLine"] = finding.end_line;
        if (finding.end_column != 0) region["endColumn"] = finding.end_column;
        physical["region"] = std::move(region);
    }
    nlohmann::json result;
    result["level"] = sarif_level(finding.severity);
    nlohmann::json location;
    location["physicalLocation"] = std::move(physical);
    result["locations"] = nlohmann::json::array();
    result["locations"].push_back(std::move(location));
    result["message"] = {{"text", finding.message}};
    result["partialFingerprints"] = {{"kilnar/v2", fingerprint_at_display_path(display, finding)}};
    result["ruleId"] = finding.rule;
    result["ruleIndex"] = rule_index;
    return result;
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

nlohmann::json sarif_rule_descriptor(std::string_view id, const std::map<std::string_view, std::string_view>& titles,
                                     const std::map<std::string_view, Severity>& highest,
                                     const std::map<std::string_view, std::vector<std::string_view>>& categories) {
    const auto title = titles.find(id);
    const auto severity = highest.find(id);
    const auto tags = categories.find(id);
    nlohmann::json descriptor;
    descriptor["defaultConfiguration"] = {
        {"level", sarif_level(severity != highest.end() ? severity->second : Severity::Info)}};
    descriptor["helpUri"] = kHomePage;
    descriptor["id"] = id;
    descriptor["name"] = id;
    descriptor["properties"] = {
        {"tags", tags != categories.end() ? nlohmann::json(tags->second) : nlohmann::json::array()}};
    descriptor["shortDescription"] = {{"text", title != titles.end() ? title->second : id}};
    return descriptor;
}

nlohmann::json sarif_artifacts(std::span<const ReportView> reports) {
    nlohmann::json artifacts = nlohmann::json::array();
    for (const ReportView& report : reports) {
        artifacts.push_back({{"location", artifact_location(display_path(std::filesystem::path(report.file)))}});
    }
    return artifacts;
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
    nlohmann::json rules = nlohmann::json::array();
    for (const auto& [id, severity] : highest) {
        index.emplace(id, rules.size());
        rules.push_back(sarif_rule_descriptor(id, titles, highest, categories));
    }

    nlohmann::json results = nlohmann::json::array();
    for (const ReportView& report : reports) {
        const std::string display = display_path(std::filesystem::path(report.file));
        for (const Finding& finding : report.findings) {
            results.push_back(sarif_result(finding, display, index.at(finding.rule)));
        }
    }

    nlohmann::json driver = {{"informationUri", kHomePage}, {"name", "kilnar"}, {"rules", std::move(rules)},
                             {"version", KILNAR_VERSION}};
    nlohmann::json run = {{"artifacts", sarif_artifacts(reports)},
                          {"results", std::move(results)},
                          {"tool", {{"driver", std::move(driver)}}}};
    nlohmann::json runs = nlohmann::json::array();
    runs.push_back(std::move(run));
    nlohmann::json log = {{"$schema", kSchemaUri}, {"runs", std::move(runs)}, {"version", "2.1.0"}};
    std::string text = pretty_json_text(log);
    text.pop_back();
    return text;
}

void print_sarif(std::span<const ReportView> reports, std::FILE* out) {
    std::string text = render_sarif(reports);
    text += '\n';
    write_text(out, text);
}

}  // namespace kilnar
