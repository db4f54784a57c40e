/*
 * Times the Dockerfile parser on every corpus text and on large synthetic files built from that
 * corpus, reporting bytes per second. Both benchmarks read one corpus, loaded once through a
 * function-local static. An empty corpus makes each benchmark skip with an error instead of timing
 * no work.
 */
#include <benchmark/benchmark.h>

#include "corpus.hpp"
#include "parser/parser.hpp"

namespace {

// Loaded on the first call and then reused by every benchmark and every run.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> texts = kilnar::bench::load_corpus();
    return texts;
}

void BM_ParseCorpus(benchmark::State& state) {
    std::size_t bytes = 0;
    for (const std::string& text : corpus()) bytes += text.size();
    // Zero also when every corpus file is empty, which is treated as a missing corpus.
    if (bytes == 0) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    for (auto _ : state) {
        for (const std::string& text : corpus()) benchmark::DoNotOptimize(kilnar::parse_dockerfile(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(corpus().size());
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// One synthetic file of 1, 2, 5 and 10 MB: time should grow linearly.
void BM_ParseLargeFile(benchmark::State& state) {
    const std::string text = kilnar::bench::synthetic_dockerfile(corpus(), static_cast<std::size_t>(state.range(0)));
    // The synthetic file is empty only when the corpus is empty.
    if (text.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(kilnar::parse_dockerfile(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseLargeFile)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
