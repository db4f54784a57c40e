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
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/paths.hpp"

namespace kilnar {

struct RepositoryPlace {
    std::string root;  // absolute; empty when the current directory is unknown and no ".git" was found
    std::string path;  // the file made absolute, its directory canonical
};

class RepositoryRoots {
public:
    explicit RepositoryRoots(const CurrentDir& cwd);

    // The root of a file named as a report names it: relative to the current
    // directory, or absolute. Thread-safe; each directory is resolved and
    // looked up once per instance, each ".git" probed at most once.
    RepositoryPlace locate(std::string_view file);
    // The root of a directory, named as `locate` takes a file.
    RepositoryPlace locate_directory(std::string_view directory);

private:
    // The canonical form of an absolute directory, or the text itself when
    // it cannot be resolved.
    std::string canonical_directory(const std::string& absolute);
    const std::string& root_of(const std::string& canonical);

    std::mutex mutex_;
    std::string cwd_;  // empty when unknown
    CanonicalDirectories canonical_;
    std::unordered_map<std::string, std::string> roots_;  // canonical directory to its root
};

// `path` relative to `root`, both absolute, with "/" between names: "." for
// the root itself, ".." steps for a path outside it. With no root, or a path
// that is not absolute, the path's own text. Invalid UTF-8 becomes U+FFFD.
std::string repository_relative_text(std::string_view path, std::string_view root);

}  // namespace kilnar
