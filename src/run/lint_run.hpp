#pragma once
// One lint run from its request to its exit status.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "messages/message_files.hpp"
#include "messages/message_overrides.hpp"
#include "output/baseline.hpp"
#include "records/file_report.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"
#include "run/run_request.hpp"
#include "run/target_options.hpp"
#include "support/error.hpp"
#include "support/paths.hpp"

namespace kilnar {

Result<RunChoices> run_choices(const KilnarConfig& config, const RunRequest& request);

// The run's configuration: the `--config` file, else the kilnar.toml found
// from `cwd` upward.
Result<KilnarConfig> run_config(const RunRequest& request, const CurrentDir& cwd);

// A target's lint options: its effective settings, settled.
Result<LintOptions> target_lint_options(const KilnarConfig& config, const RunRequest& request,
                                        const RunChoices& choices, const std::filesystem::path& path,
                                        const CurrentDir& cwd);

// A lint run: the exit status (0 passed or waived, 1 failed or nothing to
// lint), or an error for the top-level report.
Result<int> lint_run(const RunRequest& request);

// The --statistics table: one line per rule, its count, identifier and title,
// the most frequent first.
std::string format_rule_statistics(const std::map<std::string, std::uint64_t>& counts);

// For each finding of `report`, whether the loaded baseline holds its
// fingerprint; empty without a baseline.
std::vector<bool> baseline_accepted(const FileReport& report, const std::optional<BaselineSet>& baseline);

// The rule identifiers a message file may name: the catalogue's.
KnownRuleIds catalogue_rule_ids();

// The run's message overrides: the personal and repository files and the
// `--messages` file, checked against the rule catalogue. The repository's
// file is looked for from `project_start`, else from the current directory.
Result<MessageOverrideSet> load_run_message_overrides(const std::optional<std::filesystem::path>& extra,
                                                      const std::optional<std::filesystem::path>& project_start = {});

// True when a finding reaches the target's fail-on threshold and is not
// accepted (`accepted`, by position, as `baseline_accepted` gives it).
bool any_failing_finding(const std::vector<Finding>& findings, const std::vector<bool>& accepted, Severity fail_on);

// Drops every accepted finding and its fingerprint (`--only-new`); nothing
// without a baseline.
void retain_new_findings(FileReport& report, const std::vector<bool>& accepted);

}  // namespace kilnar
