#pragma once
// Target discovery: FILE arguments (none means ".") become the run's lint
// targets, each a Dockerfile (or "-" for standard input) with the absolute
// build-context directory its build-context checks use. Wildcard arguments
// are expanded, directories walked with gitignore-style filtering, and
// problems met on the way become warnings for the caller to print on
// standard error; discovery itself never fails.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/run_modes.hpp"
#include "repository/directory_walker.hpp"
#include "repository/path_exclusions.hpp"
#include "support/paths.hpp"

namespace kilnar {

// Paths are kept as plain text: a run can have many thousand targets, and a
// std::filesystem::path keeps a list of its components besides its text.
struct LintTarget {
    // As reported: relative to the current directory when the file lies
    // below it, else absolute; exactly "-" for standard input.
    std::string path;
    std::string context;  // absolute, canonical when it exists
    // The file's size when discovery took it from a stat of its own, so
    // that reading it needs no read to find the end; not part of what the
    // target is.
    std::optional<std::uint64_t> size{};

    friend bool operator==(const LintTarget& a, const LintTarget& b) {
        return a.path == b.path && a.context == b.context;
    }
};

// A file with a Dockerfile's name that a directory walk passed by as the
// template of one: `path` as a target's would be reported, `reason` what
// gave it away ("its name ends with .in", "its first line starts with {{").
struct SkippedTemplate {
    std::string path;
    std::string reason;

    friend bool operator==(const SkippedTemplate&, const SkippedTemplate&) = default;
};

struct DiscoveryResult {
    std::vector<LintTarget> targets;    // by absolute Dockerfile path, then context; "-" last
    std::vector<std::string> warnings;  // in the order they arose
    // In the order of the walks; --show-files names them.
    std::vector<SkippedTemplate> skipped_templates;
    // Every path named was left out by --force-exclude: nothing was asked
    // to be linted, which is no failure (a hook that names only excluded files).
    bool all_named_excluded = false;
};

// What a run leaves out: `patterns` hold for everything discovery finds
// (walked files, wildcard matches, the Dockerfiles of build definitions);
// paths named on the command line only with `force` (--force-exclude).
struct DiscoveryExclusions {
    const PathExclusions* patterns = nullptr;
    bool force = false;
};

// On threads of its own, or on the run's `workers`.
DiscoveryResult discover_repository(const std::vector<std::string>& paths, WorkflowEngine engine);
DiscoveryResult discover_repository(const std::vector<std::string>& paths, WorkflowEngine engine, WorkerPool& workers,
                                    DiscoveryExclusions exclusions = {});

// The targets registered so far, keyed by (absolute Dockerfile path or "-",
// absolute context) in component-wise path order; the first registration of
// a key wins.
class TargetMap {
public:
    // `reported` becomes the target's path; its context is `key_context`.
    void insert(std::string key_path, std::string key_context, std::string reported,
                std::optional<std::uint64_t> size = std::nullopt);
    // Whether any target's key Dockerfile path equals `absolute`, whatever its context.
    bool has_dockerfile(const std::filesystem::path& absolute) const;
    std::vector<LintTarget> targets() const;
    // The targets in order, moved out: the map is empty afterwards.
    std::vector<LintTarget> take_targets();
    // The current directory as the operating system reports it ("." when it
    // cannot be read), read once: reported paths are relative to it.
    const std::filesystem::path& reported_current_dir();

private:
    struct Key {
        std::string path;
        std::string context;
    };
    // A Dockerfile path alone, for lookups that must not copy a key.
    struct PathProbe {
        std::string_view path;
    };
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const;
        bool operator()(const Key& a, PathProbe b) const;
        bool operator()(PathProbe a, const Key& b) const;
    };
    struct Registered {
        std::string reported;
        std::optional<std::uint64_t> size;
    };
    std::map<Key, Registered, KeyLess> targets_;
    std::optional<std::filesystem::path> current_dir_;
};

// Everything one discovery run shares: the build-definition readers write
// into the same map and warning list.
struct DiscoveryState {
    WorkflowEngine engine = WorkflowEngine::Docker;
    WalkSettings walk;
    TargetMap targets;
    std::vector<std::string> warnings;
    std::vector<SkippedTemplate> skipped_templates;
    // The directories of named files: many arguments share them.
    CanonicalDirectories directories;
    // The canonical repository of the argument being handled
    // (`repository_root` of the walked directory; for a build definition
    // named alone, the repository holding it, else the current directory):
    // the Dockerfiles that build definitions name must lie in it.
    std::filesystem::path repository;
    // The run's exclusions, when it has any: the walk's too.
    const PathExclusions* exclusions = nullptr;
};

// Handles one argument or one match of a wildcard pattern.
void walk_repository(const std::filesystem::path& path, DiscoveryState& state);

void register_target(TargetMap& targets, const std::filesystem::path& dockerfile, const std::filesystem::path& context);

// For build-definition readers: registers a Dockerfile that a definition
// names when it is an existing regular file whose real path lies in the
// state's repository. Otherwise it warns "{kind} file '{definition}'
// references Dockerfile '{dockerfile}' outside the repository; not linted"
// (a definition must not make the run print parts of files elsewhere, such
// as a home directory's secrets) or "{kind} file '{definition}' references
// missing Dockerfile '{dockerfile}'". `kind` is "Compose", "Bake", "Podman
// kube play" or "Quadlet build".
// `shown`, when given, names the Dockerfile in the warnings in place of
// `dockerfile`: the reference as the definition writes it, when the path
// was made of values from the environment, which may be secrets.
void register_build_file(DiscoveryState& state, const std::filesystem::path& dockerfile,
                         const std::filesystem::path& context, std::string_view kind,
                         const std::filesystem::path& definition,
                         const std::optional<std::filesystem::path>& shown = std::nullopt);

// True for "-" compared as a path ("-/" and "-/." too); "./-" is a file.
bool is_stdin_path(std::string_view path);

// Canonical when the path exists; else the path when absolute; else the
// current directory (or "." when it cannot be read) joined with it.
std::filesystem::path absolute_path(const std::filesystem::path& path);

// A context or file reference of a build definition as a local path; none
// for remote references ("://", "git@...", "target:...").
std::optional<std::filesystem::path> resolve_local_context(const std::filesystem::path& base,
                                                           std::string_view reference);

// The path's directory part, "." when it has none: where a build
// definition's relative references start.
std::filesystem::path parent_directory(const std::filesystem::path& file);

// dir/Containerfile when that is a regular file, else dir/Dockerfile when
// that is one, else none.
std::optional<std::filesystem::path> find_build_file(const std::filesystem::path& dir);

enum class BuildFileClass { None, Dockerfile, Compose, Bake, QuadletBuild, QuadletKube, KubePlay };

// The class of a file found by a directory walk, by its last component; the
// three Podman classes only with the podman engine.
BuildFileClass classify_build_file(const std::filesystem::path& path, WorkflowEngine engine);
bool is_compose_file_name(const std::filesystem::path& path);
bool is_kube_play_file_name(const std::filesystem::path& path);

}  // namespace kilnar
