#pragma once
// Effective settings per Dockerfile path: the configuration's settings with
// every matching [[overrides]] block laid over them in order.
#include <filesystem>
#include <string_view>

#include "config/settings.hpp"
#include "support/error.hpp"
#include "support/glob.hpp"
#include "support/paths.hpp"

namespace kilnar {

// An override pattern; a pattern that does not compile fails with
// "Invalid path override glob pattern '{}'" and the glob's message as cause.
Result<Glob> compile_override_pattern(std::string_view pattern);

// Each block's patterns are tried against the target's resolved absolute
// path, its path relative to the block's `base_dir` and its path relative to
// the current directory. The result is validated as "effective configuration".
Result<Settings> settings_for_path(const KilnarConfig& config, const std::filesystem::path& target,
                                   const CurrentDir& cwd);
Result<Settings> settings_for_path(const KilnarConfig& config, const std::filesystem::path& target);

}  // namespace kilnar
