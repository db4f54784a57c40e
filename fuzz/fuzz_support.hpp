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

#include "records/lint_options.hpp"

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

// The suppression policy that bits 0 to 6 of an input's option bits choose:
// directives off, a reason required, a reason pattern, an expiry required, a
// day limit (0 instead of 30 with bit 5), unused directives reported.
inline void set_suppression_policy(LintOptions& options, unsigned bits) {
    options.inline_suppressions = (bits & 0x1) == 0;
    options.require_suppression_reason = (bits & 0x2) != 0;
    if (bits & 0x4) options.suppression_reason_pattern = "(?i)^[a-z]+-[0-9]+\\b";
    options.require_suppression_expiration = (bits & 0x8) != 0;
    if (bits & 0x10) options.max_suppression_days = (bits & 0x20) ? 0 : 30;
    options.report_unused_suppressions = (bits & 0x40) != 0;
}

}  // namespace kilnar::fuzzing
