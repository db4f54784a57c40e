/*
 * Resolves, joins and formats filesystem paths, and caches canonical forms of absolute paths.
 * CanonicalDirectories::resolve reduces an absolute path to a lexical key. resolve_lexical then
 * recurses up that key to "/", reusing each parent's cached canonical form and deciding per
 * component whether it can be appended as is or must go through std::filesystem::canonical.
 * listed_as_directory lets a parent asked about many subdirectories be read once instead of
 * lstat'ing each one. known_ and children_ persist across calls, so later lookups reuse earlier
 * work.
 */
#include "support/paths.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include <string_view>
#include <vector>

#include "support/path_components.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

CurrentDir current_dir() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    if (error) return Error(error.message());
    return path;
}

Result<std::filesystem::path> absolute_config_path(const std::filesystem::path& path, const CurrentDir& cwd) {
    if (path.is_absolute()) return path;
    // A failed current directory surfaces only here, when a relative path actually needs it;
    // absolute paths never look at `cwd`.
    if (!cwd) return cwd.error().context("Cannot resolve the current directory");
    return *cwd / path;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) return Error("file name contains a NUL byte");
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return Error(error.message());
    return resolved;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

std::string joined_path_text(const std::filesystem::path& path) { return path_text(path.lexically_normal()); }

std::string joined_path(std::string_view dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    // Examples: ("src", "a") and ("src/", "a") both give "src/a"; ("", "a") gives "a".
    if (!dir.empty() && !dir.ends_with('/')) out.push_back('/');
    out.append(name);
    return out;
}

std::string slash_path(const std::filesystem::path& path) { return replace_all(path_text(path), "\\", "/"); }

bool holds_git_entry(const std::filesystem::path& dir) {
    std::error_code error;
    return std::filesystem::exists(dir / ".git", error);
}

std::filesystem::path repository_root(const std::filesystem::path& dir) {
    // At the root, or at an empty relative path, has_relative_path is false, so that directory is
    // still checked before the walk gives up and returns `dir`.
    for (std::filesystem::path at = dir;; at = at.parent_path()) {
        if (holds_git_entry(at)) return at;
        if (!at.has_relative_path()) return dir;
    }
}

std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& dir) {
    return components_below(path.native(), dir.native());
}

std::string name_from_current_dir(std::string_view path, std::string_view cwd) {
    // A relative path, or an unknown current directory, cannot be re-expressed relative to `cwd`.
    if (cwd.empty() || !path.starts_with('/')) return std::string(path);
    if (path == cwd) return ".";
    if (const std::optional<std::string_view> below = path_below(path, cwd)) return std::string(*below);
    return std::string(path);
}

namespace {

// Collapses any failure to nullopt, dropping the error message; the cache stores only success or
// failure.
std::optional<std::string> canonical_text(const std::string& path) {
    auto resolved = canonical_path(path);
    if (!resolved) return std::nullopt;
    return std::move(*resolved).native();
}

}  // namespace

const std::string* CanonicalDirectories::resolve(std::string_view absolute) {
    if (!absolute.starts_with('/')) return nullptr;
    // Names only: the lexical form already.
    if (has_only_names(absolute)) return resolve_lexical(std::string(absolute));
    std::string lexical;
    lexical.reserve(absolute.size());
    // Records whether any ".." component appears, which switches to full resolution below.
    bool parent_step = false;
    for (const std::string_view component : path_components(absolute)) {
        if (component == "/") continue;
        parent_step = parent_step || component == "..";
        lexical += '/';
        lexical += component;
    }
    // "/" alone yields no components, so it is restored here: "/" maps to "/".
    if (lexical.empty()) lexical.push_back('/');
    // ".." after a link leaves the link's target: resolved in full, as written.
    if (parent_step) {
        // The key keeps its ".." components, so a repeat of the same text hits the cache; the
        // costly canonical call runs only on first insertion.
        auto [found, inserted] = known_.try_emplace(std::move(lexical));
        if (inserted) found->second = canonical_text(std::string(absolute));
        return answer(*found);
    }
    return resolve_lexical(lexical);
}

