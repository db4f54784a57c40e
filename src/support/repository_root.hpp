#pragma once
// Which repository a file belongs to, so that fingerprints and messages can
// name paths the same way on every machine and from every directory: the
// root is the nearest directory at or above the file's directory that holds
// a ".git" entry (a directory, or the file of a worktree or submodule), else
// the current directory.
//
// Typical use (one per run, shared by the threads that lint its targets):
//     RepositoryRoots roots(current_dir());
//     const RepositoryPlace place = roots.locate("services/api/Dockerfile");
//     repository_relative_text(place.path, place.root) == "services/api/Dockerfile"  // run from the root
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/paths.hpp"

namespace kilnar {

struct RepositoryPlace {
    std::string root;  // absolute; empty when the current directory is unknown and no ".git" was found
    std::string path;  // the file made absolute and lexically normal
};

// Paths are taken as named, made absolute against the current directory and
// lexically normal ("." and repeated slashes dropped, ".." taken back); no
// link is resolved: discovery names every target by its canonical path
// already, and a second resolution per target would cost a system call for
// each directory.
class RepositoryRoots {
public:
    // `cwd`: the process's current directory, as current_dir() reads it.
    explicit RepositoryRoots(const CurrentDir& cwd);

    // The root of a file named as a report names it: relative to the current
    // directory, or absolute. Thread-safe; each directory's ".git" is probed
    // at most once per instance, outside any lock.
    RepositoryPlace locate(std::string_view file);
    // The root of a directory, named as `locate` takes a file.
    RepositoryPlace locate_directory(std::string_view directory);
    // The current directory it was given; empty when unknown.
    const std::string& current_directory() const { return cwd_; }

    // Where files outside every repository are named from in fingerprints:
    // the baseline file's directory, when the run uses one, so that a tree
    // linted from one of its subdirectories keeps its fingerprints. Absolute;
    // set before the targets are linted. Without it, the current directory.
    void set_outside_base(std::string directory);

    // The path a file's fingerprints hash: relative to the outermost
    // repository holding it (a vendored checkout with its own ".git" is
    // named from the repository around it, so its files never share a path
    // with the outer ones), where a linked work tree counts as a repository
    // of its own; outside every repository relative to the outside base.
    // With forward slashes, as the display path and the SARIF uri write it.
    std::string fingerprint_path(std::string_view file);

private:
    // `name` absolute and lexically normal; empty when it is relative and
    // the current directory is unknown.
    std::string absolute_normal(std::string_view name) const;
    std::string root_of(const std::string& directory);
    std::optional<std::string> known_root(const std::string& directory);
    bool holds_git_entry(const std::string& directory) const;
    // The root fingerprints take for a file whose nearest root is `nearest`.
    std::string outermost_root(const std::string& nearest);

    std::string cwd_;             // empty when unknown
    bool cwd_is_normal_ = false;  // absolute and lexically normal
    // Answers are read under a shared lock, so the targets' threads do not
    // queue for directories they share.
    std::shared_mutex mutex_;
    std::unordered_map<std::string, std::string> roots_;      // directory to its root
    std::unordered_map<std::string, std::string> outermost_;  // nearest root to the fingerprints' root
    std::string outside_base_;
};

// `path` relative to `root`, both absolute, with "/" between names: "." for
// the root itself, ".." steps for a path outside it. With no root, or a path
// that is not absolute, the path's own text. Invalid UTF-8 becomes U+FFFD.
std::string repository_relative_text(std::string_view path, std::string_view root);

}  // namespace kilnar
