#pragma once
// What a lint run is asked for: its targets and the options that choose how
// they are linted and reported, resolved to the run's own types by whoever
// asks (the command line, or the language server for its documents). An
// option left unset falls back to the configuration, target by target.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/finding.hpp"
#include "records/run_modes.hpp"

namespace kilnar {

struct RunRequest {
    std::vector<std::string> files;  // as given: a path, "-" or a wildcard pattern
    std::optional<std::filesystem::path> config;
    std::optional<std::filesystem::path> messages;
    std::optional<std::string> preset;
    std::vector<std::string> category;
    std::vector<std::string> skip_category;
    std::optional<OutputFormat> format;
    std::optional<Severity> min_severity;
    std::optional<Severity> fail_on;
    std::vector<std::string> skip;
    std::vector<std::string> only;
    // The path standard input stands for, in reports and per-path settings.
    std::optional<std::string> stdin_filename;
    bool no_gribe = false;
    bool check_dockerignore = true;
    std::optional<WorkflowEngine> engine;
    std::vector<std::string> exclude;  // gitignore-style patterns, rooted at the current directory
    bool force_exclude = false;
    std::optional<ShellcheckMode> shellcheck;
    std::optional<std::filesystem::path> cache_dir;
    bool no_cache = false;
    bool no_fail = false;
    std::optional<std::filesystem::path> baseline;
    bool write_baseline = false;
    bool only_new = false;
    bool statistics = false;
    bool show_files = false;
    bool show_settings = false;
    // Apply the findings' fixes (`fix`, the unsafe ones too with
    // `unsafe_fixes`), or show them as a diff and change nothing (`diff`).
    bool fix = false;
    bool unsafe_fixes = false;
    bool diff = false;
};

}  // namespace kilnar
