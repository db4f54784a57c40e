// The runtime-user, secret and working-directory checks on large inputs:
// time should grow linearly with the input.
#include <benchmark/benchmark.h>

#include <string>

#include "corpus.hpp"
#include "parser/parser.hpp"
#include "rules/checks.hpp"

namespace {

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> texts = kilnar::bench::load_corpus();
    return texts;
}

using Check = std::vector<kilnar::Finding> (*)(const std::vector<kilnar::Instruction>&, std::string_view);
constexpr Check kChecks[] = {kilnar::check_df002, kilnar::check_df020, kilnar::check_df036, kilnar::check_df010,
                             kilnar::check_df064, kilnar::check_df013, kilnar::check_df014, kilnar::check_df034,
                             kilnar::check_df063, kilnar::check_df009, kilnar::check_df008, kilnar::check_df032};

// The twelve checks over one synthetic file of 1, 5 and 10 MB of corpus text.
void BM_FamilyChecksOnLargeFile(benchmark::State& state) {
    const std::string text = kilnar::bench::synthetic_dockerfile(corpus(), static_cast<std::size_t>(state.range(0)));
    if (text.empty()) {
        state.SkipWithError("corpus not found (set KILNAR_CORPUS)");
        return;
    }
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        for (Check check : kChecks) benchmark::DoNotOptimize(check(instructions, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FamilyChecksOnLargeFile)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// One RUN line of 1, 5 and 10 MB whose words keep every check busy: useradd
// words without separators (each invocation's arguments run to the end),
// sudo, chmod, cd, --pin and mktemp.
void BM_FamilyChecksOnOneLongRun(benchmark::State& state) {
    const std::string piece = "useradd -u 100000 sudo chmod 777 $D cd x --pin 1 D=$(mktemp -d) rm $D ";
    std::string text = "FROM alpine\nRUN true";
    while (text.size() < static_cast<std::size_t>(state.range(0)) << 20) text += piece;
    text += "\n";
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) {
        for (Check check : kChecks) benchmark::DoNotOptimize(check(instructions, text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FamilyChecksOnOneLongRun)->Arg(1)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// One RUN of `count` mktemp scratch directories, each made world-writable and
// removed, followed by chmods that no assignment exempts: every chmod sees
// every earlier assignment. With `one_line`, everything stands on one line.
std::string scratch_directory_run(std::size_t count, bool one_line) {
    std::string text = "FROM alpine\nRUN true";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = std::string("D").append(std::to_string(i));
        text += " && " + name + "=$(mktemp -d) && chmod 777 \"$" + name + "\" && rm -rf \"$" + name + "\"";
        text += " && chmod o+w /srv/" + name;
        if (!one_line) text += " \\\n ";
    }
    return text + " && true\n";
}

void BM_ChmodScratchDirectories(benchmark::State& state) {
    const std::string text = scratch_directory_run(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    const auto instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) benchmark::DoNotOptimize(kilnar::check_df034(instructions, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ChmodScratchDirectories)->ArgsProduct({{1000, 10000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
