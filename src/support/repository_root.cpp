#include "support/repository_root.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "support/files.hpp"
#include "support/path_components.hpp"
#include "support/project_files.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

std::string parent_directory(const std::string& directory) {
    const std::size_t slash = directory.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return directory.substr(0, slash);
}

}  // namespace

// A ".git" directory, or the ".git" file of a worktree or submodule. Below
// the current directory the entry is named relative to it, which the
// system resolves with fewer steps.
bool RepositoryRoots::holds_git_entry(const std::string& directory) const {
    const std::string entry = directory == "/" ? std::string("/.git")
                                               : name_from_current_dir(directory, cwd_) + "/.git";
    struct stat status {};
    return ::lstat(entry.c_str(), &status) == 0;
}

RepositoryRoots::RepositoryRoots(const CurrentDir& cwd) {
    if (cwd) cwd_ = cwd->native();
    cwd_is_normal_ = cwd_.starts_with('/') && has_only_names(cwd_);
}

std::string RepositoryRoots::absolute_normal(std::string_view name) const {
    // Reports name most files below the current directory, as plain names.
    if (cwd_is_normal_ && !name.starts_with('/') && has_only_names(name)) {
        std::string absolute;
        absolute.reserve(cwd_.size() + 1 + name.size());
        return absolute.append(cwd_).append(1, '/').append(name);
    }
    if (name.starts_with('/') && has_only_names(name)) return std::string(name);
    std::string absolute;
    if (name.starts_with('/')) absolute = name;
    else if (!cwd_.empty()) absolute = cwd_ + "/" + std::string(name);
    else return {};
    std::vector<std::string_view> names;
    for (const std::string_view component : path_components(absolute)) {
        if (component == "/" || component == ".") continue;
        if (component == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(component);
    }
    std::string normal;
    normal.reserve(absolute.size());
    for (const std::string_view component : names) {
        normal += '/';
        normal += component;
    }
    return normal.empty() ? std::string("/") : normal;
}

std::optional<std::string> RepositoryRoots::known_root(const std::string& directory) {
    const std::shared_lock lock(mutex_);
    if (const auto known = roots_.find(directory); known != roots_.end()) return known->second;
    return std::nullopt;
}

std::string RepositoryRoots::root_of(const std::string& directory) {
    std::vector<std::string> visited;
    std::string current = directory;
    std::string root;
    while (true) {
        if (std::optional<std::string> known = known_root(current)) {
            root = std::move(*known);
            break;
        }
        visited.push_back(current);
        if (holds_git_entry(current)) {
            root = current;
            break;
        }
        if (current == "/") {
            root = cwd_;
            break;
        }
        current = parent_directory(current);
    }
    // A directory already known needs no write: every target of a run asks,
    // and a writer's lock stalls the readers of every other thread.
    if (visited.empty()) return root;
    // Every directory on the way shares the answer: a sibling stops at the
    // first of them it meets. Two threads that probed the same directory
    // found the same answer.
    const std::unique_lock lock(mutex_);
    for (std::string& step : visited) roots_.try_emplace(std::move(step), root);
    return root;
}

RepositoryPlace RepositoryRoots::locate(std::string_view file) {
    std::string path = absolute_normal(file);
    if (path.empty()) return {{}, std::string(file)};
    const std::size_t slash = path.rfind('/');
    std::string root = root_of(slash == 0 ? std::string("/") : path.substr(0, slash));
    return {std::move(root), std::move(path)};
}

RepositoryPlace RepositoryRoots::locate_directory(std::string_view directory) {
    std::string path = absolute_normal(directory);
    if (path.empty()) return {{}, std::string(directory)};
    std::string root = root_of(path);
    return {std::move(root), std::move(path)};
}

namespace {

// A linked work tree: its ".git" is a file naming a git directory that has
// a "commondir" (a submodule's has none). Its files are named from it, as
// in the main work tree.
bool is_linked_work_tree(const std::string& directory) {
    const std::filesystem::path dot_git = std::filesystem::path(directory) / ".git";
    const Result<std::string> text = read_project_file(dot_git, "/", nullptr, 1 << 16);
    if (!text || !text->starts_with("gitdir:")) return false;
    std::filesystem::path git_dir(std::string(trim_ascii_white_space(std::string_view(*text).substr(7))));
    if (git_dir.is_relative()) git_dir = std::filesystem::path(directory) / git_dir;
    return is_regular_file_at(git_dir / "commondir");
}

}  // namespace

void RepositoryRoots::set_outside_base(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    outside_base_ = std::move(directory);
}

std::string RepositoryRoots::outermost_root(const std::string& nearest) {
    {
        const std::shared_lock lock(mutex_);
        if (const auto known = outermost_.find(nearest); known != outermost_.end()) return known->second;
    }
    std::string root = nearest;
    if (!holds_git_entry(root)) {
        // In no repository: `nearest` is the current directory.
        if (!outside_base_.empty()) root = outside_base_;
    } else {
        while (root != "/" && !is_linked_work_tree(root)) {
            std::string outer = root_of(parent_directory(root));
            // root_of ends at the current directory when no parent holds ".git".
            if (outer == root || !components_below(root, outer) || !holds_git_entry(outer)) break;
            root = std::move(outer);
        }
    }
    const std::unique_lock lock(mutex_);
    outermost_.try_emplace(nearest, root);
    return root;
}

std::string RepositoryRoots::fingerprint_path(std::string_view file) {
    const RepositoryPlace place = locate(file);
    std::string text = place.root.empty() ? repository_relative_text(place.path, place.root)
                                          : repository_relative_text(place.path, outermost_root(place.root));
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string repository_relative_text(std::string_view path, std::string_view root) {
    if (root.empty() || !path.starts_with('/')) return to_utf8_lossy(path);
    // Read as text: every file of a run asks, and most lie below their root.
    if (std::optional<std::string> below = components_below(path, root)) {
        return below->empty() ? std::string(".") : to_utf8_lossy(*below);
    }
    const std::filesystem::path outside = std::filesystem::path(path).lexically_relative(std::filesystem::path(root));
    return outside.empty() ? to_utf8_lossy(path) : to_utf8_lossy(outside.native());
}

}  // namespace kilnar
