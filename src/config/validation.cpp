/*
 * Checks the values of a configuration that has already been read and merged, and stops at the
 * first value that fails. `validate_settings` runs a fixed sequence of per-setting checks.
 * `validate_config` runs that sequence on the top-level settings, then the ShellCheck,
 * workflow-engine and exclusion checks, then each override block. Every check shares one
 * `ValuePlace` out-parameter and sets it only on failure. That place is copied to the caller's
 * pointer only when a check fails, and for an override block it is also tagged with the block's
 * index.
 */
#include "config/validation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "config/merge.hpp"
#include "config/path_settings.hpp"
#include "config/workflow_engine.hpp"
#include "hadolint/hadolint_codes.hpp"
#include "records/run_modes.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/glob.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {
namespace {

// An absent list yields a static empty list, so each check loops the same way whether or not the
// key was set; the reference stays valid for the program's life.
const StringList& entries(const std::optional<StringList>& list) {
    static const StringList none;
    return list ? *list : none;
}

// A catalogue identifier, or a ShellCheck code: both name findings that can
// be skipped and given another severity.
bool is_known_rule_id(std::string_view id) {
    // A ShellCheck code is accepted as is. Any other id is upper-cased, so "abc1" matches a
    // catalogue id "ABC1", but never a catalogue id that has lower-case letters.
    if (is_shellcheck_code(id)) return true;
    const std::string upper = ascii_upper(id);
    const auto catalogue = rule_catalogue();
    return std::any_of(catalogue.begin(), catalogue.end(), [&](const Rule& rule) { return rule.id == upper; });
}

bool is_one_of(std::string_view value, std::span<const std::string_view> names) {
    // Matching ignores ASCII case, so "Warning" passes the severity check.
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return ascii_iequals(value, name); });
}

// These build a `ValuePlace` outside any override block. `entry_place` points at one list entry
// under a single key. `table_key_place` marks the key itself as the fault, for a table key that
// names nothing valid.
ValuePlace key_place(std::vector<std::string> keys) { return {std::nullopt, std::move(keys), std::nullopt, false}; }
ValuePlace entry_place(std::string key, std::string entry) {
    return {std::nullopt, {std::move(key)}, std::move(entry), false};
}
ValuePlace table_key_place(std::string table, std::string key) {
    return {std::nullopt, {std::move(table), std::move(key)}, std::nullopt, true};
}

Status check_rule_ids(const Settings& settings, std::string_view label, ValuePlace& place) {
    auto unknown = [&](std::string_view id) {
        return Error(fmt::format("Unknown rule ID '{}' in {}{}", id, label, hadolint_hint(id)));
    };
    // The lists are checked in this order, so an unknown id in `skip` is reported before one in
    // `unfixable`.
    const std::pair<std::string_view, const std::optional<StringList>*> lists[] = {
        {"skip", &settings.skip}, {"fixable", &settings.fixable}, {"unfixable", &settings.unfixable}};
    for (const auto& [key, list] : lists) {
        for (const auto& id : entries(*list)) {
            if (is_known_rule_id(id)) continue;
            place = entry_place(std::string(key), id);
            return unknown(id);
        }
    }
    // Override keys are checked here, before `check_severities` looks at their values, so an entry
    // with both an unknown id and an unknown severity reports the id.
    for (const auto& [id, severity] : settings.severity_overrides) {
        if (is_known_rule_id(id)) continue;
        place = table_key_place("severity-overrides", id);
        return unknown(id);
    }
    return {};
}

Status check_severities(const Settings& settings, std::string_view label, ValuePlace& place) {
    static constexpr std::array<std::string_view, 3> names{"info", "warning", "error"};
    std::vector<std::pair<std::string_view, ValuePlace>> values;
    // Candidates are gathered in report order: min-severity, fail-on, then each override's value.
    // The place points at the value, not the key.
    if (settings.min_severity) values.emplace_back(*settings.min_severity, key_place({"min-severity"}));
    if (settings.fail_on) values.emplace_back(*settings.fail_on, key_place({"fail-on"}));
    for (const auto& [id, severity] : settings.severity_overrides) {
        values.emplace_back(severity, key_place({"severity-overrides", id}));
    }
    for (auto& [value, where] : values) {
        if (is_one_of(value, names)) continue;
        place = std::move(where);
        return Error(fmt::format("Unknown severity '{}' in {}", value, label));
    }
    return {};
}

