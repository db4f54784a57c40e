#pragma once
// A recursive directory walk with gitignore-style filtering, as discovery
// needs it: hidden entries are included; `.ignore` files are honoured
// everywhere, `.gitignore` files, the repository's `.git/info/exclude` and
// the user's global git ignore file only inside a git work tree (a directory
// that itself or one of whose ancestors holds a `.git` entry); ignore files
// of the walk root's parent directories count too. Symbolic links are never
// followed nor reported, and the `.git` directory itself is not entered.
//
// Precedence for an entry: the nearest `.ignore` file that decides, else the
// nearest `.gitignore` that decides (none above the work tree's root), else
// the exclude file, else the global file. Within one file the last matching
// pattern decides, and "!" patterns re-include.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/worker_pool.hpp"

namespace kilnar {

class PathExclusions;

struct WalkSettings {
    // The user's global git ignore file; not read when unset or missing.
    std::optional<std::filesystem::path> global_git_ignore;
    // Which files to report, by name; every file when unset. Called from
    // several threads at once.
    std::function<bool(std::string_view name)> wants_file;
    // The run's own exclusions, asked before the ignore files; none when unset.
    const PathExclusions* exclusions = nullptr;
    // A helper thread joins the walk when the directories waiting would keep
    // each walking thread busy longer than this. Starting a thread and its
    // allocator arena costs processor time, but the waiting directories are
    // only a lower bound of the work left: 2 ms walks small trees as fast as
    // 10 ms did and a tree of 1,170 directories about a fifth faster. Zero
    // starts helpers as soon as directories wait.
    std::chrono::nanoseconds helper_cost = std::chrono::milliseconds(2);
    // The run's worker threads, which walk beside the calling thread; the
    // walk starts threads of its own when unset.
    WorkerPool* workers = nullptr;
};

// $XDG_CONFIG_HOME/git/ignore, else $HOME/.config/git/ignore; none when
// neither variable is set.
std::optional<std::filesystem::path> default_global_git_ignore();

// Calls `on_file` for every regular file under `root` that no ignore file
// excludes and `wants_file` takes (`root` joined with the entry's relative
// path), and `on_error` with a message for every entry or ignore file that
// cannot be read. The root itself may be a symbolic link to a directory.
// Entries of one directory come in byte order of their names. Directories
// of a large tree are read on several threads; both callbacks are called on
// the calling thread, in the order of a depth-first walk.
void walk_directory(const std::filesystem::path& root, const WalkSettings& settings,
                    const std::function<void(const std::filesystem::path&)>& on_file,
                    const std::function<void(std::string)>& on_error);

}  // namespace kilnar
