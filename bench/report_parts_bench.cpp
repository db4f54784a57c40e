/*
 * Measures the two halves of a whole-run SARIF or JSON report over the corpus linted once or four
 * times. `corpus_reports` lints every text under its own path and attaches fingerprints.
 * `whole_run_report` turns those reports into views and then times one of two things. It either
 * times rendering each view into a part backed by a `TextStore`, or it renders the parts once and
 * times only printing them as one document to a discarded stream.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "corpus.hpp"
#include "output/fingerprint.hpp"
#include "output/json_report.hpp"
#include "output/sarif_report.hpp"
#include "run/lint_driver.hpp"

namespace {

// The corpus linted `copies` times over, under names like a copied tree's.
std::vector<kilnar::FileReport> corpus_reports(std::size_t copies) {
    // Loaded once and shared by every benchmark and argument in this file, since the
    // function-local static outlives each call.
    static const std::vector<std::string> texts = kilnar::bench::load_corpus();
    const kilnar::LintOptions options;
    std::vector<kilnar::FileReport> reports;
    for (std::size_t copy = 0; copy < copies; ++copy) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Each copy gets its own path, for example copy 1 of text 3 is "c1/dir3/Dockerfile",
            // and that same name is given to the fingerprinting below.
            const std::string name = fmt::format("c{}/dir{}/Dockerfile", copy, i);
            kilnar::FileReport report = kilnar::lint_source(texts[i], name, options);
            report.fingerprints = kilnar::finding_fingerprints(name, report.findings, texts[i]);
            reports.push_back(std::move(report));
        }
    }
    return reports;
}

// A whole-run report in its two steps: each report's part rendered and kept
// (on the workers of a run), and the parts written as one document (on the
// main thread, after the last target, so what decides how long a run
// waits). Both should grow linearly with the number of reports.
template <typename Part, typename Render, typename Print>
void whole_run_report(benchmark::State& state, Render render, Print print, bool rendering) {
    // An empty corpus gives no reports for any copy count, which is the case the skip below
    // reports.
    const std::vector<kilnar::FileReport> reports = corpus_reports(static_cast<std::size_t>(state.range(0)));
    if (reports.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    const std::vector<kilnar::ReportView> views = kilnar::report_views(reports);
    // Printing goes to /dev/null so that the time is the formatting and writing calls, not a
    // growing file.
    std::FILE* sink = std::fopen("/dev/null", "w");
    auto render_all = [&](kilnar::TextStore& store) {
        std::vector<Part> parts;
        parts.reserve(views.size());
        for (const kilnar::ReportView& view : views) parts.push_back(render(view, store));
        return parts;
    };
    if (rendering) {
        for (auto _ : state) {
            // A fresh store per iteration, so each one renders into an empty store rather than one
            // grown by earlier iterations.
            kilnar::TextStore store;
            benchmark::DoNotOptimize(render_all(store));
        }
    } else {
        // Rendering happens once, before timing. The store stays in scope for the whole printing
        // loop, alongside the parts rendered into it.
        kilnar::TextStore store;
        const std::vector<Part> parts = render_all(store);
        for (auto _ : state) print(parts, sink);
    }
    std::fclose(sink);
    // One item per report, so with Arg 4 and a corpus of N files each iteration counts 4N items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(views.size()));
}

kilnar::SarifReportPart sarif_part(const kilnar::ReportView& view, kilnar::TextStore& store) {
    return kilnar::sarif_report_part(view, store);
}

void print_sarif(const std::vector<kilnar::SarifReportPart>& parts, std::FILE* sink) {
    kilnar::print_sarif_parts(parts, {}, sink);
}

kilnar::JsonReportPart json_part(const kilnar::ReportView& view, kilnar::TextStore& store) {
    return kilnar::json_report_part(view, store);
}

void print_json(const std::vector<kilnar::JsonReportPart>& parts, std::FILE* sink) {
    kilnar::print_json_parts(parts, sink);
}

void BM_SarifParts(benchmark::State& state) {
    whole_run_report<kilnar::SarifReportPart>(state, sarif_part, print_sarif, true);
}
BENCHMARK(BM_SarifParts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SarifLogOfParts(benchmark::State& state) {
    whole_run_report<kilnar::SarifReportPart>(state, sarif_part, print_sarif, false);
}
BENCHMARK(BM_SarifLogOfParts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_JsonParts(benchmark::State& state) {
    whole_run_report<kilnar::JsonReportPart>(state, json_part, print_json, true);
}
BENCHMARK(BM_JsonParts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_JsonDocumentOfParts(benchmark::State& state) {
    whole_run_report<kilnar::JsonReportPart>(state, json_part, print_json, false);
}
BENCHMARK(BM_JsonDocumentOfParts)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
