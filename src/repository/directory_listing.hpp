#pragma once
// One directory's entries, as the walker and the wildcard expander read them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

// The entry itself, links not followed: a symbolic link is `Other`.
enum class EntryType : std::uint8_t { Directory, RegularFile, Other };

struct DirectoryEntry {
    std::string name;
    EntryType type;
};

// The entries of `dir` but "." and "..", in byte order of their names. Fails
// when the directory cannot be opened; an entry or a read that fails later
// adds its message ("{path}: {reason}") to `problems`.
Result<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& dir,
                                                   std::vector<std::string>& problems);

}  // namespace kilnar
