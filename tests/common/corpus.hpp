#pragma once
// The test data of the repository (tests/data): the real Dockerfiles that
// corpus tests and benchmarks run on, the real build definitions and the
// SARIF schema. Needs KILNAR_SOURCE_DIR, which every build defines; nothing
// outside the checkout is read unless a variable names it.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kilnar::testing {

inline std::filesystem::path test_data_directory() {
    return std::filesystem::path(KILNAR_SOURCE_DIR) / "tests" / "data";
}

// The corpus folder: KILNAR_CORPUS, or the repository's own.
inline std::filesystem::path corpus_directory() {
    if (const char* configured = std::getenv("KILNAR_CORPUS")) return configured;
    return test_data_directory() / "corpus";
}

// Compose, Bake and Kubernetes files of real projects with the Dockerfiles
// they name: KILNAR_BUILD_DEFINITIONS, or the repository's own.
inline std::filesystem::path build_definitions_directory() {
    if (const char* configured = std::getenv("KILNAR_BUILD_DEFINITIONS")) return configured;
    return test_data_directory() / "build-definitions";
}

// The official SARIF 2.1.0 schema.
inline std::filesystem::path sarif_schema() { return test_data_directory() / "schemas" / "sarif-schema-2.1.0.json"; }

// Whether a file of a test-data folder is one of its notes (a project's
// LICENSE, a README or SOURCE.md) rather than data.
inline bool is_data_note(const std::filesystem::path& path) {
    return path.filename() == "LICENSE" || path.extension() == ".md";
}

// The corpus files in path order, its notes left out; none when the folder
// is missing.
inline std::vector<std::filesystem::path> corpus_files() {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(corpus_directory(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && !is_data_note(it->path())) paths.push_back(it->path());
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
