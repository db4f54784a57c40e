#pragma once
// A private temporary directory (mode 0700, made with mkdtemp) that is
// removed with everything in it when its owner goes, or by the teardown on a
// termination signal (support/teardown.hpp).
#include <filesystem>
#include <string_view>

#include "support/error.hpp"

namespace kilnar {

class TempDirectory {
public:
    // A new directory in the system's temporary folder (TMPDIR, else /tmp),
    // its name starting with `prefix`.
    static Result<TempDirectory> create(std::string_view prefix);

    TempDirectory(TempDirectory&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempDirectory& operator=(TempDirectory&&) = delete;
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    ~TempDirectory();

    const std::filesystem::path& path() const { return path_; }

    // Writes a new file (it must not exist yet, mode 0600) named `name` in
    // the directory; returns its path.
    Result<std::filesystem::path> write_file(std::string_view name, std::string_view content) const;

private:
    explicit TempDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace kilnar