Status check_format(const Settings& settings, std::string_view label, ValuePlace& place) {
    if (settings.format && !is_one_of(*settings.format, kOutputFormatNames)) {
        place = key_place({"format"});
        return Error(fmt::format("Unknown output format '{}' in {}", *settings.format, label));
    }
    return {};
}

Status check_categories(const Settings& settings, std::string_view label, ValuePlace& place) {
    const std::pair<std::string_view, const std::optional<StringList>*> lists[] = {
        {"categories", &settings.categories},
        {"skip-categories", &settings.skip_categories},
    };
    for (const auto& [key, list] : lists) {
        for (const auto& category : entries(*list)) {
            if (is_one_of(category, category_names())) continue;
            place = entry_place(std::string(key), category);
            return Error(fmt::format("Unknown rule category '{}' in {}", category, label));
        }
    }
    return {};
}

// Names match in any ASCII case, but the "regex:" prefix must be spelled exactly. With
// "regex:^v[0-9]+", only "^v[0-9]+" is compiled.
Status check_label_format(std::string_view format) {
    static constexpr std::array<std::string_view, 7> names{"text", "url", "semver", "hash", "rfc3339", "spdx", "email"};
    if (is_one_of(format, names)) return {};
    constexpr std::string_view prefix = "regex:";
    if (!format.starts_with(prefix)) {
        return Error("expected text, url, semver, hash, rfc3339, spdx, email, or regex:<pattern>");
    }
    auto regex = UserPattern::compile(format.substr(prefix.size()));
    if (!regex) return regex.error().context("invalid regular expression");
    return {};
}

Status check_required_labels(const Settings& settings, std::string_view label, ValuePlace& place) {
    for (const auto& [name, format] : settings.required_labels) {
        // A name made only of white space counts as empty; its key is the fault.
        if (trim_white_space(name).empty()) {
            place = table_key_place("required-labels", name);
            return Error(fmt::format("Required label names cannot be empty in {}", label));
        }
        // A bad format points at the value under the label's key, and the compile error is wrapped
        // with the label name.
        if (Status status = check_label_format(format); !status) {
            place = key_place({"required-labels", name});
            return status.error().context(fmt::format("Invalid format for required label '{}' in {}", name, label));
        }
    }
    return {};
}

Status check_allowlists(const Settings& settings, std::string_view label, ValuePlace& place) {
    const std::pair<std::string_view, const std::optional<StringList>*> lists[] = {
        {"approved-registries", &settings.approved_registries},
        {"extend-approved-registries", &settings.extend_approved_registries},
        {"approved-base-images", &settings.approved_base_images},
        {"extend-approved-base-images", &settings.extend_approved_base_images},
    };
    for (const auto& [key, list] : lists) {
        for (const auto& pattern : entries(*list)) {
            // Patterns that are blank after trimming are refused before compiling, with their own
            // message.
            if (trim_white_space(pattern).empty()) {
                place = entry_place(std::string(key), pattern);
                return Error(fmt::format("Empty glob pattern in {} in {}", key, label));
            }
            if (auto glob = Glob::compile(pattern); !glob) {
                place = entry_place(std::string(key), pattern);
                return glob.error().context(fmt::format("Invalid glob pattern '{}' in {} in {}", pattern, key, label));
            }
        }
    }
    return {};
}

Status check_day_limit(const Settings& settings, std::string_view label, ValuePlace& place) {
    constexpr std::uint64_t max_days = 365000;
    // The limit itself is allowed: 365000 passes and 365001 fails.
    if (settings.max_suppression_days && *settings.max_suppression_days > max_days) {
        place = key_place({"max-suppression-days"});
        return Error(fmt::format("max-suppression-days cannot exceed {} in {}", max_days, label));
    }
    return {};
}

