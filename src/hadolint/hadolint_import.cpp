/*
 * Turns a Hadolint YAML mapping into kilnar.toml text, along with a table of what each key and
 * rule code became. import_hadolint reads and parses the file, then read_hadolint fills one
 * HadolintSettings. Codes under ignored and override go through map_hadolint_code, which records
 * skips, severity overrides and each code's treatment; the other keys set their own fields or land
 * in the unmapped sets. When a default-severity lookup is given, carry_hadolint_verdict adds
 * fail-on and the severity overrides that make kilnar fail where Hadolint would.
 * render_hadolint_config and widening_notes then read the finished settings, so they run after the
 * verdict is carried.
 */
#include "hadolint/hadolint_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "formats/yaml.hpp"
#include "hadolint/hadolint_codes.hpp"
#include "support/files.hpp"
#include "support/shellcheck_code.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

std::string bool_text(bool value) { return value ? "true" : "false"; }

// Hadolint's label schema checks are one rule here, with one severity.
constexpr std::string_view kLabelRule = "DF074";
// The severity the label rule gets when a schema is read and no label code was given a severity of
// its own.
constexpr std::string_view kLabelSeverity = "warning";
// Printed after the label rule's override line, because one kilnar severity stands for both of
// Hadolint's label severities.
constexpr std::string_view kLabelSeverityComment =
    "  # Hadolint: info for a missing label, warning for a malformed one";

// Appended to every rendered file. It opens with a newline to leave a blank line, and as a TOML
// table it has to follow all top-level keys.
constexpr std::string_view kShellcheckSection =
    "\n[shellcheck]\n"
    "# Hadolint runs ShellCheck over every RUN script; auto keeps those findings\n"
    "# wherever shellcheck is installed (kilnar's own default is off) and warns\n"
    "# once per run where it is not. mode = \"required\" fails the run without it.\n"
    "mode = \"auto\"\n"
    "warn-if-missing = true\n";

}  // namespace

// Calls accumulate: a later severity for the same rule replaces an earlier one in severities. skip
// and severities are separate containers, so one identifier can sit in both.
void map_hadolint_code(std::string_view code, std::optional<std::string_view> severity, HadolintSettings& settings,
                       std::string_view key) {
    std::string upper = ascii_upper(code);
    // Example: "dl3008" under "override.warning" gives source "override.warning DL3008". For a row
    // whose rules are DF005 and an empty slot, severities gains DF005 = warning, and the target
    // reads severity-overrides DF005 = "warning".
    const std::string source = fmt::format("{} {}", key, upper);
    // Hadolint passes ShellCheck's codes on to it; kilnar takes them as they are.
    const bool shellcheck = is_shellcheck_code(upper);
    // ShellCheck codes bypass the table, so row stays null for them, and every later use of row
    // checks for null first.
    const HadolintCode* row = shellcheck ? nullptr : find_hadolint_code(upper);
    if (!shellcheck && (row == nullptr || !row->has_counterpart())) {
        // A null row means the text is no known Hadolint code, such as a misspelled one.
        // unmapped_rules is a set, so a code listed twice is kept there once but still gets two
        // items.
        const std::string_view why = row != nullptr ? row->no_counterpart_reason : "not a Hadolint rule kilnar knows";
        settings.items.push_back({source, fmt::format("no counterpart: {}", why)});
        settings.unmapped_rules.insert(std::move(upper));
        return;
    }
    // Counted once per call: a code listed twice counts twice, while a code with two rules counts
    // once.
    ++settings.imported_rules;
    std::vector<std::string_view> ids;
    // A ShellCheck code is its own target; for table rows the empty second slot is dropped,
    // leaving one or two identifiers.
    if (shellcheck) ids.push_back(upper);
    else
        for (std::string_view id : row->rules)
            if (!id.empty()) ids.push_back(id);
    std::string targets;
    for (std::string_view id : ids) {
        if (!targets.empty()) targets += ", ";
        if (severity) {
            settings.severities[std::string(id)] = std::string(*severity);
            targets += fmt::format("{} = {}", id, toml_quote(*severity));
        } else {
            settings.skip.insert(std::string(id));
            targets += id;
        }
    }
    // Two skipped identifiers give, for example, "skip DF018, DF025".
    std::string target = fmt::format("{} {}", severity ? "severity-overrides" : "skip", targets);
    // The row's note marks a counterpart that is narrower or broader than the Hadolint code.
    if (row != nullptr && !row->note.empty()) target += fmt::format("; loosely: {}", row->note);
    settings.items.push_back({source, std::move(target)});
    // An ignore wins over a severity, in Hadolint as in kilnar.
    std::string& treatment = settings.treatments[upper];
    if (!severity) treatment = "skip";
    else if (treatment != "skip") treatment = std::string(*severity);
}

