/*
 * Creates a uniquely named directory under the system temporary path on construction and hands out
 * paths inside it. It deletes the directory and everything in it on destruction. Copying is
 * disabled, so exactly one object removes the directory.
 */
#pragma once
// A temporary directory for one test, removed with everything in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kilnar::testing {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kilnar-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so afterwards pattern holds the name of the
        // directory it created.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // Canonical, so that expected texts match resolved paths.
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload is used so a failed removal never throws out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

    std::filesystem::path write(std::string_view relative, std::string_view content) const {
        std::filesystem::path file = path_ / relative;
        // Parent folders are created first, so a nested relative path works. The file is truncated
        // and written in binary, and the stream is closed when the function returns, so the
        // content is on disk by then.
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << content;
        return file;
    }
    std::filesystem::path mkdir(std::string_view relative) const {
        std::filesystem::path dir = path_ / relative;
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    std::filesystem::path path_;
};

}  // namespace kilnar::testing
