#pragma once
// The real binary as the end-to-end tests run it: in a given directory, with
// a fixed environment (one colour variable set, a home without a global git
// ignore file or a message file, and a ShellCheck result cache of the test
// process's own, away from the fixtures and the user's).
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace kilnar::testing {

// The cache folder of the test process, removed when it ends.
inline const std::filesystem::path& test_cache_home() {
    struct Folder {
        std::filesystem::path path;
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "kilnar-test-cache-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline ProcessRequest kilnar_request(const std::filesystem::path& cwd, const std::vector<std::string>& args, bool color,
                                     const std::string& input = {}) {
    ProcessRequest request;
    request.argv = {KILNAR_BINARY};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.input = input;
    request.working_dir = cwd;
    request.environment = {{"NO_COLOR", std::nullopt},
                           {"CLICOLOR", std::nullopt},
                           {"CLICOLOR_FORCE", std::nullopt},
                           {"HOME", cwd.string()},
                           {"XDG_CONFIG_HOME", std::nullopt},
                           {"APPDATA", std::nullopt},
                           {"XDG_CACHE_HOME", test_cache_home().string()}};
    request.environment.emplace_back(color ? "CLICOLOR_FORCE" : "NO_COLOR", "1");
    return request;
}

}  // namespace kilnar::testing
