#include <benchmark/benchmark.h>

#include <string>

#include "formats/yaml.hpp"

namespace {

// A kube play style document with `containers` entries of about 160 bytes
// each, with anchors and aliases: 8000 entries are about 1.3 MB, 64000
// about 10 MB. Time and memory should grow linearly with the entries.
std::string manifest_with_containers(std::int64_t containers) {
    std::string text =
        "apiVersion: v1\nkind: Pod\nmetadata:\n  name: big\n  labels: &labels {app: web, tier: \"front\"}\n"
        "spec:\n  containers:\n";
    for (std::int64_t i = 0; i < containers; ++i) {
        const std::string n = std::to_string(i);
        text += "    - name: c" + n + "\n      image: registry.example.com/team/app" + n +
                ":1.2.3\n      ports: [{containerPort: 80" + n +
                "}]\n      labels: *labels\n"
                "      command: ['sh', '-c', 'echo " +
                n + "']\n";
    }
    return text;
}

void parse_repeatedly(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto document = kilnar::parse_yaml_document(text);
        if (!document) state.SkipWithError(document.error().message().c_str());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_YamlParseManifest(benchmark::State& state) {
    const std::string text = manifest_with_containers(state.range(0));
    parse_repeatedly(state, text);
}
BENCHMARK(BM_YamlParseManifest)->Arg(8000)->Arg(64000)->Unit(benchmark::kMillisecond);

// One flow sequence of tiny scalars, the most nodes per byte ("1," each):
// 640000 items are 1.3 MB, 5120000 about 10 MB. Time should grow linearly.
void BM_YamlParseLongFlowSequence(benchmark::State& state) {
    std::string text = "[";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "1,";
    text += "1]";
    parse_repeatedly(state, text);
}
BENCHMARK(BM_YamlParseLongFlowSequence)->Arg(640000)->Arg(5120000)->Unit(benchmark::kMillisecond);

}  // namespace
