// Discovery through build definitions against plain discovery of the same
// Dockerfiles, on copies of the real Compose, Bake and Kubernetes files in
// tests/data/build-definitions (or KILNAR_BUILD_DEFINITIONS). The tree is
// copied 1 and 8 times side by side: both walks should grow linearly, and
// the walk that reads the definitions should cost at most a fifth more than
// the one over the same tree without them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/corpus.hpp"
#include "repository/discovery.hpp"

namespace {

namespace fs = std::filesystem;

fs::path source_directory() { return kilnar::testing::build_definitions_directory(); }

// A temporary tree holding `copies` copies of the source, with or without
// its build definitions; removed at exit.
class BenchTree {
public:
    BenchTree(int copies, bool definitions) {
        std::string pattern = (fs::temp_directory_path() / "kilnar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        root_ = fs::canonical(pattern);
        for (int i = 0; i < copies; ++i) {
            const fs::path copy = root_ / ("copy" + std::to_string(i));
            std::error_code error;
            fs::copy(source_directory(), copy, fs::copy_options::recursive, error);
            if (error) {
                root_.clear();
                return;
            }
            if (definitions) continue;
            for (auto it = fs::recursive_directory_iterator(copy); it != fs::recursive_directory_iterator(); ++it) {
                const kilnar::BuildFileClass kind =
                    kilnar::classify_build_file(it->path(), kilnar::WorkflowEngine::Podman);
                if (it->is_regular_file() && kind != kilnar::BuildFileClass::Dockerfile &&
                    kind != kilnar::BuildFileClass::None) {
                    fs::remove(it->path());
                }
            }
        }
    }
    ~BenchTree() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void discover(benchmark::State& state, bool definitions) {
    const BenchTree tree(static_cast<int>(state.range(0)), definitions);
    if (tree.root().empty()) {
        state.SkipWithError("build definitions not found (set KILNAR_BUILD_DEFINITIONS)");
        return;
    }
    std::size_t targets = 0;
    for (auto _ : state) {
        const kilnar::DiscoveryResult result =
            kilnar::discover_repository({tree.root().string()}, kilnar::WorkflowEngine::Podman);
        targets = result.targets.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["targets"] = static_cast<double>(targets);
}

void BM_DiscoveryWithBuildDefinitions(benchmark::State& state) { discover(state, true); }
void BM_DiscoveryOfTheDockerfilesAlone(benchmark::State& state) { discover(state, false); }

BENCHMARK(BM_DiscoveryWithBuildDefinitions)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoveryOfTheDockerfilesAlone)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
