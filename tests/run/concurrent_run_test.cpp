// Linting targets concurrently prints exactly what linting them one after
// another prints: the real binary runs once pinned to one processor (where
// it lints in a loop) and once on every processor this test may use, and
// the two runs' exit statuses, standard output and standard error must be
// byte-identical, in every format, on the corpus and the end-to-end fixtures.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/corpus.hpp"
#include "common/kilnar_process.hpp"
#include "common/temp_dir.hpp"
#include "support/ordered_jobs.hpp"
#include "support/process.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

// The first processor this process may run on.
int first_processor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return cpu;
    }
    return 0;
}

ProcessResult run_kilnar(const fs::path& cwd, const std::vector<std::string>& args, bool one_processor, bool color,
                         const std::string& input) {
    ProcessRequest request = testing::kilnar_request(cwd, args, color, input);
    if (one_processor) request.argv.insert(request.argv.begin(), {"taskset", "-c", std::to_string(first_processor())});
    auto result = run_process(request);
    if (!result) {
        ADD_FAILURE() << "cannot run kilnar: " << result.error().message();
        return {};
    }
    return *result;
}

const std::vector<std::string> kFormats = {"terminal", "json", "github", "compact", "sarif"};

std::string read_and_remove(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "(missing)";
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    fs::remove(path);
    return text.str();
}

// The line formats share one road and JSON and SARIF the other.
const std::vector<std::string> kRoads = {"terminal", "json", "sarif"};

struct Comparison {
    std::string input{};  // standard input of both runs
    fs::path written{};   // a file the run writes: its bytes after each run are compared too
    const std::vector<std::string>* formats = &kFormats;
    bool colour = false;  // the terminal format in colour too
};

// Runs `args` in each format, both ways, and compares. Every run costs a
// sanitizer build's start-up, so cases choose what they need.
void expect_same_runs(const fs::path& cwd, const std::vector<std::string>& args, const Comparison& how = {}) {
    for (const std::string& format : *how.formats) {
        std::vector<std::string> formatted = {"--format", format};
        formatted.insert(formatted.end(), args.begin(), args.end());
        for (const bool color : {false, true}) {
            if (color && (!how.colour || format != "terminal")) continue;
            const ProcessResult sequential = run_kilnar(cwd, formatted, true, color, how.input);
            const std::string sequential_file = how.written.empty() ? "" : read_and_remove(how.written);
            const ProcessResult concurrent = run_kilnar(cwd, formatted, false, color, how.input);
            const std::string concurrent_file = how.written.empty() ? "" : read_and_remove(how.written);
            const std::string what = cwd.string() + " -f " + format + (color ? " (colour)" : "");
            EXPECT_TRUE(concurrent_file == sequential_file) << what << ": " << how.written << " differs";
            ASSERT_EQ(sequential.signal, 0) << what;
            ASSERT_EQ(concurrent.signal, 0) << what;
            EXPECT_EQ(concurrent.exit_code, sequential.exit_code) << what;
            EXPECT_TRUE(concurrent.output == sequential.output) << what << ": standard output differs";
            EXPECT_EQ(concurrent.errors, sequential.errors) << what;
        }
    }
}

TEST(ConcurrentRun, PrintsWhatTheSequentialRunPrintsOnTheCorpus) {
    const fs::path corpus = testing::corpus_directory();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    if (available_processors() < 2) GTEST_SKIP() << "one processor: both runs are sequential";
    expect_same_runs(corpus, {"."}, {.colour = true});
}

TEST(ConcurrentRun, PrintsWhatTheSequentialRunPrintsOnTheFixtures) {
    if (available_processors() < 2) GTEST_SKIP() << "one processor: both runs are sequential";
    const fs::path fixtures = kSourceDir / "tests" / "e2e" / "fixtures";
    // Every fixture tree in one run.
    expect_same_runs(fixtures, {"."});
    // Unreadable targets and standard input among files, and a run-ending
    // configuration error part-way.
    expect_same_runs(fixtures / "basic", {"Dockerfile", "missing/Dockerfile", "-", "api/Dockerfile"},
                     {.input = "FROM ubuntu\nRUN apt-get install curl\n"});
    expect_same_runs(fixtures, {"--skip", "DF999", "."});
    expect_same_runs(fixtures, {"--no-fail", "."});
}

TEST(ConcurrentRun, BaselinesAreWrittenAndReadAsInTheSequentialRun) {
    if (available_processors() < 2) GTEST_SKIP() << "one processor: both runs are sequential";
    const fs::path fixtures = kSourceDir / "tests" / "e2e" / "fixtures";
    const testing::TempDir dir;
    const fs::path written = dir / "written.json";
    // Every finding of the fixtures, printed or collected; then a run whose
    // failed targets leave the baseline unwritten, with their count.
    expect_same_runs(fixtures, {"--baseline", written.string(), "--write-baseline", "."}, {.written = written});
    expect_same_runs(fixtures / "basic",
                     {"--baseline", written.string(), "--write-baseline", "Dockerfile", "missing/Dockerfile", "-",
                      "nowhere/Dockerfile", "api/Dockerfile"},
                     {.input = "FROM ubuntu\nRUN apt-get install curl\n", .written = written, .formats = &kRoads});

    // A baseline of one fixture: its findings are known, the others' new.
    const fs::path baseline = dir / "basic.json";
    ProcessRequest request =
        testing::kilnar_request(fixtures, {"--baseline", baseline.string(), "--write-baseline", "basic"}, false);
    ASSERT_TRUE(run_process(request).ok());
    ASSERT_TRUE(fs::exists(baseline));
    expect_same_runs(fixtures, {"--baseline", baseline.string(), "."}, {.formats = &kRoads});
    expect_same_runs(fixtures, {"--baseline", baseline.string(), "--only-new", "."});
    expect_same_runs(fixtures, {"--baseline", baseline.string(), "--only-new", "--fail-on", "info", "."},
                     {.formats = &kRoads});
}

TEST(ConcurrentRun, ShellcheckFindingsAsInTheSequentialRun) {
    if (available_processors() < 2) GTEST_SKIP() << "one processor: both runs are sequential";
    const fs::path fixtures = kSourceDir / "tests" / "e2e" / "fixtures";
    expect_same_runs(fixtures / "shellcheck", {"--shellcheck", "required", "."}, {.formats = &kRoads});
    expect_same_runs(fixtures, {"--shellcheck", "auto", "--no-fail", "."});
    // A run that ends at an unknown rule after the scripts were prefetched.
    expect_same_runs(fixtures, {"--shellcheck", "required", "--skip", "DF999", "."}, {.formats = &kRoads});
    // The mode and exclusions from the configuration.
    const testing::TempDir dir;
    fs::copy(fixtures / "shellcheck", dir.path(), fs::copy_options::recursive);
    dir.write("kilnar.toml", "[shellcheck]\nmode = \"required\"\nexclude = [\"SC2086\"]\n");
    expect_same_runs(dir.path(), {"."}, {.formats = &kRoads});
}

}  // namespace
}  // namespace kilnar
