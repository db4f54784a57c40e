/*
 * Times the rule catalogue on the shared corpus in four ways. It times parsing plus checks per
 * file and the checks alone on lists parsed beforehand. It also times each catalogue rule by
 * itself, through benchmarks registered at static initialisation, and parsing plus checks on one
 * large synthetic file. Every benchmark reads the same statically loaded corpus, and each skips
 * with an error when that corpus is empty.
 */
#include <benchmark/benchmark.h>

#include "corpus.hpp"
#include "parser/parser.hpp"
#include "records/lint_options.hpp"
#include "rules/catalogue.hpp"
#include "rules/runner.hpp"

namespace {

const std::vector<std::string>& rules_corpus() {
    static const std::vector<std::string> texts = kilnar::bench::load_corpus();
    return texts;
}

// Summed again on each call. A result of 0 means no corpus was found or every file in it is empty,
// and the benchmarks treat both the same way.
std::size_t corpus_bytes() {
    std::size_t bytes = 0;
    for (const std::string& text : rules_corpus()) bytes += text.size();
    return bytes;
}

// What the lint driver does per file: parse, then every enabled check.
void BM_LintCorpus(benchmark::State& state) {
    const std::size_t bytes = corpus_bytes();
    if (bytes == 0) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    const kilnar::LintOptions options;
    std::size_t findings = 0;
    for (auto _ : state) {
        // Reset per iteration, so the counter reports the findings of one pass rather than the
        // total over all iterations.
        findings = 0;
        for (const std::string& text : rules_corpus()) {
            const auto instructions = kilnar::parse_dockerfile_instructions(text);
            findings += kilnar::run_catalogue_checks(instructions, text, options).size();
        }
    }
    // Bytes per second is then the corpus size times the iterations, divided by the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(rules_corpus().size());
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_LintCorpus)->Unit(benchmark::kMillisecond);

// The checks alone, on instruction lists parsed beforehand.
void BM_ChecksOnlyCorpus(benchmark::State& state) {
    const std::size_t bytes = corpus_bytes();
    if (bytes == 0) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    std::vector<std::vector<kilnar::Instruction>> parsed;
    // Parsed in corpus order, so `parsed[i]` pairs with `rules_corpus()[i]`, the source text each
    // check is given alongside its instructions.
    for (const std::string& text : rules_corpus()) parsed.push_back(kilnar::parse_dockerfile_instructions(text));
    const kilnar::LintOptions options;
    for (auto _ : state) {
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            benchmark::DoNotOptimize(kilnar::run_catalogue_checks(parsed[i], rules_corpus()[i], options));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ChecksOnlyCorpus)->Unit(benchmark::kMillisecond);

// One rule at a time over the parsed corpus (--only that rule), so that a
// change to one check shows as that check's own time:
// --benchmark_filter='BM_RuleOverCorpus/DF008'.
void BM_RuleOverCorpus(benchmark::State& state, std::string_view id) {
    std::vector<std::vector<kilnar::Instruction>> parsed;
    for (const std::string& text : rules_corpus()) parsed.push_back(kilnar::parse_dockerfile_instructions(text));
    if (parsed.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    kilnar::LintOptions options;
    // Restricting `only` to this id leaves the run with that one rule enabled.
    options.only = {std::string(id)};
    for (auto _ : state) {
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            benchmark::DoNotOptimize(kilnar::run_catalogue_checks(parsed[i], rules_corpus()[i], options));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus_bytes()));
}

// Evaluated during static initialisation; the bool exists only so the lambda runs once. It
// registers one benchmark per catalogue rule, named "BM_RuleOverCorpus/<id>", so a filter can
// select a single rule.
[[maybe_unused]] const bool kRuleBenchmarks = [] {
    for (const kilnar::Rule& rule : kilnar::rule_catalogue()) {
        benchmark::RegisterBenchmark(("BM_RuleOverCorpus/" + std::string(rule.id)).c_str(), BM_RuleOverCorpus, rule.id)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

// One large synthetic file: time should grow linearly with its size.
void BM_LintLargeFile(benchmark::State& state) {
    // The argument, 1 or 4, is the size passed to `synthetic_dockerfile`. An empty corpus yields
    // empty text.
    const std::string text =
        kilnar::bench::synthetic_dockerfile(rules_corpus(), static_cast<std::size_t>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    const kilnar::LintOptions options;
    for (auto _ : state) {
        // Parsing stays inside the timed loop, so growth in either parsing or checking shows in
        // the time per byte.
        const auto instructions = kilnar::parse_dockerfile_instructions(text);
        benchmark::DoNotOptimize(kilnar::run_catalogue_checks(instructions, text, options));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LintLargeFile)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
