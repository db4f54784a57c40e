// The ignore-file matcher on a large ignore file: an ignore file of N
// patterns read, then N COPY sources asked, at two sizes ten times apart
// (2,000 and 20,000). The time should grow about ten times between them
// (patterns plus sources), not a hundred (patterns times sources).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "repository/context_ignore.hpp"

namespace {

// Patterns as large projects write them: folders, names at any depth,
// extensions, and a few re-inclusions.
std::string ignore_file(int patterns) {
    std::string text;
    for (int i = 0; i < patterns; ++i) {
        switch (i % 4) {
            case 0: text += "build/output" + std::to_string(i) + "/\n"; break;
            case 1: text += "**/cache" + std::to_string(i) + "\n"; break;
            case 2: text += "*.tmp" + std::to_string(i) + "\n"; break;
            default: text += "!build/output" + std::to_string(i - 3) + "/keep\n"; break;
        }
    }
    return text;
}

std::vector<std::string> sources(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        switch (i % 3) {
            case 0: out.push_back("src/module" + std::to_string(i) + "/main.py"); break;
            case 1: out.push_back("build/output" + std::to_string(i) + "/app.bin"); break;
            default: out.push_back("lib/cache" + std::to_string(i) + "/data"); break;
        }
    }
    return out;
}

void BM_ContextIgnoreLargeFile(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const std::string text = ignore_file(size);
    const std::vector<std::string> paths = sources(size);
    for (auto _ : state) {
        const kilnar::ContextIgnoreMatcher matcher(text);
        std::size_t excluded = 0;
        for (const std::string& path : paths) excluded += matcher.is_excluded(path) ? 1 : 0;
        benchmark::DoNotOptimize(excluded);
    }
}

}  // namespace

BENCHMARK(BM_ContextIgnoreLargeFile)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);
