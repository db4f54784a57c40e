#include "support/repository_root.hpp"

#include <vector>

#include "support/files.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

std::string parent_directory(const std::string& directory) {
    const std::size_t slash = directory.rfind('/');
    if (slash == 0 || slash == std::string::npos) return "/";
    return directory.substr(0, slash);
}

}  // namespace

RepositoryRoots::RepositoryRoots(const CurrentDir& cwd) {
    if (cwd) cwd_ = cwd->native();
}

std::string RepositoryRoots::canonical_directory(const std::string& absolute) {
    if (const std::string* resolved = canonical_.resolve(absolute)) return *resolved;
    std::string lexical = std::filesystem::path(absolute).lexically_normal().native();
    if (lexical.size() > 1 && lexical.ends_with('/')) lexical.pop_back();
    return lexical;
}

const std::string& RepositoryRoots::root_of(const std::string& canonical) {
    std::vector<std::string> visited;
    std::string directory = canonical;
    std::string root;
    while (true) {
        if (const auto known = roots_.find(directory); known != roots_.end()) {
            root = known->second;
            break;
        }
        visited.push_back(directory);
        if (entry_exists_at(directory == "/" ? std::string("/.git") : directory + "/.git")) {
            root = directory;
            break;
        }
        if (directory == "/" || !directory.starts_with('/')) {
            root = cwd_;
            break;
        }
        directory = parent_directory(directory);
    }
    // Every directory on the way shares the answer: a sibling stops at the
    // first of them it meets.
    for (std::string& step : visited) roots_.insert_or_assign(std::move(step), root);
    return roots_.at(canonical);
}

RepositoryPlace RepositoryRoots::locate(std::string_view file) {
    std::string absolute;
    if (file.starts_with('/')) absolute = file;
    else if (!cwd_.empty()) absolute = cwd_ + "/" + std::string(file);
    else return {{}, std::string(file)};
    const std::size_t slash = absolute.rfind('/');
    const std::string name = absolute.substr(slash + 1);
    const std::lock_guard lock(mutex_);
    const std::string directory = canonical_directory(slash == 0 ? std::string("/") : absolute.substr(0, slash));
    RepositoryPlace place{root_of(directory), directory};
    if (!place.path.ends_with('/')) place.path += '/';
    place.path += name;
    return place;
}

RepositoryPlace RepositoryRoots::locate_directory(std::string_view directory) {
    std::string absolute;
    if (directory.starts_with('/')) absolute = directory;
    else if (!cwd_.empty()) absolute = cwd_ + "/" + std::string(directory);
    else return {{}, std::string(directory)};
    const std::lock_guard lock(mutex_);
    std::string canonical = canonical_directory(absolute);
    return {root_of(canonical), std::move(canonical)};
}

std::string repository_relative_text(std::string_view path, std::string_view root) {
    if (root.empty() || !path.starts_with('/')) return to_utf8_lossy(path);
    if (std::optional<std::string> below = relative_path_text(std::filesystem::path(path), std::filesystem::path(root))) {
        return below->empty() ? std::string(".") : to_utf8_lossy(*below);
    }
    const std::filesystem::path outside = std::filesystem::path(path).lexically_relative(std::filesystem::path(root));
    return outside.empty() ? to_utf8_lossy(path) : to_utf8_lossy(outside.native());
}

}  // namespace kilnar
