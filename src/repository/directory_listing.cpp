/*
 * Lists one directory's entries with POSIX opendir and readdir, skipping "." and "..". Each entry
 * is typed from its d_type, or from lstat when that is DT_UNKNOWN. The entries are then sorted by
 * name. Failing to open the directory returns an Error, while a failed later read or lstat adds a
 * message to `problems` and the listing goes on.
 */
#include "repository/directory_listing.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "support/files.hpp"
#include "support/paths.hpp"

namespace kilnar {

namespace {

std::string problem(const std::filesystem::path& path, int error_number) {
    return fmt::format("{}: {}", joined_path_text(path), os_error_text(error_number));
}

// The directory's own type when it gives one, else the entry's status.
EntryType entry_type(const std::filesystem::path& path, unsigned char d_type, std::vector<std::string>& problems) {
    switch (d_type) {
        case DT_DIR: return EntryType::Directory;
        case DT_REG: return EntryType::RegularFile;
        case DT_UNKNOWN: break;
        default: return EntryType::Other;
    }
    struct stat info {};
    // lstat, not stat, so a symbolic link is typed Other rather than as its target.
    if (::lstat(path.c_str(), &info) != 0) {
        problems.push_back(problem(path, errno));
        return EntryType::Other;
    }
    if (S_ISDIR(info.st_mode)) return EntryType::Directory;
    return S_ISREG(info.st_mode) ? EntryType::RegularFile : EntryType::Other;
}

}  // namespace

Result<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& dir,
                                                   std::vector<std::string>& problems) {
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return Error(problem(dir, errno));
    std::vector<DirectoryEntry> entries;
    while (true) {
        // readdir returns null both at the end and on failure, so errno is cleared first and only
        // a nonzero value afterwards counts as an error.
        errno = 0;
        const dirent* entry = ::readdir(handle);
        if (entry == nullptr) {
            if (errno != 0) problems.push_back(problem(dir, errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), entry_type(dir / entry->d_name, entry->d_type, problems)});
    }
    ::closedir(handle);
    // std::string comparison gives byte order, independent of the order readdir returned.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace kilnar
