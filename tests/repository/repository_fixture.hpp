#pragma once
// Temporary trees for the discovery tests, with the current directory and
// the global git ignore location pointed into them for one test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "../config/temp_dir.hpp"

namespace kilnar::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~ScopedCurrentDir() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path old_;
};

// A tree under a temporary directory whose "xdg" folder stands for the
// user's configuration directory.
class RepositoryTest : public ::testing::Test {
protected:
    RepositoryTest() : xdg_("XDG_CONFIG_HOME", (tmp_ / "xdg").string()) {}

    std::filesystem::path write(std::string_view relative, std::string_view content = "FROM scratch\n") {
        return tmp_.write(relative, content);
    }
    std::filesystem::path mkdir(std::string_view relative) { return tmp_.mkdir(relative); }
    void symlink(const std::filesystem::path& target, std::string_view relative) {
        std::filesystem::create_directories((tmp_ / relative).parent_path());
        std::filesystem::create_symlink(target, tmp_ / relative);
    }
    const std::filesystem::path& root() const { return tmp_.path(); }

    TempDir tmp_;
    ScopedEnv xdg_;
};

}  // namespace kilnar::testing
