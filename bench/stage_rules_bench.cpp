// The stage, build-argument and COPY checks on real files and on the large
// shapes that would make them quadratic or explosive: time per instruction
// should stay flat as the inputs grow.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"

namespace {

constexpr kilnar::RuleCheck kStageChecks[] = {
    kilnar::check_df001, kilnar::check_df023, kilnar::check_df042, kilnar::check_df079,
    kilnar::check_df084, kilnar::check_df085, kilnar::check_df061, kilnar::check_df083,
    kilnar::check_df086, kilnar::check_df087, kilnar::check_df049, kilnar::check_df050,
    kilnar::check_df006, kilnar::check_df007, kilnar::check_df026, kilnar::check_df048,
};

void run_checks(benchmark::State& state, const std::string& text, std::initializer_list<kilnar::RuleCheck> checks) {
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        for (const kilnar::RuleCheck check : checks) benchmark::DoNotOptimize(check(instructions, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["instructions"] = static_cast<double>(instructions.size());
}

// Real files repeated to the given number of megabytes.
void BM_StageChecksLargeFile(benchmark::State& state) {
    static const std::vector<std::string> corpus = kilnar::bench::load_corpus();
    const std::string text = kilnar::bench::synthetic_dockerfile(corpus, static_cast<std::size_t>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        for (const kilnar::RuleCheck check : kStageChecks) benchmark::DoNotOptimize(check(instructions, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StageChecksLargeFile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Global ARG defaults that multiply sixteenfold per level, and many FROM
// lines that each name the top level: every one stops at the size bound.
void BM_Df001MultiplyingDefaults(benchmark::State& state) {
    std::string text = "ARG A0=xxxxxxxx\n";
    for (int i = 1; i <= 8; ++i) {
        text += "ARG A" + std::to_string(i) + "=";
        for (int k = 0; k < 16; ++k) text += "$A" + std::to_string(i - 1);
        text += "\n";
    }
    for (int64_t i = 0; i < state.range(0); ++i) text += "FROM img" + std::to_string(i) + ":$A8\n";
    run_checks(state, text, {kilnar::check_df001});
}
BENCHMARK(BM_Df001MultiplyingDefaults)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// Each stage builds on the one before and declares one more name.
void BM_Df087StageChain(benchmark::State& state) {
    std::string text = "FROM scratch AS s0\n";
    for (int64_t i = 1; i < state.range(0); ++i) {
        text += "FROM s" + std::to_string(i - 1) + " AS s" + std::to_string(i) + "\nENV V" + std::to_string(i) +
                "=1\nWORKDIR /$V" + std::to_string(i) + "/$U\n";
    }
    run_checks(state, text, {kilnar::check_df087});
}
BENCHMARK(BM_Df087StageChain)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Many stage aliases and as many unresolved references one edit away.
void BM_Df049ManyStagesAndReferences(benchmark::State& state) {
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) {
        text += "FROM base AS stage-" + std::to_string(i) + "\nCOPY --from=stage-" + std::to_string(i) + "x /a /b\n";
    }
    run_checks(state, text, {kilnar::check_df049});
}
BENCHMARK(BM_Df049ManyStagesAndReferences)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
