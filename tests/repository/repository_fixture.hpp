#pragma once
// Temporary trees for the discovery tests, with the current directory and
// the global git ignore location pointed into them for one test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_dir.hpp"
#include "repository/discovery.hpp"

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

// "path @ context" per target, with the temporary root shown as "ROOT".
using Targets = std::vector<std::string>;

class DiscoveryTest : public RepositoryTest {
protected:
    // Runs discovery with the current directory at `cwd` (relative to the root).
    DiscoveryResult discover(std::vector<std::string> arguments, std::string_view cwd = "",
                             WorkflowEngine engine = WorkflowEngine::Docker) {
        ScopedCurrentDir in(cwd.empty() ? root() : root() / cwd);
        return discover_repository(arguments, engine);
    }

    // The text with the temporary root shown as "ROOT".
    std::string shown(std::string text) const {
        const std::string prefix = root().string();
        for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 4)) {
            text.replace(at, prefix.size(), "ROOT");
        }
        return text;
    }

    Targets targets_of(const DiscoveryResult& result) const {
        Targets out;
        for (const LintTarget& target : result.targets) {
            out.push_back(shown(target.path) + " @ " + shown(target.context));
        }
        return out;
    }

    std::vector<std::string> warnings_of(const DiscoveryResult& result) const {
        std::vector<std::string> out;
        for (const std::string& warning : result.warnings) out.push_back(shown(warning));
        return out;
    }

    // The targets of a discovery that must give no warning.
    Targets find(std::vector<std::string> arguments, std::string_view cwd = "",
                 WorkflowEngine engine = WorkflowEngine::Docker) {
        const DiscoveryResult result = discover(std::move(arguments), cwd, engine);
        EXPECT_TRUE(result.warnings.empty()) << ::testing::PrintToString(result.warnings);
        return targets_of(result);
    }
};

}  // namespace kilnar::testing
