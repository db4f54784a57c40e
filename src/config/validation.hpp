#pragma once
// Value checks that follow reading: rule identifiers, severity, format and
// category names, label formats, glob patterns, regular expressions, the day
// limit, the ShellCheck and workflow settings and the override blocks.
#include <string_view>

#include "config/settings.hpp"
#include "support/error.hpp"

namespace kilnar {

// Checks a loaded configuration: its merged settings ("configuration"), the
// ShellCheck and workflow settings, then each override block (its patterns,
// its preset and its own settings as "path override"). The first failure is
// returned.
Status validate_config(const KilnarConfig& config);

// Checks one settings record; every message ends with " in " and `label`.
Status validate_settings(const Settings& settings, std::string_view label);

}  // namespace kilnar
