#include <benchmark/benchmark.h>

#include <string>

#include "parser/parser.hpp"
#include "rules/checks.hpp"

namespace {

// One RUN of `count` pinned installs with no separator between them: each
// install's piece runs to the end of the RUN, so the pinning check must not
// rescan the rest of the RUN per install.
std::string one_piece_installs(std::int64_t count) {
    std::string text = "FROM python\nRUN ";
    for (std::int64_t i = 0; i < count; ++i) text += "pip install a==1 pip3 install b==1 ";
    return text + "\n";
}

// One RUN of `count` requirement-file installs joined by quoted separators:
// every install's tail holds every later piece.
std::string quoted_separator_installs(std::int64_t count) {
    std::string text = "FROM python\nRUN sh -c \"";
    for (std::int64_t i = 0; i < count; ++i) text += "pip install -r r.txt; ";
    return text + "pip install flask\"\n";
}

// One RUN of `count` installs covered by a no-cache option at its very end.
std::string covered_cache_installs(std::int64_t count) {
    std::string text = "FROM python\nRUN ";
    for (std::int64_t i = 0; i < count; ++i) text += "pip install a uv pip install b ";
    return text + "--no-cache --no-cache-dir\n";
}

// One RUN of `count` "python -m pip" commands that never reach an install
// before the separator: no "python" word may rescan the rest of the line.
std::string unreachable_python_installs(std::int64_t count) {
    std::string text = "FROM python\nRUN ";
    for (std::int64_t i = 0; i < count; ++i) text += "python -m pip ";
    return text + "; pip install x==1\n";
}

template <std::string (*make_text)(std::int64_t)>
void BM_PipChecksOneRun(benchmark::State& state) {
    const std::string text = make_text(state.range(0));
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kilnar::check_df030(instructions, text));
        benchmark::DoNotOptimize(kilnar::check_df051(instructions, text));
        benchmark::DoNotOptimize(kilnar::check_df070(instructions, text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK_TEMPLATE(BM_PipChecksOneRun, one_piece_installs)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PipChecksOneRun, quoted_separator_installs)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PipChecksOneRun, covered_cache_installs)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PipChecksOneRun, unreachable_python_installs)
    ->Arg(5000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// A stage with a very long name and a very long UV_CACHE_DIR, then `count`
// ENV assignments: recording the settings after each assignment must neither
// compare the name nor copy the directory every time.
void BM_PipCacheLongStageName(benchmark::State& state) {
    std::string text = "FROM python AS " + std::string(1 << 20, 'a') + "\n";
    text += "ENV UV_CACHE_DIR=/" + std::string(1 << 20, 'c') + "\n";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "ENV A=1\n";
    text += "RUN pip install x\n";
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) benchmark::DoNotOptimize(kilnar::check_df030(instructions, text));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PipCacheLongStageName)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Many installs in one stage copied whole into the final stage, with one
// cleanup at its end: each install's stage lookup must stay linear.
void BM_RpmNodeRubyChecksManyInstalls(benchmark::State& state) {
    std::string text = "FROM fedora AS build\n";
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const std::string n = std::to_string(i);
        text += "RUN dnf install -y a" + n + " && yum install -y b" + n + " && zypper -n in c" + n + "\n";
        text += "RUN yarn add d" + n + " && npm install -g e" + n + " && gem install f" + n + "\n";
    }
    text += "RUN dnf clean all && yum clean all && zypper clean\nFROM scratch\nCOPY --from=build / /\n";
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        for (const auto check :
             {kilnar::check_df027, kilnar::check_df043, kilnar::check_df044, kilnar::check_df045, kilnar::check_df046,
              kilnar::check_df047, kilnar::check_df031, kilnar::check_df053, kilnar::check_df055}) {
            benchmark::DoNotOptimize(check(instructions, text));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RpmNodeRubyChecksManyInstalls)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
