#pragma once
// The real Dockerfiles the benchmarks run on: every regular file below the
// corpus folder (KILNAR_CORPUS, or the shared corpus beside the checkout).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kilnar::bench {

inline std::filesystem::path corpus_directory() {
    if (const char* configured = std::getenv("KILNAR_CORPUS")) return configured;
    return std::filesystem::path(KILNAR_SOURCE_DIR) / ".." / "shared" / "corpus";
}

inline std::vector<std::string> load_corpus() {
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(corpus_directory(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file()) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> texts;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        texts.push_back(content.str());
    }
    return texts;
}

// A large Dockerfile: one block of about a megabyte of corpus files, repeated
// `megabytes` times, so that sizes differ only in length, not in content.
inline std::string synthetic_dockerfile(const std::vector<std::string>& corpus, std::size_t megabytes) {
    std::string block;
    for (std::size_t i = 0; !corpus.empty() && block.size() < (std::size_t{1} << 20); ++i) {
        block += corpus[i % corpus.size()];
        if (!block.empty() && block.back() != '\n') block += '\n';
    }
    std::string text;
    text.reserve(block.size() * megabytes);
    for (std::size_t i = 0; i < megabytes; ++i) text += block;
    return text;
}

}  // namespace kilnar::bench
