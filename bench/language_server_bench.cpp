// The language server as an editor meets it: the time from a didChange to
// the publishDiagnostics of that version, and the memory the server holds
// while a document keeps changing, and the time of an editing request.
// ShellCheck is off (the default), as the budget is for kilnar's own rules:
// under 20 ms for 1,000 lines; a completion or definition under 5 ms at
// 4,000 lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "common/lsp_pipe_client.hpp"
#include "common/temp_dir.hpp"
#include "server/text_document.hpp"

namespace {

using json = nlohmann::json;

// A Dockerfile of `lines` lines of the usual instructions, several stages
// and findings on many lines.
std::string dockerfile_of(std::size_t lines) {
    static constexpr std::string_view kLines[] = {
        "FROM ubuntu:22.04 AS build{}\n",
        "RUN apt-get update && apt-get install -y curl git build-essential\n",
        "ENV APP_HOME=/srv/app{} PATH=/srv/app/bin:$PATH\n",
        "WORKDIR /srv/app{}\n",
        "COPY . .\n",
        "RUN curl -sSL https://example.com/install.sh | sh\n",
        "ARG VERSION{}=1.0\n",
        "RUN pip install requests==2.31.0 && npm install -g yarn\n",
        "LABEL org.opencontainers.image.version=\"{}\"\n",
        "EXPOSE 80{}\n",
    };
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::string line(kLines[i % std::size(kLines)]);
        const std::size_t hole = line.find("{}");
        if (hole != std::string::npos) line.replace(hole, 2, std::to_string(i));
        text += line;
    }
    return text;
}

bool is_publish_of(const json& message, std::int64_t version) {
    return message.value("method", "") == "textDocument/publishDiagnostics" &&
           message["params"].value("version", std::int64_t{-1}) == version;
}

// One keystroke's worth of change that leaves the size as it was over two
// versions: an even version adds a comment line above line 50, an odd one
// takes it away again.
json change_of(const std::string& uri, std::int64_t version) {
    constexpr std::size_t kLine = 50;
    const bool adds = version % 2 == 0;
    const json start = {{"line", kLine}, {"character", 0}};
    const json end = {{"line", adds ? kLine : kLine + 1}, {"character", 0}};
    return {{"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params",
             {{"textDocument", {{"uri", uri}, {"version", version}}},
              {"contentChanges",
               json::array({{{"range", {{"start", start}, {"end", end}}}, {"text", adds ? "# x\n" : ""}}})}}}};
}

struct OpenServer {
    kilnar::testing::TempDir dir;
    kilnar::testing::LspPipeClient client;
    std::string uri;

    explicit OpenServer(std::size_t lines) {
        dir.mkdir(".git");
        uri = kilnar::file_uri((dir / "Dockerfile").string());
        client.initialize();
        client.notify("textDocument/didOpen",
                      {{"textDocument",
                        {{"uri", uri}, {"languageId", "dockerfile"}, {"version", 1}, {"text", dockerfile_of(lines)}}}});
        client.receive_until([](const json& m) { return is_publish_of(m, 1); });
    }
};

// The time from writing one didChange to reading its publish, the quiet
// time before the lint included. It should grow with the lines, not more.
void BM_ServerChangeToPublish(benchmark::State& state) {
    OpenServer server(static_cast<std::size_t>(state.range(0)));
    std::int64_t version = 1;
    for (auto _ : state) {
        ++version;
        server.client.send(change_of(server.uri, version));
        if (!server.client.receive_until([&](const json& m) { return is_publish_of(m, version); })) {
            state.SkipWithError("no publish");
            return;
        }
    }
}
BENCHMARK(BM_ServerChangeToPublish)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The time from writing a change and a request at once to reading the
// answer, on a 4,000-line document: the change makes the request parse the
// new text (the worst case; without a change it is reused). Completion at
// the start of a line (every keyword), definition on a `$PATH` whose
// declaration is 3,990 lines up.
void BM_ServerEditingRequest(benchmark::State& state, bool completion) {
    constexpr std::size_t kLines = 4000;
    OpenServer server(kLines);
    const std::string text = dockerfile_of(kLines);
    // Line 3992 is an ENV line that reads $PATH.
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < 3992; ++i) line_start = text.find('\n', line_start) + 1;
    const std::size_t dollar = text.find("$PATH", line_start) - line_start;
    const std::string method = completion ? "textDocument/completion" : "textDocument/definition";
    std::int64_t version = 1;
    int id = 100;
    for (auto _ : state) {
        ++version;
        ++id;
        // An even version has the change's extra line above the target.
        const int shift = version % 2 == 0 ? 1 : 0;
        const json position = completion ? json{{"line", 3995 + shift}, {"character", 0}}
                                         : json{{"line", 3992 + shift}, {"character", dollar + 2}};
        server.client.send_raw(
            kilnar::frame_message(change_of(server.uri, version).dump()) +
            kilnar::frame_message(json{{"jsonrpc", "2.0"},
                                       {"id", id},
                                       {"method", method},
                                       {"params", {{"textDocument", {{"uri", server.uri}}}, {"position", position}}}}
                                      .dump()));
        const auto answer = server.client.response(id);
        if (!answer || !answer->contains("result") || (*answer)["result"].empty()) {
            state.SkipWithError("no answer");
            return;
        }
    }
}
BENCHMARK_CAPTURE(BM_ServerEditingRequest, completion, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerEditingRequest, definition, false)->Unit(benchmark::kMillisecond)->UseRealTime();

long resident_kilobytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 10,000 changes to a 1,000-line document, in bursts of ten as quick typing
// sends them, each burst waited for. The server's memory after the first
// thousand changes and after all of them: flat, not growing with the edits.
void BM_ServerMemoryOverChanges(benchmark::State& state) {
    constexpr std::int64_t kChanges = 10'000;
    constexpr std::int64_t kBurst = 10;
    long settled = 0;
    long last = 0;
    for (auto _ : state) {
        OpenServer server(1000);
        std::int64_t version = 1;
        while (version < 1 + kChanges) {
            std::string burst;
            for (std::int64_t i = 0; i < kBurst; ++i) {
                ++version;
                burst += kilnar::frame_message(change_of(server.uri, version).dump());
            }
            server.client.send_raw(burst);
            if (!server.client.receive_until([&](const json& m) { return is_publish_of(m, version); })) {
                state.SkipWithError("no publish");
                return;
            }
            if (version == 1 + 1000) settled = resident_kilobytes();
        }
        last = resident_kilobytes();
    }
    state.counters["rss_after_1000_KiB"] = static_cast<double>(settled);
    state.counters["rss_after_10000_KiB"] = static_cast<double>(last);
    state.counters["growth_KiB"] = static_cast<double>(last - settled);
}
BENCHMARK(BM_ServerMemoryOverChanges)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
