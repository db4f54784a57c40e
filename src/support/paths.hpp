#pragma once
// Paths as configuration, discovery and reports see them: absolute forms,
// the texts glob patterns are matched against, and the current directory,
// which callers pass in so that it can be chosen freely.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

// The current directory, or the operating system's error when it cannot be
// determined.
using CurrentDir = Result<std::filesystem::path>;
CurrentDir current_dir();

// The path unchanged when absolute, else the current directory joined with
// it; fails with "Cannot resolve the current directory".
Result<std::filesystem::path> absolute_config_path(const std::filesystem::path& path, const CurrentDir& cwd);

// The canonical form: absolute, with links and "." / ".." resolved. A name
// holding a NUL byte resolves to nothing, since the system would see only
// the part before it.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The path as messages show it (invalid UTF-8 replaced by U+FFFD).
std::string path_text(const std::filesystem::path& path);
// A path the program joined from pieces (a walked directory and a name, a
// build definition's directory and its context) as messages show it:
// lexically normalised, so "././services/api/../web/Dockerfile" reads
// "services/web/Dockerfile". Paths as the user gave them keep path_text.
std::string joined_path_text(const std::filesystem::path& path);

// `name` in the directory `dir`, as std::filesystem::path's `/` joins a
// relative name: a slash between them unless `dir` is empty or ends in one.
std::string joined_path(std::string_view dir, std::string_view name);

// The path's text with every backslash turned into a forward slash.
std::string slash_path(const std::filesystem::path& path);

// The text of `path` relative to `dir`, compared component by component
// ("." components and repeated or trailing slashes do not count), when
// `path` starts with all the components of `dir`; the remaining components
// are joined with "/", so a file directly inside `dir` gives its bare name.
std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& dir);

// `path` as a system call should name it: relative to `cwd`, the process's
// current directory, when it lies at or below it ("." for `cwd` itself),
// which the system resolves in fewer steps than the absolute name; else
// unchanged (a relative path, one outside `cwd`, or any path when `cwd` is
// empty).
std::string name_from_current_dir(std::string_view path, std::string_view cwd);

// Whether `dir` is the top of a git work tree: an entry named `.git` (the
// repository's directory, or the file of a linked work tree) is in it.
// Upward searches for project files stop at such a directory.
bool holds_git_entry(const std::filesystem::path& dir);

// The repository `dir` lies in: the nearest directory at or above `dir`
// that holds `.git`, or `dir` itself when none does. `dir` should be
// absolute (canonical, for comparisons with other canonical paths).
std::filesystem::path repository_root(const std::filesystem::path& dir);

// Canonical forms of many paths that share directories, each directory
// resolved once: a name below a directory already resolved costs one lstat
// when it is a plain directory, and only links and other entries are
// resolved in full. A directory asked for many of its subdirectories is
// read once instead, its entries' types standing for their lstats. Answers
// are those of std::filesystem::canonical, given that the tree does not
// change while the cache lives.
//
// Typical use (one per discovery run):
//     CanonicalDirectories directories;
//     if (const std::string* dir = directories.resolve("/work/repo/./app")) ... *dir == "/work/repo/app"
class CanonicalDirectories {
public:
    // Given `cwd`, the process's current directory, names below it are
    // looked up relative to it (name_from_current_dir).
    explicit CanonicalDirectories(std::string cwd = {}) : cwd_(std::move(cwd)) {}

    // std::filesystem::canonical(absolute) for an absolute path, or none where
    // that fails; a relative path resolves to none. The pointer stays valid
    // while the cache lives.
    const std::string* resolve(std::string_view absolute);

private:
    // By lexical form ("." and empty components dropped, no trailing slash):
    // the canonical form, empty when it is the key itself, none when it fails.
    using Known = std::unordered_map<std::string, std::optional<std::string>>;
    using Entry = Known::value_type;
    static const std::string* answer(const Entry& entry);
    const std::string* resolve_lexical(const std::string& lexical);
    // Whether `name` in the canonical directory `parent` is a directory, no
    // link; none when only its lstat can tell.
    std::optional<bool> listed_as_directory(const std::string& parent, std::string_view name);

    // What is known of the entries of a directory whose subdirectories are
    // looked up: how many were, and once it has been read, each entry's
    // name and type (a dirent d_type), sorted by name.
    struct Children {
        unsigned looked_up = 0;
        std::optional<std::vector<std::pair<std::string, unsigned char>>> types;
    };

    std::string cwd_;
    Known known_;
    std::unordered_map<std::string, Children> children_;
};

}  // namespace kilnar
