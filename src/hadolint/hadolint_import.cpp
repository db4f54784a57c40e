#include "hadolint/hadolint_import.hpp"

#include <fmt/format.h>

#include <array>

#include "support/text.hpp"

namespace kilnar {

namespace {

struct CodeMapping {
    std::string_view code;
    std::array<std::string_view, 2> ids;  // the second is empty except for DL3025
};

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
    return "[" + join(quoted, ", ") + "]";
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
    unmapped_settings.insert(fmt::format("format={}", format));
    return std::nullopt;
}

std::string toml_quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) out += fmt::format("\\u{:04x}", byte);
                else out += c;
        }
    }
    return out + "\"";
}

std::string render_hadolint_config(const HadolintSettings& settings) {
    std::string out = "# Generated from a Hadolint configuration. Review reported unmapped items.\n\n";
    if (!settings.skip.empty()) {
        out += fmt::format("skip = {}\n", quoted_list({settings.skip.begin(), settings.skip.end()}));
    }
    if (!settings.registries.empty()) out += fmt::format("approved-registries = {}\n", quoted_list(settings.registries));
    if (settings.strict_labels) out += fmt::format("strict-labels = {}\n", bool_text(*settings.strict_labels));
    if (settings.no_fail) out += fmt::format("no-fail = {}\n", bool_text(*settings.no_fail));
    if (settings.inline_suppressions) {
        out += fmt::format("inline-suppressions = {}\n", bool_text(*settings.inline_suppressions));
    }
    if (settings.fail_on) out += fmt::format("fail-on = {}\n", toml_quote(*settings.fail_on));
    if (settings.format) out += fmt::format("format = {}\n", toml_quote(*settings.format));
    if (!settings.severities.empty()) {
        out += "\n[severity-overrides]\n";
        for (const auto& [id, severity] : settings.severities) out += fmt::format("{} = {}\n", id, toml_quote(severity));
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
