// Peak memory of the whole program on a file with a finding on every line:
// one `RUN echo \` line, then empty continuation lines. Each run starts the
// kilnar binary built beside this benchmark and reads the child's peak
// resident set from wait4, so the figure is the program's own, like
// `/usr/bin/time -v` gives it. Memory should grow linearly, by about the
// size of one finding per line: a million lines stay under 80 MB (as
// `/usr/bin/time` counts: 80,000 KiB).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path kilnar_binary() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kilnar";
}

// The file, written once per size into the temporary directory.
std::filesystem::path continuation_file(std::size_t lines) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kilnar-bench-continuations-" + std::to_string(lines));
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != 11 + lines) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "RUN echo \\\n" << std::string(lines, '\n');
    }
    return path;
}

// Runs kilnar with `arguments`, its output thrown away; the child's peak
// resident set in kilobytes, or -1 when it could not run.
long peak_kilobytes(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// Arguments: lines, then 1 for the compact report or 0 for the terminal one.
void BM_PeakMemoryOfAFindingPerLine(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path binary = kilnar_binary();
    if (!std::filesystem::exists(binary)) {
        state.SkipWithError("kilnar is not built beside the benchmark");
        return;
    }
    std::vector<std::string> arguments = {binary.string(), "--no-fail"};
    if (state.range(1) == 1) arguments.insert(arguments.end(), {"-f", "compact"});
    arguments.push_back(continuation_file(lines).string());
    long peak = 0;
    for (auto _ : state) {
        peak = peak_kilobytes(arguments);
        if (peak < 0) {
            state.SkipWithError("kilnar failed");
            return;
        }
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
    state.counters["bytes_per_line"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(lines);
}
BENCHMARK(BM_PeakMemoryOfAFindingPerLine)
    ->ArgsProduct({{250'000, 1'000'000}, {1, 0}})
    ->ArgNames({"lines", "compact"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
