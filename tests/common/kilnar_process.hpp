#pragma once
// The real binary as the end-to-end tests run it: in a given directory, with
// a fixed environment (one colour variable set, and a home without a global
// git ignore file or a message file).
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace kilnar::testing {

inline ProcessRequest kilnar_request(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                     bool color, const std::string& input = {}) {
    ProcessRequest request;
    request.argv = {KILNAR_BINARY};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.input = input;
    request.working_dir = cwd;
    request.environment = {{"NO_COLOR", std::nullopt},       {"CLICOLOR", std::nullopt},
                           {"CLICOLOR_FORCE", std::nullopt}, {"HOME", cwd.string()},
                           {"XDG_CONFIG_HOME", std::nullopt}, {"APPDATA", std::nullopt}};
    request.environment.emplace_back(color ? "CLICOLOR_FORCE" : "NO_COLOR", "1");
    return request;
}

}  // namespace kilnar::testing
