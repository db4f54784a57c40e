#pragma once
// The resolved options of one lint target, built by the run driver from the
// target's effective settings and the command line, and lent to rule
// selection, the lint driver, the policy checks, the suppression step, the
// ShellCheck bridge, the build-context checks and post-processing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/finding.hpp"
#include "records/run_modes.hpp"

namespace kilnar {

struct LintOptions {
    // Rule selection: lists may hold any ASCII case; empty means not given.
    std::vector<std::string> skip;
    std::vector<std::string> only;
    std::vector<std::string> categories;
    std::vector<std::string> skip_categories;

    std::vector<std::string> shellcheck_exclude;         // upper-cased SC codes
    std::map<std::string, Severity> severity_overrides;  // upper-cased rule id, byte order
    Severity min_severity = Severity::Info;
    Severity fail_on = Severity::Error;  // a finding this severe fails the run
    bool no_gribe = false;
    bool no_fail = false;  // the target's findings never fail the run

    // Inline suppressions.
    std::optional<std::uint64_t> max_suppression_days;
    std::optional<std::string> suppression_reason_pattern;
    bool inline_suppressions = true;
    bool require_suppression_reason = false;
    bool require_suppression_expiration = false;
    bool report_unused_suppressions = false;
    bool hadolint_pragmas = true;  // Hadolint's ignore pragmas count as directives
    bool buildkit_checks = true;   // BuildKit's `# check=` directive skips and raises its checks

    // Policy.
    std::optional<std::vector<std::string>> approved_registries;
    std::optional<std::vector<std::string>> approved_base_images;
    std::map<std::string, std::string> required_labels;  // label name to format, byte order
    bool strict_labels = false;

    // Fixes: rule identifiers in upper case (`fixable` unset: every rule),
    // and whether fixes that may change the build are applied too.
    std::optional<std::vector<std::string>> fixable;
    std::vector<std::string> unfixable;
    bool unsafe_fixes = false;
    bool fix = false;  // the target is rewritten with its fixes

    bool check_ignore_file = false;
    WorkflowEngine engine = WorkflowEngine::Docker;
    ShellcheckMode shellcheck_mode = ShellcheckMode::Off;
};

}  // namespace kilnar