// Example: a rule shared by two codes, only one of them in ignored, is skipped for both, and the
// note names the other code.
std::vector<std::string> widening_notes(const HadolintSettings& settings) {
    // The Hadolint codes of each kilnar rule.
    std::map<std::string_view, std::vector<std::string_view>> codes_of;
    // Inverts the table; one rule can appear in several rows.
    for (const HadolintCode& row : hadolint_codes()) {
        for (std::string_view id : row.rules)
            if (!id.empty()) codes_of[id].push_back(row.code);
    }
    std::vector<std::string> notes;
    for (const auto& [id, codes] : codes_of) {
        // A rule with a single code cannot be widened.
        if (codes.size() < 2) continue;
        const auto treatment = [&](std::string_view code) {
            const auto found = settings.treatments.find(std::string(code));
            return found == settings.treatments.end() ? std::string() : found->second;
        };
        const bool skipped = settings.skip.contains(std::string(id));
        const auto severity = settings.severities.find(std::string(id));
        // Rules the configuration left untouched need no note.
        if (!skipped && severity == settings.severities.end()) continue;
        // The label rule's severity came from the schema, and a carried
        // default from the codes themselves, not from the configuration.
        if (!skipped && id == kLabelRule && settings.label_severity) continue;
        // Overrides added by carry_hadolint_verdict carry a severity comment and follow Hadolint's
        // defaults, so they are not reported as widening.
        if (!skipped && settings.severity_comments.contains(std::string(id))) continue;
        // When an identifier is both skipped and given a severity, the skip decides, matching the
        // rule in treatments.
        const std::string applied = skipped ? "skip" : severity->second;
        std::vector<std::string> others;
        for (std::string_view code : codes) {
            // An untreated code yields an empty string, so it differs from any applied value and
            // is listed.
            if (treatment(code) != applied) others.emplace_back(code);
        }
        if (others.empty()) continue;
        if (skipped) {
            notes.push_back(fmt::format("skip {} also waives {}, which the Hadolint configuration does not ignore", id,
                                        join(others, ", ")));
        } else {
            notes.push_back(
                fmt::format("{} = {} also applies to {}, which the Hadolint configuration does not give "
                            "that severity",
                            id, toml_quote(applied), join(others, ", ")));
        }
    }
    return notes;
}

namespace {

// Hadolint's severities in order; 0 is "ignore", a code that is off.
int hadolint_rank(std::string_view severity) {
    // The index in this list is the rank; a text outside it gets 5, one past error.
    constexpr std::string_view kOrder[] = {"ignore", "style", "info", "warning", "error"};
    const auto found = std::find(std::begin(kOrder), std::end(kOrder), severity);
    return static_cast<int>(found - std::begin(kOrder));
}

// The kilnar severity a Hadolint severity becomes; style has none lower
// than info.
Severity kilnar_severity(std::string_view severity) {
    // Style, info and ignore all become Info, so a style code can be made no less severe than an
    // info one.
    if (severity == "error") return Severity::Error;
    if (severity == "warning") return Severity::Warning;
    return Severity::Info;
}

std::string_view severity_name(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: break;
    }
    return "info";
}

// A Hadolint code that neither the configuration nor kilnar's rule
// selection has decided: its default and whether it fails Hadolint's run.
struct DefaultCode {
    std::string_view code;
    std::string_view severity;
    // True when the code's Hadolint default reaches the failure threshold; an ignore code never
    // fails.
    bool fails = false;
};

