#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corpus.hpp"
#include "output/fingerprint.hpp"
#include "run/lint_driver.hpp"

namespace {

// One RUN of `lines` continuation lines with a finding on every tenth line
// and as many findings that cover the whole instruction (as a check that
// flags the instruction once per command would): the covered text is hashed
// once per distinct range, so time should grow linearly with the lines, not
// with lines times findings.
void BM_FingerprintsOfOneLongInstruction(benchmark::State& state) {
    const auto lines = static_cast<std::uint64_t>(state.range(0));
    std::string text = "FROM debian\nRUN true";
    for (std::uint64_t i = 0; i < lines; ++i) text += " \\\n    && apt-get install pkg" + std::to_string(i);
    text += "\n";
    std::vector<kilnar::Finding> findings;
    for (std::uint64_t line = 3; line < lines + 2; line += 10) {
        findings.push_back(
            kilnar::Finding{"DF015", "apt-get install without -y", "g", line, 8, line, 20, kilnar::Severity::Error});
        findings.push_back(kilnar::Finding{"DF016", "apt-get install without --no-install-recommends", "g", 2, 1,
                                           lines + 2, 30, kilnar::Severity::Info});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kilnar::finding_fingerprints("services/api/Dockerfile", findings, text));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(findings.size()));
}
BENCHMARK(BM_FingerprintsOfOneLongInstruction)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The fingerprints of every finding of the corpus, file by file, as a JSON
// or SARIF run takes them on its workers.
void BM_FingerprintsOfCorpus(benchmark::State& state) {
    static const std::vector<std::string> texts = kilnar::bench::load_corpus();
    if (texts.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    std::vector<kilnar::FileReport> reports;
    std::size_t findings = 0;
    for (const std::string& text : texts) {
        reports.push_back(kilnar::lint_source(text, "Dockerfile", kilnar::LintOptions{}));
        findings += reports.back().findings.size();
    }
    for (auto _ : state) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            benchmark::DoNotOptimize(
                kilnar::finding_fingerprints("services/api/Dockerfile", reports[i].findings, texts[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(findings));
}
BENCHMARK(BM_FingerprintsOfCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
