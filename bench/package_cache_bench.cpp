#include <benchmark/benchmark.h>

#include <string>

#include "parser/parser.hpp"
#include "rules/analysis/apt_cache_cleanup.hpp"
#include "rules/checks.hpp"

namespace {

// A stage copied whole into the final stage, with `installs` apt and apk
// installs and one cleanup at its end: each install looks for a later cleanup
// in its stage, so time should grow linearly with the number of installs.
std::string copied_stage_with_installs(std::size_t installs) {
    std::string text = "FROM debian AS build\n";
    for (std::size_t i = 0; i < installs; ++i) {
        text += "RUN apt-get install -y pkg" + std::to_string(i) + " && apk add pkg" + std::to_string(i) + "\n";
        text += "RUN echo step" + std::to_string(i) + "\n";
    }
    text += "RUN rm -rf /var/lib/apt/lists/* /var/cache/apk/*\nFROM scratch\nCOPY --from=build / /\n";
    return text;
}

void BM_AptApkCacheChecksManyInstalls(benchmark::State& state) {
    const std::string text = copied_stage_with_installs(static_cast<std::size_t>(state.range(0)));
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kilnar::check_df004(instructions, text));
        benchmark::DoNotOptimize(kilnar::check_df029(instructions, text));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AptApkCacheChecksManyInstalls)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// One command segment of many apt words, then an install without a yes
// flag: locating the finding must not restart the scan at every apt word.
void BM_AptInstallLocationLongSegment(benchmark::State& state) {
    std::string text = "FROM debian\nRUN install";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += " apt";
    text += "; apt-get install x\n";
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) benchmark::DoNotOptimize(kilnar::check_df015(instructions, text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_AptInstallLocationLongSegment)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

// The apt cleanup test on one long word of separators and slashes before a
// bash: finding where bash is started must not rescan the word per separator.
void BM_AptCacheCleanedLongWord(benchmark::State& state) {
    std::string script = "apt-get install -y x /var/lib/{apt} ";
    for (std::int64_t i = 0; i < state.range(0); ++i) script += ";/x";
    script += "/ bash";
    for (auto _ : state) benchmark::DoNotOptimize(kilnar::apt_cache_cleaned(script));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_AptCacheCleanedLongWord)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
