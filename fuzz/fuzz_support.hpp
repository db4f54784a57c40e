#pragma once
// What the fuzz targets share: reporting a broken relation, and a directory
// of the process for targets that go through files as a run does.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace kilnar::fuzzing {

// Ends the run as a crash, which libFuzzer records with the input.
[[noreturn]] inline void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(), static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) fail("workspace", "cannot write " + path.string());
}

// A new directory under the temporary directory, removed when the process
// exits, so parallel workers never share files. Call it once per process.
inline std::filesystem::path make_workspace(std::string_view name) {
    static std::string created;
    if (!created.empty()) fail("workspace", "made twice");
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) fail("workspace", "mkdtemp failed");
    created = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(created, ignored);
    });
    return pattern;
}

}  // namespace kilnar::fuzzing
