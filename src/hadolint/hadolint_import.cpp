#include "hadolint/hadolint_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "support/files.hpp"
#include "support/text.hpp"
#include "support/yaml.hpp"

namespace kilnar {

namespace {

struct CodeMapping {
    std::string_view code;
    std::array<std::string_view, 2> ids;  // the second is empty except for DL3025
};

// clang-format off
constexpr CodeMapping kCodeTable[] = {
    {"DL3000", {"DF009"}}, {"DL3001", {"DF060"}}, {"DL3002", {"DF002"}}, {"DL3003", {"DF008"}},
    {"DL3004", {"DF010"}}, {"DL3006", {"DF001"}}, {"DL3007", {"DF001"}}, {"DL3008", {"DF005"}},
    {"DL3009", {"DF004"}}, {"DL3012", {"DF041"}}, {"DL3013", {"DF051"}}, {"DL3014", {"DF015"}},
    {"DL3015", {"DF016"}}, {"DL3016", {"DF031"}}, {"DL3018", {"DF052"}}, {"DL3019", {"DF029"}},
    {"DL3021", {"DF048"}}, {"DL3022", {"DF049"}}, {"DL3023", {"DF050"}}, {"DL3024", {"DF042"}},
    {"DL3025", {"DF018", "DF025"}}, {"DL3026", {"DF065"}}, {"DL3028", {"DF053"}}, {"DL3029", {"DF061"}},
    {"DL3030", {"DF027"}}, {"DL3032", {"DF047"}}, {"DL3033", {"DF005"}}, {"DL3034", {"DF043"}},
    {"DL3035", {"DF044"}}, {"DL3036", {"DF045"}}, {"DL3037", {"DF005"}}, {"DL3040", {"DF046"}},
    {"DL3041", {"DF005"}}, {"DL3042", {"DF030"}}, {"DL3043", {"DF068"}}, {"DL3044", {"DF062"}},
    {"DL3045", {"DF063"}}, {"DL3046", {"DF064"}}, {"DL3047", {"DF056"}}, {"DL3059", {"DF003"}},
    {"DL3060", {"DF055"}}, {"DL3061", {"DF037"}}, {"DL3062", {"DF054"}}, {"DL4000", {"DF019"}},
    {"DL4001", {"DF058"}}, {"DL4003", {"DF038"}}, {"DL4004", {"DF039"}}, {"DL4006", {"DF057"}},
};
// clang-format on
static_assert(std::size(kCodeTable) == 48);

const CodeMapping* find_code(std::string_view code) {
    for (const CodeMapping& mapping : kCodeTable) {
        if (mapping.code == code) return &mapping;
    }
    return nullptr;
}

std::string quoted_list(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const std::string& item : items) quoted.push_back(toml_quote(item));
    return fmt::format("[{}]", join(quoted, ", "));
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

void map_hadolint_code(std::string_view code, std::optional<std::string_view> severity, HadolintSettings& settings) {
    std::string upper = ascii_upper(code);
    const CodeMapping* mapping = upper.size() == 6 ? find_code(upper) : nullptr;
    if (mapping == nullptr) {
        settings.unmapped_rules.insert(std::move(upper));
        return;
    }
    ++settings.imported_rules;
    for (std::string_view id : mapping->ids) {
        if (id.empty()) continue;
        if (severity) settings.severities[std::string(id)] = std::string(*severity);
        else settings.skip.insert(std::string(id));
    }
}

std::optional<std::string> hadolint_output_format(std::string_view format, std::set<std::string>& unmapped_settings) {
    if (format == "json") return "json";
    if (format == "tty") return "terminal";
    if (format == "sarif") return "sarif";
    if (format == "gitlab_codeclimate") return "gitlab";
    if (format == "junit") return "junit";
    if (format == "checkstyle") return "checkstyle";
    unmapped_settings.insert(fmt::format("format={}", format));
    return std::nullopt;
}

std::string toml_quote(std::string_view text) { return json_quoted(text); }

std::string render_hadolint_config(const HadolintSettings& settings) {
    std::string out = "# Generated from a Hadolint configuration. Review reported unmapped items.\n\n";
    if (!settings.skip.empty()) {
        out += fmt::format("skip = {}\n", quoted_list({settings.skip.begin(), settings.skip.end()}));
    }
    if (!settings.registries.empty())
        out += fmt::format("approved-registries = {}\n", quoted_list(settings.registries));
    if (settings.strict_labels) out += fmt::format("strict-labels = {}\n", bool_text(*settings.strict_labels));
    if (settings.no_fail) out += fmt::format("no-fail = {}\n", bool_text(*settings.no_fail));
    if (settings.inline_suppressions) {
        out += fmt::format("inline-suppressions = {}\n", bool_text(*settings.inline_suppressions));
    }
    if (settings.fail_on) out += fmt::format("fail-on = {}\n", toml_quote(*settings.fail_on));
    if (settings.format) out += fmt::format("format = {}\n", toml_quote(*settings.format));
    if (!settings.severities.empty()) {
        out += "\n[severity-overrides]\n";
        for (const auto& [id, severity] : settings.severities)
            out += fmt::format("{} = {}\n", id, toml_quote(severity));
    }
    if (!settings.labels.empty()) {
        out += "\n[required-labels]\n";
        for (const auto& [name, type] : settings.labels) {
            out += fmt::format("{} = {}\n", toml_quote(name), toml_quote(type));
        }
    }
    return out;
}

}  // namespace kilnar

// --- reading the Hadolint file ------------------------------------------------

namespace kilnar {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKnownKeys[] = {"format",
                                           "ignored",
                                           "no-fail",
                                           "override",
                                           "label-schema",
                                           "strict-labels",
                                           "trustedRegistries",
                                           "failure-threshold",
                                           "disable-ignore-pragma"};

// The texts under `key`: none when absent, one for a string, the items of a
// sequence of strings.
Result<std::vector<std::string>> hadolint_string_list(const YamlNode& mapping, std::string_view key) {
    std::vector<std::string> texts;
    const YamlNode* value = find_yaml_value(mapping, key);
    if (value == nullptr) return texts;
    if (!is_yaml_tagged(*value)) {
        if (const auto text = yaml_string(*value)) {
            texts.emplace_back(*text);
            return texts;
        }
        if (value->is_sequence()) {
            for (const YamlNode* item : value->items()) {
                const auto text = yaml_string(*item);
                if (!text) return Error(fmt::format("Hadolint '{}' must contain strings", key));
                texts.emplace_back(*text);
            }
            return texts;
        }
    }
    return Error(fmt::format("Hadolint '{}' must be a string or list of strings", key));
}

Result<std::optional<bool>> hadolint_bool(const YamlNode& root, std::string_view key) {
    const YamlNode* value = find_yaml_value(root, key);
    if (value == nullptr) return std::optional<bool>();
    if (const auto flag = yaml_bool(*value)) return std::optional<bool>(*flag);
    return Error(fmt::format("Hadolint '{}' must be true or false", key));
}

Error hadolint_mapping_error(const fs::path& path) {
    return Error(fmt::format("Hadolint config '{}' must be a YAML mapping", path.string()));
}

Status read_overrides(const YamlNode& root, HadolintSettings& settings) {
    const YamlNode* overrides = find_yaml_value(root, "override");
    if (overrides == nullptr) return {};
    if (!overrides->is_mapping()) return Error("Hadolint 'override' must be a mapping");
    static constexpr std::pair<std::string_view, std::string_view> kSeverities[] = {
        {"error", "error"}, {"warning", "warning"}, {"info", "info"}, {"style", "info"}};
    for (const auto& [key, severity] : kSeverities) {
        auto codes = hadolint_string_list(*overrides, key);
        if (!codes) return std::move(codes).error();
        for (const std::string& code : *codes) map_hadolint_code(code, severity, settings);
    }
    return {};
}

Status read_label_schema(const YamlNode& root, HadolintSettings& settings) {
    const YamlNode* schema = find_yaml_value(root, "label-schema");
    if (schema == nullptr) return {};
    if (!schema->is_mapping()) return Error("Hadolint 'label-schema' must be a mapping");
    for (const YamlEntry& entry : schema->entries()) {
        const auto name = yaml_string(*entry.key);
        if (!name) return Error("Hadolint 'label-schema' keys must be strings");
        const auto type = yaml_string(*entry.value);
        if (!type) return Error("Hadolint 'label-schema' values must be strings");
        settings.labels.insert_or_assign(std::string(*name), std::string(*type));
    }
    return {};
}

// Hadolint's failure threshold is the severity that fails its run, so it
// becomes `fail-on`; "none" waives failing altogether.
void read_failure_threshold(const YamlNode& root, HadolintSettings& settings) {
    const YamlNode* value = find_yaml_value(root, "failure-threshold");
    if (value == nullptr) return;
    const auto text = yaml_string(*value);
    if (!text) return;
    const std::string threshold = ascii_lower(*text);
    if (threshold == "none") settings.no_fail = true;
    else if (threshold == "error" || threshold == "warning" || threshold == "info") settings.fail_on = threshold;
    else if (threshold == "style" || threshold == "ignore") settings.fail_on = "info";
    else settings.unmapped_settings.insert(fmt::format("failure-threshold={}", threshold));
}

Result<HadolintSettings> read_hadolint(const YamlNode& root) {
    HadolintSettings settings;
    auto ignored = hadolint_string_list(root, "ignored");
    if (!ignored) return std::move(ignored).error();
    for (const std::string& code : *ignored) map_hadolint_code(code, std::nullopt, settings);
    if (Status read = read_overrides(root, settings); !read) return std::move(read).error();
    auto registries = hadolint_string_list(root, "trustedRegistries");
    if (!registries) return std::move(registries).error();
    settings.registries = std::move(*registries);
    if (Status read = read_label_schema(root, settings); !read) return std::move(read).error();

    auto strict_labels = hadolint_bool(root, "strict-labels");
    if (!strict_labels) return std::move(strict_labels).error();
    settings.strict_labels = *strict_labels;
    auto no_fail = hadolint_bool(root, "no-fail");
    if (!no_fail) return std::move(no_fail).error();
    settings.no_fail = *no_fail;
    auto disable_pragma = hadolint_bool(root, "disable-ignore-pragma");
    if (!disable_pragma) return std::move(disable_pragma).error();
    if (*disable_pragma) settings.inline_suppressions = !**disable_pragma;

    read_failure_threshold(root, settings);
    if (const YamlNode* format = find_yaml_value(root, "format")) {
        if (const auto text = yaml_string(*format))
            settings.format = hadolint_output_format(*text, settings.unmapped_settings);
    }
    for (const YamlEntry& entry : root.entries()) {
        const auto key = yaml_string(*entry.key);
        if (!key) continue;
        if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), *key) == std::end(kKnownKeys)) {
            settings.unmapped_settings.emplace(*key);
        }
    }
    return settings;
}

}  // namespace

Result<HadolintImport> import_hadolint(const fs::path& path) {
    auto text = read_text_file(path);
    if (!text)
        return std::move(text).error().context(fmt::format("Failed to read Hadolint config '{}'", path.string()));
    auto document = parse_yaml_document(*text);
    if (!document) {
        return std::move(document).error().context(fmt::format("Invalid Hadolint YAML config '{}'", path.string()));
    }
    if (!document->root().is_mapping()) return hadolint_mapping_error(path);
    auto settings = read_hadolint(document->root());
    if (!settings) return std::move(settings).error();
    HadolintImport result;
    result.config_text = render_hadolint_config(*settings);
    result.unmapped_rules.assign(settings->unmapped_rules.begin(), settings->unmapped_rules.end());
    result.unmapped_settings.assign(settings->unmapped_settings.begin(), settings->unmapped_settings.end());
    result.imported_rules = settings->imported_rules;
    return result;
}

}  // namespace kilnar
