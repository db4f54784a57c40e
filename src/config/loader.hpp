#pragma once
// Finding and loading kilnar.toml: the upward search, `extends` chains with
// their presets merged into one configuration, then validation.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "support/error.hpp"
#include "support/paths.hpp"

namespace kilnar {

// Looks for kilnar.toml from the current directory upward, stopping after a
// directory that holds `.git`, and loads the first one found. Finding none
// (or no current directory) yields the empty configuration.
Result<KilnarConfig> discover_config(const CurrentDir& cwd);
Result<KilnarConfig> discover_config();
// The kilnar.toml that discover_config loads, if any.
std::optional<std::filesystem::path> discover_config_path(const CurrentDir& cwd);

// Loads the file with its whole `extends` chain and validates the result. A
// value that fails is named by the file that holds it, its key and line.
// A relative path is taken against the current directory.
Result<KilnarConfig> load_config(const std::filesystem::path& path, const CurrentDir& cwd);
Result<KilnarConfig> load_config(const std::filesystem::path& path);

// One file and everything it extends, merged; `chain` holds the resolved
// paths of the files being loaded, outermost first, for the cycle check.
Result<KilnarConfig> load_config_file(const std::filesystem::path& path, std::vector<std::filesystem::path>& chain,
                                      const CurrentDir& cwd);

// "Invalid config file '{}': {}" for the resolved path and the reader's message.
Error config_parse_error(const std::filesystem::path& resolved, std::string_view reader_message);

}  // namespace kilnar