// "DL3006, DL3007"; a long list is shortened to its ends so that the table
// stays readable.
std::string codes_text(const std::vector<DefaultCode>& codes) {
    // Four or more codes print as the first and the last joined by " ... ", in table order.
    if (codes.size() > 3) return fmt::format("{} ... {}", codes.front().code, codes.back().code);
    std::vector<std::string_view> names;
    for (const DefaultCode& code : codes) names.push_back(code.code);
    return join(names, ", ");
}

// "DL3006, DL3007 (Hadolint: warning)".
std::string codes_with_severities(const std::vector<DefaultCode>& codes) {
    std::vector<std::string_view> severities;
    for (const DefaultCode& code : codes) {
        // Each distinct severity once, in first-seen order: codes at warning, info, warning give
        // "warning, info".
        if (std::find(severities.begin(), severities.end(), code.severity) == severities.end())
            severities.push_back(code.severity);
    }
    return fmt::format("{} (Hadolint: {})", codes_text(codes), join(severities, ", "));
}

}  // namespace

void carry_hadolint_verdict(HadolintSettings& settings, const DefaultSeverity& default_severity) {
    // A run that never fails has no verdict to keep.
    if (settings.no_fail.value_or(false)) return;
    // An unrecognised failure-threshold was already reported as unmapped, so the verdict is left
    // alone rather than replaced by Hadolint's default.
    if (!settings.fail_on && !settings.unmapped_settings.empty()) {
        for (const std::string& setting : settings.unmapped_settings)
            if (setting.starts_with("failure-threshold=")) return;
    }
    // With no threshold in the file, Hadolint fails on info and above, so that default is written
    // out explicitly.
    if (!settings.fail_on) {
        settings.fail_on = "info";
        settings.threshold = "info";
        settings.items.push_back({"(failure-threshold)", "fail-on = \"info\", Hadolint's default"});
    }
    // Ranks Hadolint's own threshold word, so a style threshold (rank 1) still separates style
    // codes from ignore codes, although fail_on became info.
    const int threshold = hadolint_rank(*settings.threshold);
    const Severity fail_on = kilnar_severity(*settings.fail_on);

    std::map<std::string_view, std::vector<DefaultCode>> codes_of;
    for (const HadolintCode& row : hadolint_codes()) {
        // Codes the configuration ignored or overrode, and codes whose default the table lacks,
        // take no part.
        if (row.severity.empty() || settings.treatments.contains(std::string(row.code))) continue;
        const int rank = hadolint_rank(row.severity);
        // Example: with threshold warning (rank 3), a warning code fails and an info code (rank 2)
        // does not. An ignore code (rank 0) never fails, even at an ignore threshold.
        for (std::string_view id : row.rules)
            if (!id.empty()) codes_of[id].push_back({row.code, row.severity, rank > 0 && rank >= threshold});
    }
    for (auto& [id, codes] : codes_of) {
        const std::string key(id);
        // The configuration decided this rule already.
        if (settings.skip.contains(key) || settings.severities.contains(key)) continue;
        // Texts the lookup does not know as catalogue identifiers are left alone.
        const std::optional<Severity> current = default_severity(id);
        if (!current) continue;
        // Hadolint leaves these codes off; their rules stay off too.
        if (std::all_of(codes.begin(), codes.end(), [](const DefaultCode& c) { return c.severity == "ignore"; })) {
            // Reached when every remaining code of the rule is ignore, and skipping keeps the rule
            // off.
            settings.skip.insert(key);
            settings.items.push_back({codes_with_severities(codes), fmt::format("skip {}, off by default", id)});
            continue;
        }
        std::vector<DefaultCode> failing;
        std::vector<DefaultCode> passing;
        // Splits the codes by whether Hadolint's run would fail on them.
        for (const DefaultCode& code : codes) (code.fails ? failing : passing).push_back(code);
        if (!failing.empty() && !passing.empty()) {
            // One severity for codes that Hadolint's threshold parts: the
            // rule keeps failing the run on all of them.
            settings.items.push_back({codes_with_severities(codes),
                                      fmt::format("one rule, {}: kilnar fails on all of them, Hadolint on {} only", id,
                                                  codes_text(failing))});
        }
        const bool fails = !failing.empty();
        // Nothing changes when kilnar's default already fails exactly when Hadolint would; fails
        // is true if any code fails. Example: fail_on Warning, default Info, one error code: Info
        // >= Warning is false while fails is true, so an override follows.
        if ((*current >= fail_on) == fails) continue;
        // The override takes the highest severity among the codes that decide the outcome.
        const std::vector<DefaultCode>& deciding = fails ? failing : passing;
        Severity wanted = Severity::Info;
        // In the example, the error code gives wanted = Error, which reaches Warning, so the rule
        // gets severity error.
        for (const DefaultCode& code : deciding) wanted = std::max(wanted, kilnar_severity(code.severity));
        // At fail_on info, a passing style or ignore code still maps to Info and would fail, so no
        // override can keep Hadolint's verdict.
        if ((wanted >= fail_on) != fails) {
            // Style below an info threshold: kilnar has no lower severity.
            settings.items.push_back(
                {codes_with_severities(deciding),
                 fmt::format("no severity below info: {} fails at fail-on = \"info\"; skip it to keep the verdict",
                             id)});
            continue;
        }
        const std::string name(severity_name(wanted));
        settings.severities[key] = name;
        // Marks the override as carried; widening_notes and the rendered comment both read this.
        settings.severity_comments[key] = fmt::format("Hadolint's default for {}", codes_text(deciding));
        settings.items.push_back(
            {codes_with_severities(deciding), fmt::format("severity-overrides {} = {}", id, toml_quote(name))});
    }
}

