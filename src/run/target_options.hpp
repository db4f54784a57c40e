#pragma once
// Per-target settings and lint options: the configuration's settings for the
// target's path with the command line laid over them, then the options that
// rule selection, the lint driver and post-processing read.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "config/settings.hpp"
#include "records/lint_options.hpp"
#include "run/run_request.hpp"
#include "support/error.hpp"
#include "support/paths.hpp"

namespace kilnar {

Result<Settings> effective_config_for_path(const KilnarConfig& config, const RunRequest& request,
                                           const std::filesystem::path& path);
// The same with the current directory already read: a run reads it once for
// all its targets.
Result<Settings> effective_config_for_path(const KilnarConfig& config, const RunRequest& request,
                                           const std::filesystem::path& path, const CurrentDir& cwd);

// The choices made once per run.
struct RunChoices {
    ShellcheckMode mode = ShellcheckMode::Off;
    WorkflowEngine engine = WorkflowEngine::Docker;
    OutputFormat format = OutputFormat::Terminal;
    bool no_gribe = false;  // the command line's, else the top-level settings'
    bool no_fail = false;
};

// Every setting of the target settled once: the command line over the
// target's effective settings over the run's choices over the defaults.
Result<LintOptions> resolve_lint_options(const Settings& settings, const RunRequest& request, const RunChoices& choices,
                                         const StringList& shellcheck_exclude);

// A configured severity name ("info", "warning", "error", any ASCII case).
// Any other name is warned about on standard error and yields none.
std::optional<Severity> parse_config_severity(const std::optional<std::string>& name);

// One `severity-overrides` entry: the upper-cased rule identifier with its
// severity, or "Invalid severity override for {rule}".
Result<std::pair<std::string, Severity>> parse_severity_override(const std::string& rule, const std::string& value);

// `--format` when given, else the configured name (any ASCII case); an
// unknown configured name is warned about and yields none.
std::optional<OutputFormat> resolve_output_format(std::optional<OutputFormat> cli_format,
                                                  const std::optional<std::string>& configured);

}  // namespace kilnar
