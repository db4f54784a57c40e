// Peak memory of the whole program. Each run starts the kilnar binary built
// beside this benchmark and reads the child's peak resident set from wait4,
// so the figure is the program's own, like `/usr/bin/time -v` gives it.
//
// A file with a finding on every line (one `RUN echo \` line, then empty
// continuation lines): memory should grow linearly, by about the size of one
// finding per line; a million lines stay under 80 MB (as `/usr/bin/time`
// counts: 80,000 KiB).
//
// Huge files of three shapes, at 5 and 50 MB: one `RUN a a a ...` line, RUN
// lines of about fifty bytes, and one RUN of `curl x |` over and over. The
// records view the text rather than copy it, so the peak stays under 20
// bytes per input byte, and the time grows linearly.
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

namespace {

std::filesystem::path kilnar_binary() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kilnar";
}

// The file, written once per size into the temporary directory.
std::filesystem::path continuation_file(std::size_t lines) {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("kilnar-bench-continuations-" + std::to_string(lines));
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

// Runs kilnar with `arguments` once an iteration; its peak resident set in
// kilobytes, or -1 once the state is told why it could not run.
long peak_of_runs(benchmark::State& state, std::vector<std::string> arguments) {
    const std::filesystem::path binary = kilnar_binary();
    if (!std::filesystem::exists(binary)) {
        state.SkipWithError("kilnar is not built beside the benchmark");
        return -1;
    }
    arguments.insert(arguments.begin(), binary.string());
    long peak = 0;
    for (auto _ : state) {
        peak = peak_kilobytes(arguments);
        if (peak < 0) {
            state.SkipWithError("kilnar failed");
            return -1;
        }
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
    return peak;
}

// Arguments: lines, then 1 for the compact report or 0 for the terminal one.
void BM_PeakMemoryOfAFindingPerLine(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> arguments = {"--no-fail"};
    if (state.range(1) == 1) arguments.insert(arguments.end(), {"-f", "compact"});
    arguments.push_back(continuation_file(lines).string());
    const long peak = peak_of_runs(state, arguments);
    if (peak < 0) return;
    state.counters["bytes_per_line"] = static_cast<double>(peak) * 1024.0 / static_cast<double>(lines);
}
BENCHMARK(BM_PeakMemoryOfAFindingPerLine)
    ->ArgsProduct({{250'000, 1'000'000}, {1, 0}})
    ->ArgNames({"lines", "compact"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

enum class Shape { LongLine = 0, ManyLines = 1, Pipes = 2 };

// The file of `shape` with about `megabytes` MB, written once per size into
// the temporary directory.
std::filesystem::path shape_file(Shape shape, std::size_t megabytes) {
    static const char* const kNames[] = {"long-line", "many-lines", "pipes"};
    const std::size_t bytes = megabytes * 1'000'000;
    std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kilnar-bench-" + std::string(kNames[static_cast<int>(shape)]) + "-" + std::to_string(megabytes));
    if (std::filesystem::exists(path)) return path;
    std::string text = "FROM alpine:3.19\n";
    text.reserve(bytes + 64);
    switch (shape) {
        case Shape::LongLine:
            text += "RUN";
            while (text.size() < bytes) text += " a";
            text += '\n';
            break;
        case Shape::ManyLines: {
            std::string line = "RUN";
            for (int i = 0; i < 23; ++i) line += " a";
            line += '\n';
            while (text.size() < bytes) text += line;
            break;
        }
        case Shape::Pipes:
            text += "RUN ";
            while (text.size() < bytes) text += "curl x |";
            text += '\n';
            break;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// Arguments: the shape, then the size in MB.
void BM_PeakMemoryOfHugeFiles(benchmark::State& state) {
    const std::filesystem::path file =
        shape_file(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const long peak = peak_of_runs(state, {"--no-fail", "-f", "compact", file.string()});
    if (peak < 0) return;
    state.counters["bytes_per_input_byte"] = static_cast<double>(peak) * 1024.0 /
                                             static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_PeakMemoryOfHugeFiles)
    ->ArgsProduct({{0, 1, 2}, {5, 50}})
    ->ArgNames({"shape", "MB"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