// Matching is exact, so a differently cased name is recorded as format=<text> and yields no
// format.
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

// Delegates to the JSON string quoting helper.
std::string toml_quote(std::string_view text) { return json_quoted(text); }

std::string toml_quoted_list(const std::vector<std::string>& items) {
    std::vector<std::string> quoted;
    for (const std::string& item : items) quoted.push_back(toml_quote(item));
    return fmt::format("[{}]", join(quoted, ", "));
}

// Top-level keys come first because in TOML every key after a [table] header belongs to that
// table; the tables follow.
std::string render_hadolint_config(const HadolintSettings& settings) {
    std::string out = "# Generated from a Hadolint configuration. Review reported unmapped items.\n\n";
    if (!settings.skip.empty()) {
        // skip is a std::set, so identifiers come out sorted and once each; severities and labels
        // are maps and print sorted too.
        out += fmt::format("skip = {}\n", toml_quoted_list({settings.skip.begin(), settings.skip.end()}));
    }
    if (!settings.registries.empty())
        out += fmt::format("approved-registries = {}\n", toml_quoted_list(settings.registries));
    if (settings.strict_labels) out += fmt::format("strict-labels = {}\n", bool_text(*settings.strict_labels));
    if (settings.no_fail) out += fmt::format("no-fail = {}\n", bool_text(*settings.no_fail));
    if (settings.inline_suppressions) {
        out += fmt::format("inline-suppressions = {}\n", bool_text(*settings.inline_suppressions));
        // Hadolint then passed over its pragmas; read as directives they
        // would each break the policy.
        if (!*settings.inline_suppressions) out += "hadolint-pragmas = false\n";
    }
    if (settings.fail_on) out += fmt::format("fail-on = {}\n", toml_quote(*settings.fail_on));
    if (settings.format) out += fmt::format("format = {}\n", toml_quote(*settings.format));
    if (!settings.severities.empty()) {
        out += "\n[severity-overrides]\n";
        for (const auto& [id, severity] : settings.severities) {
            out += fmt::format("{} = {}", id, toml_quote(severity));
            // The label comment takes precedence when the label rule's severity came from the
            // schema.
            if (id == kLabelRule && settings.label_severity) out += kLabelSeverityComment;
            else if (const auto comment = settings.severity_comments.find(id);
                     comment != settings.severity_comments.end())
                out += fmt::format("  # {}", comment->second);
            out += '\n';
        }
    }
    if (!settings.labels.empty()) {
        out += "\n[required-labels]\n";
        for (const auto& [name, type] : settings.labels) {
            out += fmt::format("{} = {}\n", toml_quote(name), toml_quote(type));
        }
    }
    out += kShellcheckSection;
    return out;
}

}  // namespace kilnar

// --- reading the Hadolint file ------------------------------------------------

