#pragma once
// The one table of the settings keys of a kilnar.toml layer: the reader
// takes its keys from it, `init` writes its reference lines, and
// `--show-settings` shows each key's applied value through it. A new key is
// one row here (and its field in Settings and LintOptions).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "config/settings.hpp"
#include "records/lint_options.hpp"
#include "records/run_modes.hpp"

namespace kilnar {

using ListField = std::optional<StringList> Settings::*;
using StringField = std::optional<std::string> Settings::*;
using BoolField = std::optional<bool> Settings::*;
using CountField = std::optional<std::uint64_t> Settings::*;
using MapField = StringMap Settings::*;

// What a target is linted with, settled: the one record the applied values
// are read from.
struct AppliedSettings {
    const LintOptions& options;
    OutputFormat format;
};

struct SettingsKey {
    std::string_view name;
    std::variant<ListField, StringField, BoolField, CountField, MapField> field;
    // The key's commented lines in the starter kilnar.toml, with the heading
    // or explanation that goes before them.
    std::string_view reference;
    // The value the lint applies, written as kilnar.toml writes it (for a
    // table key, its body of `key = value` lines); none when there is nothing
    // to show: an unset key without default, or an `extend-` list, which is
    // already part of the list it extends.
    std::optional<std::string> (*applied)(const AppliedSettings&);
};

// Every settings key, in the order the starter file and `--show-settings`
// list them.
std::span<const SettingsKey> settings_keys();

// The settings key named `name` exactly, or null.
const SettingsKey* find_settings_key(std::string_view name);

// The applied settings, one `key = value` line per key in table order, then
// each table key that is not empty as a `[key]` table.
std::string applied_settings_text(const AppliedSettings& applied);

// The reference lines of every key, in table order.
std::string settings_reference_text();

}  // namespace kilnar
