/*
 * Holds the single table of settings keys and the two texts built from it. Each row pairs a key's
 * TOML name with the Settings member it fills, its commented lines for the starter file, and a
 * function that renders the applied value from the settled lint options. applied_settings_text
 * writes plain keys first and the two map-valued keys last, as tables. settings_reference_text
 * joins the reference lines in row order, which is why the map rows stay at the end.
 */
#include "config/settings_keys.hpp"

#include <fmt/format.h>

#include <array>

#include "hadolint/hadolint_import.hpp"

namespace kilnar {
namespace {

std::string quoted_severity(Severity severity) {
    // Any severity other than error or warning is written as "info".
    return severity == Severity::Error ? "\"error\"" : severity == Severity::Warning ? "\"warning\"" : "\"info\"";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// An unset list yields no value, so the key is left out of the applied text rather than shown
// empty.
std::optional<std::string> quoted_list_when_set(const std::optional<std::vector<std::string>>& list) {
    if (!list) return std::nullopt;
    return toml_quoted_list(*list);
}

template <typename Value, typename Show>
std::optional<std::string> table_body(const std::map<std::string, Value>& table, Show show) {
    // Keys are written bare, in the map's sorted order. An empty map gives an engaged empty
    // string, which applied_settings_text skips.
    std::string body;
    for (const auto& [key, value] : table) body += fmt::format("{} = {}\n", key, show(value));
    return body;
}

// An `extend-` list is shown as part of the list it extends.
std::optional<std::string> shown_in_extended_list(const AppliedSettings&) { return std::nullopt; }

// Tables come last: a key uncommented below a table line would belong to
// that table.
const std::array<SettingsKey, 27> kSettingsKeys{{
    {"skip", &Settings::skip, "\n# Rules and severity\n# skip = [\"DF012\", \"DF022\"]\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return toml_quoted_list(a.options.skip); }},
    {"min-severity", &Settings::min_severity, "# min-severity = \"info\"\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return quoted_severity(a.options.min_severity); }},
    {"fail-on", &Settings::fail_on, "# fail-on = \"error\" # info | warning | error\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return quoted_severity(a.options.fail_on); }},
    {"categories", &Settings::categories, "# categories = [\"security\", \"supply-chain\"]\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return toml_quoted_list(a.options.categories); }},
    {"skip-categories", &Settings::skip_categories, "# skip-categories = [\"maintainability\"]\n",
     [](const AppliedSettings& a) -> std::optional<std::string> {
         // Like the other rows that return a plain string, this lambda declares an optional return
         // type so that it converts to the `applied` pointer's exact signature.
         return toml_quoted_list(a.options.skip_categories);
     }},
    {"inline-suppressions", &Settings::inline_suppressions,
     "\n# Governed inline suppressions\n"
     "# Syntax:\n"
     "#   # kilnar ignore=DF001 reason=\"migration\" expires=2026-09-30\n"
     "#   # kilnar global ignore=DF020 reason=\"runtime user\" expires=2026-09-30\n"
     "# inline-suppressions = true\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.inline_suppressions); }},
    {"require-suppression-reason", &Settings::require_suppression_reason, "# require-suppression-reason = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.require_suppression_reason); }},
    {"suppression-reason-pattern", &Settings::suppression_reason_pattern,
     "# suppression-reason-pattern = \"^(SEC|PLAT)-[0-9]+ .+$\"\n",
     [](const AppliedSettings& a) -> std::optional<std::string> {
         // An unset pattern has no default, so the key is left out.
         if (!a.options.suppression_reason_pattern) return std::nullopt;
         return toml_quote(*a.options.suppression_reason_pattern);
     }},
    {"require-suppression-expiration", &Settings::require_suppression_expiration,
     "# require-suppression-expiration = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> {
         return flag(a.options.require_suppression_expiration);
     }},
    {"max-suppression-days", &Settings::max_suppression_days, "# max-suppression-days = 90\n",
     [](const AppliedSettings& a) -> std::optional<std::string> {
         // A zero limit still prints as 0; only an unset limit is left out.
         if (!a.options.max_suppression_days) return std::nullopt;
         return std::to_string(*a.options.max_suppression_days);
     }},
    {"report-unused-suppressions", &Settings::report_unused_suppressions, "# report-unused-suppressions = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.report_unused_suppressions); }},
    {"hadolint-pragmas", &Settings::hadolint_pragmas,
     "# Hadolint's pragmas count as suppressions too, their DL codes mapped:\n"
     "#   # hadolint ignore=DL3008,SC2086\n"
     "# hadolint-pragmas = true\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.hadolint_pragmas); }},
    {"buildkit-checks", &Settings::buildkit_checks,
     "\n# BuildKit's check directive at the top of a Dockerfile skips the rules of the\n"
     "# BuildKit checks it names and makes them errors with error=true:\n"
     "#   # check=skip=JSONArgsRecommended;error=true\n"
     "# buildkit-checks = true\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.buildkit_checks); }},
    {"approved-registries", &Settings::approved_registries,
     "\n# Supply-chain allowlists support glob patterns.\n"
     "# approved-registries = [\"docker.io\", \"ghcr.io\", \"registry.example.com\"]\n",
     [](const AppliedSettings& a) { return quoted_list_when_set(a.options.approved_registries); }},
    {"extend-approved-registries", &Settings::extend_approved_registries,
     "# extend-approved-registries = [\"mirror.example.com\"]\n", shown_in_extended_list},
    {"approved-base-images", &Settings::approved_base_images,
     "# approved-base-images = [\"alpine:3.*\", \"ghcr.io/example/runtime@sha256:*\"]\n",
     [](const AppliedSettings& a) { return quoted_list_when_set(a.options.approved_base_images); }},
    {"extend-approved-base-images", &Settings::extend_approved_base_images,
     "# extend-approved-base-images = [\"ghcr.io/example/extra-runtime@sha256:*\"]\n", shown_in_extended_list},
    {"format", &Settings::format, "\n# Output and behavior\n# format = \"terminal\"\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return toml_quote(output_format_name(a.format)); }},
    {"no-gribe", &Settings::no_gribe, "# no-gribe = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.no_gribe); }},
    {"no-fail", &Settings::no_fail, "# no-fail = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.no_fail); }},
    {"strict-labels", &Settings::strict_labels, "\n# Image label schema\n# strict-labels = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.strict_labels); }},
    {"fix", &Settings::fix,
     "\n# Fixes: `kilnar --fix` applies the safe fixes; `fix = true` makes every lint\n"
     "# do so. Unset `fixable` means every rule's fixes apply.\n"
     "# fix = false\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.fix); }},
    {"fixable", &Settings::fixable, "# fixable = [\"DF015\", \"DF030\"]\n",
     [](const AppliedSettings& a) { return quoted_list_when_set(a.options.fixable); }},
    {"unfixable", &Settings::unfixable, "# unfixable = [\"DF076\"]\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return toml_quoted_list(a.options.unfixable); }},
    {"unsafe-fixes", &Settings::unsafe_fixes, "# unsafe-fixes = false # fixes that may change what the build does\n",
     [](const AppliedSettings& a) -> std::optional<std::string> { return flag(a.options.unsafe_fixes); }},
    {"severity-overrides", &Settings::severity_overrides,
     "\n# Tables come last: every key after a [table] line belongs to that table.\n"
     "\n# Severity per rule\n"
     "# [severity-overrides]\n"
     "# DF013 = \"error\"\n"
     "# DF033 = \"warning\"\n",
     [](const AppliedSettings& a) { return table_body(a.options.severity_overrides, quoted_severity); }},
    {"required-labels", &Settings::required_labels,
     "\n# Required image labels and their formats\n"
     "# [required-labels]\n"
     "# \"org.opencontainers.image.source\" = \"url\"\n"
     "# \"org.opencontainers.image.version\" = \"semver\"\n"
     "# \"org.opencontainers.image.revision\" = \"hash\"\n"
     "# \"org.opencontainers.image.licenses\" = \"spdx\"\n",
     [](const AppliedSettings& a) {
         // Label names go through toml_quote, unlike the bare rule codes of severity-overrides,
         // because a name such as org.opencontainers.image.source would otherwise read as a dotted
         // key.
         std::optional<std::string> body;
         // The body is engaged even for an empty map, so an empty table is dropped by the caller's
         // emptiness check rather than its null check.
         body.emplace();
         for (const auto& [label, format] : a.options.required_labels) {
             *body += fmt::format("{} = {}\n", toml_quote(label), toml_quote(format));
         }
         return body;
     }},
}};

// Only the two StringMap members, severity-overrides and required-labels, are tables.
bool is_table_key(const SettingsKey& key) { return std::holds_alternative<MapField>(key.field); }

}  // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const SettingsKey> settings_keys() { return kSettingsKeys; }

const SettingsKey* find_settings_key(std::string_view name) {
    // The lookup is a linear scan over 27 rows, and names compare exactly, so case matters.
    for (const SettingsKey& key : kSettingsKeys) {
        if (key.name == name) return &key;
    }
    return nullptr;
}

// Values come from the settled LintOptions and output format, not from Settings, so what is shown
// is what the lint applies, defaults included.
std::string applied_settings_text(const AppliedSettings& applied) {
    std::string out;
    // In the first pass, each non-table key whose applied function gives a value becomes one `name
    // = value` line; keys with none are left out.
    for (const SettingsKey& key : kSettingsKeys) {
        if (is_table_key(key)) continue;
        if (const auto value = key.applied(applied)) out += fmt::format("{} = {}\n", key.name, *value);
    }
    // The second pass writes tables after all plain keys, because in TOML a plain key after a
    // `[table]` line belongs to that table. Each table gets a blank line and its `[name]` header,
    // and an empty body writes nothing.
    for (const SettingsKey& key : kSettingsKeys) {
        if (!is_table_key(key)) continue;
        if (const auto body = key.applied(applied); body && !body->empty()) {
            out += fmt::format("\n[{}]\n{}", key.name, *body);
        }
    }
    return out;
}

std::string settings_reference_text() {
    std::string out;
    // The reference lines carry their own leading blank lines and headings, so plain concatenation
    // gives the whole starter text.
    for (const SettingsKey& key : kSettingsKeys) out += key.reference;
    return out;
}

}  // namespace kilnar