namespace kilnar {

namespace {

namespace fs = std::filesystem;

// Top-level keys read elsewhere in this file. Any other string key is reported as unmapped,
// including no-color and verbose, whose reasons come from unmapped_key_reason.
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
    // A tagged node is rejected even when its content is a string.
    if (!is_yaml_tagged(*value)) {
        if (const auto text = yaml_string(*value)) {
            texts.emplace_back(*text);
            return texts;
        }
        // An empty sequence gives an empty list, and one non-string item fails the whole key.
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
    // An absent key is no error; the inner optional stays empty, so callers can tell absent from
    // false.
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
    // Style becomes info because kilnar has nothing lower. Keys are read in this order, so a code
    // listed under both error and style ends at info, the later severity replacing the earlier
    // one.
    static constexpr std::pair<std::string_view, std::string_view> kSeverities[] = {
        {"error", "error"}, {"warning", "warning"}, {"info", "info"}, {"style", "info"}};
    for (const auto& [key, severity] : kSeverities) {
        auto codes = hadolint_string_list(*overrides, key);
        if (!codes) return std::move(codes).error();
        const std::string source = fmt::format("override.{}", key);
        for (const std::string& code : *codes) map_hadolint_code(code, severity, settings, source);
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
        // Label types are copied as written, not checked against any list.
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
    // A non-string threshold is ignored, with no item and no error.
    if (!text) return;
    // Lower-cased, so Warning and WARNING map alike; items and threshold hold the lower-cased
    // text.
    const std::string threshold = ascii_lower(*text);
    const std::string source = fmt::format("failure-threshold: {}", threshold);
    if (threshold == "none") {
        settings.no_fail = true;
        settings.items.push_back({source, "no-fail = true"});
        return;
    }
    if (threshold == "error" || threshold == "warning" || threshold == "info") settings.fail_on = threshold;
    else if (threshold == "style" || threshold == "ignore") settings.fail_on = "info";
    if (settings.fail_on) {
        settings.threshold = threshold;
        settings.items.push_back({source, fmt::format("fail-on = {}", toml_quote(*settings.fail_on))});
    } else {
        settings.items.push_back({source, "no counterpart: not a Hadolint severity"});
        // This entry is what makes carry_hadolint_verdict leave the verdict alone.
        settings.unmapped_settings.insert(fmt::format("failure-threshold={}", threshold));
    }
}

// Why a Hadolint key that kilnar.toml has no place for is left out.
std::string_view unmapped_key_reason(std::string_view key) {
    if (key == "no-color") return "use --color never or the NO_COLOR variable";
    if (key == "verbose") return "kilnar prints no progress";
    return "not a Hadolint setting kilnar knows";
}

// A boolean key that became a kilnar key of its own.
void add_bool_item(HadolintSettings& settings, std::string_view key, const std::optional<bool>& read,
                   std::string_view target, bool value) {
    // A key absent from the file gets no item.
    if (read) settings.items.push_back({std::string(key), fmt::format("{} = {}", target, bool_text(value))});
}

Result<HadolintSettings> read_hadolint(const YamlNode& root) {
    HadolintSettings settings;
    auto ignored = hadolint_string_list(root, "ignored");
    if (!ignored) return std::move(ignored).error();
    // With no severity, every mapped rule of an ignored code joins skip.
    for (const std::string& code : *ignored) map_hadolint_code(code, std::nullopt, settings);
    if (Status read = read_overrides(root, settings); !read) return std::move(read).error();
    auto registries = hadolint_string_list(root, "trustedRegistries");
    if (!registries) return std::move(registries).error();
    settings.registries = std::move(*registries);
    if (!settings.registries.empty()) settings.items.push_back({"trustedRegistries", "approved-registries"});
    if (Status read = read_label_schema(root, settings); !read) return std::move(read).error();
    if (!settings.labels.empty()) {
        std::string target = "required-labels";
        // If a label code already has a severity through override, it keeps it; otherwise the
        // label rule is pinned at warning, and label_severity records that the schema set it.
        if (!settings.severities.contains(std::string(kLabelRule))) {
            settings.severities.emplace(kLabelRule, kLabelSeverity);
            settings.label_severity = std::string(kLabelSeverity);
            target += fmt::format(", severity-overrides {} = {}", kLabelRule, toml_quote(kLabelSeverity));
        }
        settings.items.push_back({"label-schema", std::move(target)});
    }

    auto strict_labels = hadolint_bool(root, "strict-labels");
    if (!strict_labels) return std::move(strict_labels).error();
    settings.strict_labels = *strict_labels;
    auto no_fail = hadolint_bool(root, "no-fail");
    if (!no_fail) return std::move(no_fail).error();
    settings.no_fail = *no_fail;
    auto disable_pragma = hadolint_bool(root, "disable-ignore-pragma");
    if (!disable_pragma) return std::move(disable_pragma).error();
    if (*disable_pragma) settings.inline_suppressions = !**disable_pragma;
    add_bool_item(settings, "strict-labels", settings.strict_labels, "strict-labels",
                  settings.strict_labels.value_or(false));
    // Uses the value as read, which settings.no_fail still equals at this point.
    add_bool_item(settings, "no-fail", *no_fail, "no-fail", no_fail->value_or(false));
    if (settings.inline_suppressions) {
        settings.items.push_back(
            {"disable-ignore-pragma", *settings.inline_suppressions
                                          ? "inline-suppressions = true"
                                          : "inline-suppressions = false, hadolint-pragmas = false"});
    }

    // Read after no-fail, so threshold none sets no_fail to true even when no-fail: false was
    // given.
    read_failure_threshold(root, settings);
    if (const YamlNode* format = find_yaml_value(root, "format")) {
        if (const auto text = yaml_string(*format)) {
            // hadolint_output_format itself adds an unknown format to unmapped_settings.
            settings.format = hadolint_output_format(*text, settings.unmapped_settings);
            settings.items.push_back({fmt::format("format: {}", *text),
                                      settings.format ? fmt::format("format = {}", toml_quote(*settings.format))
                                                      : std::string("no counterpart: no such kilnar report format")});
        }
    }
    for (const YamlEntry& entry : root.entries()) {
        const auto key = yaml_string(*entry.key);
        // Non-string keys are skipped, not reported.
        if (!key) continue;
        if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), *key) == std::end(kKnownKeys)) {
            settings.unmapped_settings.emplace(*key);
            settings.items.push_back({std::string(*key), fmt::format("no counterpart: {}", unmapped_key_reason(*key))});
        }
    }
    // Listed unconditionally, matching the [shellcheck] section that render_hadolint_config
    // appends.
    settings.items.push_back({"(ShellCheck)", "[shellcheck] mode = \"auto\", as Hadolint always runs it"});
    return settings;
}

}  // namespace

