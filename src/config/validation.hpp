#pragma once
// Value checks that follow reading: rule identifiers, severity, format and
// category names, label formats, glob patterns, regular expressions, the day
// limit, the ShellCheck and workflow settings and the override blocks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "support/error.hpp"

namespace kilnar {

// Where the value that failed is written in a configuration table: the keys
// down to it (inside override block `block`, counted among the merged
// blocks, when set), then the list entry with the text `entry`, if it is one.
// `at_key`: the key itself is at fault (a table key naming no rule).
struct ValuePlace {
    std::optional<std::size_t> block;
    std::vector<std::string> keys;
    std::optional<std::string> entry;
    bool at_key = false;
};

// Checks a loaded configuration: its merged settings ("configuration"), the
// ShellCheck and workflow settings, then each override block (its patterns,
// its preset and its own settings as "path override"). The first failure is
// returned. `place`, when given, receives where the failing value is.
Status validate_config(const KilnarConfig& config, ValuePlace* place = nullptr);

// Checks one settings record; every message ends with " in " and `label`.
Status validate_settings(const Settings& settings, std::string_view label, ValuePlace* place = nullptr);

}  // namespace kilnar