Status check_reason_pattern(const Settings& settings, std::string_view label, ValuePlace& place) {
    if (!settings.suppression_reason_pattern) return {};
    if (auto regex = UserPattern::compile(*settings.suppression_reason_pattern); !regex) {
        place = key_place({"suppression-reason-pattern"});
        return regex.error().context(fmt::format("Invalid suppression-reason-pattern in {}", label));
    }
    return {};
}

Status check_shellcheck(const ShellcheckSettings& shellcheck, ValuePlace& place) {
    if (shellcheck.mode) {
        // The mode is compared lower-cased, but the message quotes it as written.
        const std::string mode = ascii_lower(*shellcheck.mode);
        if (mode != "off" && mode != "auto" && mode != "required") {
            place = key_place({"shellcheck", "mode"});
            return Error(
                fmt::format("Unknown ShellCheck mode '{}'; expected off, auto, or required", *shellcheck.mode));
        }
    }
    // A day is far beyond any real call; zero would fail every call at once.
    constexpr std::uint64_t max_timeout = 86400;
    // Timeouts from 1 to 86400 seconds are allowed; 0 and 86401 are both refused.
    if (shellcheck.timeout && (*shellcheck.timeout == 0 || *shellcheck.timeout > max_timeout)) {
        place = key_place({"shellcheck", "timeout"});
        return Error(fmt::format("Invalid ShellCheck timeout {}; expected a number of seconds from 1 to {}",
                                 *shellcheck.timeout, max_timeout));
    }
    return {};
}

Status check_exclusions(const ShellcheckSettings& shellcheck, ValuePlace& place) {
    for (const auto& code : shellcheck.exclude) {
        if (!is_shellcheck_code(code)) {
            // Unlike the helpers above, this place names the entry under the nested
            // `shellcheck.exclude` keys.
            place = {std::nullopt, {"shellcheck", "exclude"}, code, false};
            return Error(fmt::format("Invalid ShellCheck exclusion '{}'; expected an SC#### rule ID", code));
        }
    }
    return {};
}

// `place` is left relative to the block; the caller names the block.
Status check_override(const PathOverride& block, ValuePlace& place) {
    // The block's own settings are checked last, so a bad path or preset is reported before any
    // setting in the block.
    if (block.paths.empty()) {
        place = key_place({"paths"});
        return Error("Every [[overrides]] block must contain at least one path pattern");
    }
    for (const auto& pattern : block.paths) {
        if (auto glob = compile_override_pattern(pattern); !glob) {
            place = entry_place("paths", pattern);
            return std::move(glob).error();
        }
    }
    if (auto preset = preset_settings(block.preset); !preset) {
        place = key_place({"preset"});
        return std::move(preset).error();
    }
    // The nested check writes into the same `place`, so its keys stay relative to the block.
    return validate_settings(block.settings, "path override", &place);
}

}  // namespace

Status validate_settings(const Settings& settings, std::string_view label, ValuePlace* place) {
    ValuePlace found;
    // The first check to fail decides the error and its place; the later checks do not run.
    for (const auto check : {check_rule_ids, check_severities, check_format, check_categories, check_required_labels,
                             check_allowlists, check_day_limit, check_reason_pattern}) {
        if (Status status = check(settings, label, found); !status) {
            if (place != nullptr) *place = std::move(found);
            return status;
        }
    }
    return {};
}

Status validate_config(const KilnarConfig& config, ValuePlace* place) {
    ValuePlace found;
    // Each later step runs only while `status` still holds, which fixes the order in which errors
    // are reported.
    Status status = validate_settings(config.settings, "configuration", &found);
    if (status) status = check_shellcheck(config.shellcheck, found);
    if (status) {
        // An unset engine parses as docker, so only an unrecognised spelling fails here.
        if (auto engine = parse_workflow_engine(config.workflow.engine); !engine) {
            found = key_place({"workflow", "engine"});
            status = std::move(engine).error();
        }
    }
    if (status) status = check_exclusions(config.shellcheck, found);
    for (std::size_t index = 0; status && index < config.overrides.size(); ++index) {
        status = check_override(config.overrides[index], found);
        // The block index is added after `check_override` fills in the keys, so the place becomes
        // block plus relative keys.
        if (!status) found.block = index;
    }
    if (!status && place != nullptr) *place = std::move(found);
    return status;
}

}  // namespace kilnar
