// The cost of the policy and build-context checks on the real corpus: the
// whole per-file lint (read, parse, checks, post-processing) without them
// (Arg 0), with a strict policy (1), with the build-context checks and an
// ignore file beside every Dockerfile (2), and with both (3). Each should
// stay within 15% of the first.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "corpus.hpp"
#include "run/lint_driver.hpp"

namespace {

namespace fs = std::filesystem;

// A temporary directory removed at exit.
struct ScratchDir {
    fs::path path;
    ~ScratchDir() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

// A copy of the corpus with an ignore file in every directory, made once.
const std::vector<fs::path>& corpus_copy() {
    static ScratchDir scratch;
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        std::string pattern = (fs::temp_directory_path() / "kilnar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return out;
        scratch.path = pattern;
        const fs::path root = pattern;
        std::error_code error;
        fs::copy(kilnar::bench::corpus_directory(), root, fs::copy_options::recursive, error);
        if (error) return out;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.is_directory()) {
                std::ofstream(entry.path() / ".dockerignore")
                    << "# build context\n.git\nnode_modules\n.env\ndist\n**/*.md\n!README.md\n**/secrets\n";
            } else if (entry.is_regular_file() && entry.path().filename() != ".dockerignore") {
                out.push_back(entry.path());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

constexpr std::int64_t kPolicy = 1;
constexpr std::int64_t kContext = 2;

kilnar::LintOptions options_for(std::int64_t checks) {
    kilnar::LintOptions options;
    if ((checks & kContext) == 0) options.skip = {"DF007", "DF077"};
    options.check_ignore_file = (checks & kContext) != 0;
    if ((checks & kPolicy) == 0) return options;
    options.approved_registries = std::vector<std::string>{"docker.io", "ghcr.io", "registry.internal:*"};
    options.approved_base_images = std::vector<std::string>{"debian:*", "python:3.*", "alpine:3.*", "ghcr.io/acme/*"};
    options.required_labels = {{"maintainer", "email"},
                               {"org.opencontainers.image.licenses", "spdx"},
                               {"org.opencontainers.image.version", "semver"},
                               {"org.opencontainers.image.created", "rfc3339"},
                               {"org.opencontainers.image.source", "url"},
                               {"team", "regex:^(platform|data)-[a-z]+$"}};
    options.strict_labels = true;
    return options;
}

void BM_LintFilesWithPolicyAndContext(benchmark::State& state) {
    const std::vector<fs::path>& files = corpus_copy();
    if (files.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    const kilnar::LintOptions options = options_for(state.range(0));
    std::size_t findings = 0;
    for (auto _ : state) {
        findings = 0;
        for (const fs::path& file : files) {
            auto report = kilnar::lint_file(file, file.parent_path(), options);
            if (report) findings += report->findings.size();
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_LintFilesWithPolicyAndContext)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