namespace {

// Subdirectories looked up one by one before their directory is read: a
// reading costs about as much as this many lstats.
constexpr unsigned kLookupsBeforeReading = 8;

// The entries of a directory with their types (d_type), sorted by name;
// empty when it cannot be read.
std::vector<std::pair<std::string, unsigned char>> entry_types(const std::string& dir) {
    std::vector<std::pair<std::string, unsigned char>> entries;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return entries;
    while (const dirent* entry = ::readdir(handle)) entries.emplace_back(entry->d_name, entry->d_type);
    ::closedir(handle);
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

std::optional<bool> CanonicalDirectories::listed_as_directory(const std::string& parent, std::string_view name) {
    // Creates the record on first use; it counts lookups under this parent until the directory is
    // read.
    Children& children = children_[parent];
    if (!children.types) {
        // The first seven lookups under a parent fall back to lstat; the eighth reads the whole
        // directory.
        if (++children.looked_up < kLookupsBeforeReading) return std::nullopt;
        // An unreadable directory gives an empty list, so every later name misses and falls back
        // to lstat.
        children.types = entry_types(name_from_current_dir(parent, cwd_));
    }
    // Binary search relies on the sort in entry_types. Names within a directory are unique, so the
    // order is by name.
    const auto found = std::lower_bound(children.types->begin(), children.types->end(), name,
                                        [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (found == children.types->end() || found->first != name) return std::nullopt;
    // DT_DIR means a real directory, not a link to one. Links and other types report false, so the
    // caller resolves them in full. DT_UNKNOWN, from file systems without d_type, leaves it to
    // lstat.
    switch (found->second) {
        case DT_DIR: return true;
        case DT_UNKNOWN: return std::nullopt;
        default: return false;
    }
}

// nullopt (failure) gives nullptr; an empty value means the key is its own canonical form.
const std::string* CanonicalDirectories::answer(const Entry& entry) {
    if (!entry.second) return nullptr;
    return entry.second->empty() ? &entry.first : &*entry.second;
}

const std::string* CanonicalDirectories::resolve_lexical(const std::string& lexical) {
    if (const auto found = known_.find(lexical); found != known_.end()) return answer(*found);
    std::optional<std::string> resolved;
    // "/" ends the recursion below.
    if (lexical == "/") {
        resolved = canonical_text(lexical);
    } else {
        const std::size_t slash = lexical.rfind('/');
        // Parent key: "/a" gives "/", "/a/b" gives "/a". A failed parent leaves `resolved` empty,
        // so the failure is cached for this key too.
        const std::string* parent = resolve_lexical(slash == 0 ? std::string("/") : lexical.substr(0, slash));
        if (parent != nullptr) {
            // The name below the parent's canonical form is the same entry.
            std::string candidate = *parent == "/" ? std::string() : *parent;
            // Appends "/name" onto the parent's canonical form: lexical "/x/b" under a canonical
            // "/real/x" gives "/real/x/b".
            candidate.append(lexical, slash);
            std::optional<bool> directory = listed_as_directory(*parent, std::string_view(lexical).substr(slash + 1));
            if (!directory) {
                struct stat status {};
                // lstat does not follow links, so a link to a directory counts as no directory and
                // is canonicalised in full. A failed lstat also counts as false, leaving
                // canonical_text to report the failure.
                directory = ::lstat(name_from_current_dir(candidate, cwd_).c_str(), &status) == 0 &&
                            S_ISDIR(status.st_mode);
            }
            if (*directory) {
                resolved = std::move(candidate);
            } else {
                resolved = canonical_text(candidate);
            }
        }
    }
    // Most directories are their own canonical form: kept once, as the key.
    if (resolved && *resolved == lexical) resolved->clear();
    // Node-based: the entry stays where it is as the map grows.
    return answer(*known_.emplace(lexical, std::move(resolved)).first);
}

}  // namespace kilnar
