// The download, pipe and shell-syntax checks on a synthetic Dockerfile whose
// RUN lines mix downloads (most never executed, so they stay pending in their
// stage), later executions, pipelines and heredocs. Every download has its own
// file name, so the pending set grows with the file: 10 times the lines
// should cost about 10 times the time.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "parser/parser.hpp"
#include "rules/checks.hpp"

namespace {

std::string download_dockerfile(std::size_t runs) {
    std::string text = "FROM alpine:3.20 AS s0\n";
    for (std::size_t i = 0; i < runs; ++i) {
        if (i > 0 && i % 500 == 0) {
            // A new stage built on the previous one inherits its pending downloads.
            text += fmt::format("FROM s{} AS s{}\nCOPY --from=s{} /tmp/tool{}.sh /usr/local/bin/\n", i / 500 - 1,
                                i / 500, i / 500 - 1, i - 10);
        }
        switch (i % 10) {
            case 0: text += fmt::format("RUN curl -fsSL -o /tmp/tool{0}.sh https://example.com/tool{0}.sh\n", i); break;
            case 1:
                text += fmt::format(
                    "RUN wget -O /opt/pkg{0}.tgz https://example.com/pkg{0}.tgz && tar xzf /opt/pkg{0}.tgz -C /opt "
                    "| tee /tmp/log{0}\n",
                    i);
                break;
            case 2:
                text += fmt::format("RUN sh /tmp/tool{}.sh --install && ./configure{} | tee log\n", i - 2, i);
                break;
            case 3: text += fmt::format("RUN curl -fsSL https://example.com/setup{}.sh | bash -\n", i); break;
            case 4:
                text += fmt::format(
                    "RUN <<EOF\nset -e\ncurl -sSL https://example.com/data{0}.json -o /data{0}.json\n"
                    "cat /data{0}.json | jq .version\nEOF\n",
                    i);
                break;
            case 5:
                text += fmt::format(
                    "RUN apt-get update && apt-get install -y pkg{} 2>&1 | grep -v warn && rm -rf /var/lib/apt/lists/*\n",
                    i);
                break;
            case 6:
                text += fmt::format("RUN set -o pipefail && curl -fsSL https://example.com/a{}.tgz | tar xz\n", i);
                break;
            case 7:
                text += fmt::format(
                    "RUN echo \"v{0}\" | tee /etc/version{0} && go install example.com/tool{0}@v1.0.{0}\n", i);
                break;
            case 8:
                text += fmt::format(
                    "RUN if [[ -f /x{0} ]]; then source /env{0}; fi && V=\"$(uname -m | tr a-z A-Z)\"\n", i);
                break;
            default:
                text += fmt::format(
                    "RUN curl -o /usr/local/bin/b{0} https://example.com/b{0} && chmod +x /usr/local/bin/b{0} && \\\n"
                    "    /usr/local/bin/b{0} --version | head -1\n",
                    i);
                break;
        }
    }
    return text;
}

void BM_DownloadChecks(benchmark::State& state) {
    const std::string text = download_dockerfile(static_cast<std::size_t>(state.range(0)));
    const std::vector<kilnar::Instruction> instructions = kilnar::parse_dockerfile_instructions(text);
    std::size_t findings = 0;
    for (auto _ : state) {
        findings = 0;
        for (const auto check : {kilnar::check_df021, kilnar::check_df035, kilnar::check_df056, kilnar::check_df058,
                                 kilnar::check_df060, kilnar::check_df057, kilnar::check_df066, kilnar::check_df054}) {
            findings += check(instructions, text).size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["findings"] = static_cast<double>(findings);
}
// 2,000 RUN lines and 10 times as many.
BENCHMARK(BM_DownloadChecks)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// DF021 alone: every RUN of a stage with thousands of pending downloads.
void BM_RemoteScriptCheck(benchmark::State& state) {
    const std::string text = download_dockerfile(static_cast<std::size_t>(state.range(0)));
    const std::vector<kilnar::Instruction> instructions = kilnar::parse_dockerfile_instructions(text);
    for (auto _ : state) benchmark::DoNotOptimize(kilnar::check_df021(instructions, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RemoteScriptCheck)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
