#pragma once
// Calling the `shellcheck` program: one script on standard input, or many
// scripts as temporary files in one call. Both return diagnostics whose
// columns are already byte columns of the script lines.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shellcheck/diagnostics.hpp"
#include "support/error.hpp"

namespace kilnar {

// How a ShellCheck call failed: the program is missing, the call was ended
// at its output limit or at its time limit (ShellcheckLimits), or anything
// else.
enum class ShellcheckFailureKind { Other, NotFound, LimitHit, TimedOut };

// A failed analysis, never an answer: its findings are the integration
// failure's.
struct ShellcheckFailure {
    Error error;
    ShellcheckFailureKind kind = ShellcheckFailureKind::Other;

    friend bool operator==(const ShellcheckFailure&, const ShellcheckFailure&) = default;
};

// Whether the failure's chain holds the operating system's not-found error
// (no `shellcheck` on PATH).
bool is_not_found_error(const ShellcheckFailure& failure);

// The default time limit of one call, and the most a call may write.
inline constexpr std::chrono::seconds kDefaultShellcheckTimeout{60};
inline constexpr std::size_t kShellcheckOutputLimit = std::size_t{64} << 20;

// The bounds of one ShellCheck call. A call that passes one is killed and
// fails: "ShellCheck timed out after 60 s", "ShellCheck wrote more than
// 64 MiB of output". The time is per script: a batched call of n scripts
// may take n times as long.
struct ShellcheckLimits {
    std::chrono::seconds time = kDefaultShellcheckTimeout;
    std::size_t output = kShellcheckOutputLimit;
};

// Diagnostics of a completed analysis, or why there are none.
using ScriptAnalysis = std::variant<std::vector<Diagnostic>, ShellcheckFailure>;

// The arguments of the one-script call:
// --format=json --shell SHELL [--exclude=CODE]... -
std::vector<std::string> shellcheck_arguments(std::string_view shell, const std::vector<std::string>& exclude);

// One child for one script, the script on its standard input.
ScriptAnalysis analyse_script(std::string_view script, std::string_view shell, const std::vector<std::string>& exclude,
                              const ShellcheckLimits& limits = {});

// One child for many scripts of one shell, each written to a file of a
// private temporary directory (--format=json1), with the time limit times
// the number of scripts. A failure of the call as a whole (start, limit,
// exit code, output) fails every script; callers then ask each script on
// its own, except after the output limit, which ends the call for all of
// its scripts.
// `configuration`, when given, is written beside the scripts as their
// .shellcheckrc: the text of the file a call in the working directory
// reads, so that the batch is checked as the single calls would be.
std::variant<std::vector<std::vector<Diagnostic>>, ShellcheckFailure> analyse_batch(
    const std::vector<std::string_view>& scripts, std::string_view shell, const std::vector<std::string>& exclude,
    const ShellcheckLimits& limits = {}, const std::optional<std::string>& configuration = std::nullopt);

// What `program --version` writes: the text that tells one ShellCheck
// release from another. Fails when the call fails or exits with another
// code than 0.
Result<std::string> shellcheck_version(const std::filesystem::path& program, const ShellcheckLimits& limits = {});

// The configuration file ShellCheck reads for a script in `dir`: the first
// .shellcheckrc or shellcheckrc in it or a parent.
std::optional<std::filesystem::path> shellcheck_configuration_file(std::filesystem::path dir);

// Whether a script read from a file of `dir` is checked under the same
// ShellCheck configuration file as one read from standard input in `cwd`:
// ShellCheck looks for .shellcheckrc or shellcheckrc in the script's
// directory and its parents, or the working directory's for standard input.
bool same_shellcheck_configuration(const std::filesystem::path& dir, const std::filesystem::path& cwd);

}  // namespace kilnar