Result<HadolintImport> import_hadolint(const fs::path& path, const DefaultSeverity& default_severity) {
    auto text = read_text_file(path);
    if (!text)
        return std::move(text).error().context(fmt::format("Failed to read Hadolint config '{}'", path.string()));
    auto document = parse_yaml_document(*text);
    if (!document) {
        return std::move(document).error().context(fmt::format("Invalid Hadolint YAML config '{}'", path.string()));
    }
    // A root that is a scalar or a sequence is rejected before any key is read.
    if (!document->root().is_mapping()) return hadolint_mapping_error(path);
    auto settings = read_hadolint(document->root());
    if (!settings) return std::move(settings).error();
    // An empty std::function means no lookup: no fail-on default and no carried overrides are
    // added.
    if (default_severity) carry_hadolint_verdict(*settings, default_severity);
    HadolintImport result;
    // Rendered after the verdict is carried, so carried overrides and fail-on appear in the text.
    result.config_text = render_hadolint_config(*settings);
    // The sets are copied in their sorted order, each entry once.
    result.unmapped_rules.assign(settings->unmapped_rules.begin(), settings->unmapped_rules.end());
    result.unmapped_settings.assign(settings->unmapped_settings.begin(), settings->unmapped_settings.end());
    result.imported_rules = settings->imported_rules;
    result.items = std::move(settings->items);
    // Needs treatments and the carried severity_comments, so it runs after carry_hadolint_verdict;
    // it does not read items, which were already moved out.
    result.notes = widening_notes(*settings);
    return result;
}

}  // namespace kilnar
