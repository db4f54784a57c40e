// The real binary and the real ShellCheck over the corpus: the report is
// byte-identical without the result cache, with an empty one and with the
// one the previous run filled, and that last run asks ShellCheck nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/corpus.hpp"
#include "common/kilnar_process.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

TEST(ShellcheckCacheRun, CorpusFindingsAreTheSameFromTheCache) {
    const fs::path corpus = testing::corpus_directory();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const auto real = find_program("shellcheck");
    if (!real) GTEST_SKIP() << "no shellcheck on PATH";
    const testing::TempDir dir;
    // One program file for every run, which notes each call and hands it on.
    const fs::path log = dir / "calls";
    const fs::path program = dir.write("bin/shellcheck", "#!/bin/sh\necho \"$1\" >> '" + log.string() + "'\nexec '" +
                                                             fs::absolute(*real).string() + "' \"$@\"\n");
    ::chmod(program.c_str(), 0755);
    const char* inherited = std::getenv("PATH");
    const std::string path = program.parent_path().string() + ":" +
                             (inherited != nullptr ? inherited : "/usr/bin:/bin");

    auto run = [&](const std::vector<std::string>& cache_args) {
        std::vector<std::string> args = {"--shellcheck", "required", "--format", "json", "--no-fail"};
        args.insert(args.end(), cache_args.begin(), cache_args.end());
        args.emplace_back(".");
        ProcessRequest request = testing::kilnar_request(corpus, args, false);
        request.environment.emplace_back("PATH", path);
        auto result = run_process(request);
        if (!result) throw std::runtime_error(result.error().message());
        return *result;
    };
    const ProcessResult uncached = run({"--no-cache"});
    ASSERT_EQ(uncached.exit_code, 0) << uncached.errors;
    EXPECT_NE(uncached.output.find("\"SC2086\""), std::string::npos);
    EXPECT_EQ(uncached.output.find("\"SC0000\""), std::string::npos);
    const std::vector<std::string> cached = {"--cache-dir", (dir / "cache").string()};
    for (const char* state : {"empty", "filled"}) {
        SCOPED_TRACE(state);
        fs::remove(log);
        const ProcessResult result = run(cached);
        EXPECT_EQ(result.exit_code, uncached.exit_code);
        EXPECT_TRUE(result.output == uncached.output) << "the reports differ";
        EXPECT_EQ(result.errors, uncached.errors);
    }
    // The version is asked once per run (a shim may switch releases);
    // nothing else.
    EXPECT_EQ(testing::read_file(log), "--version\n") << "the filled cache still asked";
}

}  // namespace
}  // namespace kilnar
