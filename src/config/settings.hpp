#pragma once
// The configuration records: one settings layer, the override blocks and one
// loaded kilnar.toml. Values are kept exactly as written; case folding and
// checks happen where a value is validated or used.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kilnar {

using StringList = std::vector<std::string>;
using StringMap = std::map<std::string, std::string>;  // byte-wise key order

// One configuration layer. Every key may be unset (an unset key inherits from
// the layers below) except the two maps, which are empty when absent.
struct Settings {
    std::optional<StringList> skip;
    std::optional<std::string> min_severity;
    std::optional<std::string> fail_on;
    std::optional<bool> no_gribe;
    std::optional<bool> no_fail;
    std::optional<std::string> format;
    std::optional<StringList> categories;
    std::optional<StringList> skip_categories;
    StringMap severity_overrides;
    std::optional<bool> inline_suppressions;
    std::optional<bool> require_suppression_reason;
    std::optional<std::string> suppression_reason_pattern;
    std::optional<bool> require_suppression_expiration;
    std::optional<std::uint64_t> max_suppression_days;
    std::optional<bool> report_unused_suppressions;
    std::optional<bool> hadolint_pragmas;  // read Hadolint's ignore pragmas too
    std::optional<bool> buildkit_checks;   // honour BuildKit's `# check=` directive
    std::optional<StringList> approved_registries;
    std::optional<StringList> extend_approved_registries;
    std::optional<StringList> approved_base_images;
    std::optional<StringList> extend_approved_base_images;
    StringMap required_labels;
    std::optional<bool> strict_labels;
    // Fixes: whether a lint rewrites files with their findings' fixes, the
    // rules whose fixes apply (all when unset) or never apply, and whether
    // fixes that may change the build apply too.
    std::optional<bool> fix;
    std::optional<StringList> fixable;
    std::optional<StringList> unfixable;
    std::optional<bool> unsafe_fixes;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// One [[overrides]] block.
struct PathOverride {
    Settings settings;
    StringList paths;  // glob patterns
    std::optional<std::string> preset;
    // The directory of the file that declared the block; set by the loader.
    std::filesystem::path base_dir;

    friend bool operator==(const PathOverride&, const PathOverride&) = default;
};

struct ShellcheckSettings {
    std::optional<std::string> mode;
    StringList exclude;
    std::optional<std::uint64_t> timeout;  // seconds per ShellCheck call
    std::optional<bool> cache;             // keep answers between runs; on when unset
    // In auto mode, say once per run that shellcheck is not installed (set by
    // a configuration imported from Hadolint, which always runs it).
    std::optional<bool> warn_if_missing;

    friend bool operator==(const ShellcheckSettings&, const ShellcheckSettings&) = default;
};

struct WorkflowSettings {
    std::optional<std::string> engine;

    friend bool operator==(const WorkflowSettings&, const WorkflowSettings&) = default;
};

// Gitignore-style patterns of one file's `exclude` and `extend-exclude`,
// rooted at that file's directory.
struct RootedPatterns {
    StringList patterns;
    std::filesystem::path base_dir;

    friend bool operator==(const RootedPatterns&, const RootedPatterns&) = default;
};

// One configuration. A loaded one has `extends`, `exclude` and
// `extend-exclude` empty and `preset` unset, all having been applied.
struct KilnarConfig {
    Settings settings;
    StringList extends;  // written as one string or a list of strings
    std::optional<std::string> preset;
    // Paths the walk leaves out: `exclude` replaces what the inherited files
    // exclude, `extend-exclude` adds to it.
    std::optional<StringList> exclude;
    StringList extend_exclude;
    std::vector<RootedPatterns> exclusions;  // loaded: inherited files first
    ShellcheckSettings shellcheck;
    WorkflowSettings workflow;
    std::vector<PathOverride> overrides;  // file order; inherited blocks first

    friend bool operator==(const KilnarConfig&, const KilnarConfig&) = default;
};

}  // namespace kilnar
