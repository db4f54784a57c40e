#pragma once
// Calling the `shellcheck` program: one script on standard input, or many
// scripts as temporary files in one call. Both return diagnostics whose
// columns are already byte columns of the script lines.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shellcheck/diagnostics.hpp"
#include "support/error.hpp"

namespace kilnar {

// A failed analysis. `not_found` marks an error whose chain holds the
// operating system's not-found error (no `shellcheck` on PATH).
struct ShellcheckFailure {
    Error error;
    bool not_found = false;

    friend bool operator==(const ShellcheckFailure&, const ShellcheckFailure&) = default;
};

bool is_not_found_error(const ShellcheckFailure& failure);

// Diagnostics of a completed analysis, or why there are none.
using ScriptAnalysis = std::variant<std::vector<Diagnostic>, ShellcheckFailure>;

// The arguments of the one-script call:
// --format=json --shell SHELL [--exclude=CODE]... -
std::vector<std::string> shellcheck_arguments(std::string_view shell, const std::vector<std::string>& exclude);

// One child for one script, the script on its standard input.
ScriptAnalysis analyse_script(std::string_view script, std::string_view shell, const std::vector<std::string>& exclude);

// One child for many scripts of one shell, each written to a file of a
// private temporary directory (--format=json1). A failure of the call as a
// whole (start, exit code, output) fails every script; callers then ask
// each script on its own.
std::variant<std::vector<std::vector<Diagnostic>>, ShellcheckFailure> analyse_batch(
    const std::vector<std::string_view>& scripts, std::string_view shell, const std::vector<std::string>& exclude);

// Whether a script read from a file of `dir` is checked under the same
// ShellCheck configuration file as one read from standard input in `cwd`:
// ShellCheck looks for .shellcheckrc or shellcheckrc in the script's
// directory and its parents, or the working directory's for standard input.
bool same_shellcheck_configuration(const std::filesystem::path& dir, const std::filesystem::path& cwd);

}  // namespace kilnar
