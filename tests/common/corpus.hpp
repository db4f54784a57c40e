#pragma once
// The real Dockerfiles that corpus tests and benchmarks run on: every regular
// file below the corpus folder (KILNAR_CORPUS, or the shared corpus beside
// the checkout). Needs KILNAR_SOURCE_DIR, which both builds define.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kilnar::testing {

inline std::filesystem::path corpus_directory() {
    if (const char* configured = std::getenv("KILNAR_CORPUS")) return configured;
    return std::filesystem::path(KILNAR_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// The corpus files in path order; none when the folder is missing.
inline std::vector<std::filesystem::path> corpus_files() {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(corpus_directory(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace kilnar::testing
