#pragma once
// The corpus texts the benchmarks run on, and large files built from them.
#include <string>
#include <vector>

#include "common/corpus.hpp"

namespace kilnar::bench {

using testing::corpus_directory;

inline std::vector<std::string> load_corpus() {
    std::vector<std::string> texts;
    for (const auto& path : testing::corpus_files()) texts.push_back(testing::read_file(path));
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
