#include "support/process.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kilnar {
namespace {

ProcessRequest request(std::vector<std::string> argv, std::string input = {}) {
    ProcessRequest out;
    out.argv = std::move(argv);
    out.input = std::move(input);
    return out;
}

TEST(Process, PassesArgumentsWithoutAShell) {
    // A shell would expand the variable and split the words.
    auto result = run_process(request({"printf", "%s|", "$HOME", "a b", "*"}));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->output, "$HOME|a b|*|");
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->signal, 0);
}

TEST(Process, FeedsLargeInputWhileDrainingBothOutputs) {
    // Larger than any pipe buffer in each direction at once.
    std::string input(4 << 20, 'x');
    auto result = run_process(request({"sh", "-c", "tee /dev/stderr; exit 3"}, input));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->output.size(), input.size());
    EXPECT_EQ(result->errors.size(), input.size());
    EXPECT_EQ(result->exit_code, 3);
}

TEST(Process, ChildThatIgnoresItsInputDoesNotHurtTheParent) {
    auto result = run_process(request({"true"}, std::string(1 << 20, 'y')));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->exit_code, 0);
}

TEST(Process, WorkingDirectoryAndEnvironment) {
    const auto dir = std::filesystem::temp_directory_path();
    ProcessRequest req = request({"sh", "-c", "pwd; echo \"${KILNAR_SET-unset} ${HOME-unset}\""});
    req.working_dir = dir;
    req.environment = {{"KILNAR_SET", "yes"}, {"HOME", std::nullopt}};
    auto result = run_process(req);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->output, std::filesystem::canonical(dir).string() + "\nyes unset\n");
}

TEST(Process, MissingProgramReportsNotFound) {
    std::error_code code;
    auto result = run_process(request({"kilnar-no-such-program-anywhere"}), &code);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(code, std::errc::no_such_file_or_directory);
    EXPECT_EQ(result.error().message(), std::generic_category().message(ENOENT));
}

TEST(Process, LimitsEndTheChildAndWhatItStarted) {
    struct Case {
        const char* script;
        ProcessLimit hit;
    };
    const Case cases[] = {
        {"echo done", ProcessLimit::None},
        {"sleep 600", ProcessLimit::Time},
        // Its child holds the output open after it is gone.
        {"sleep 600 & exit 0", ProcessLimit::Time},
        // Runs on with its outputs closed.
        {"exec >&- 2>&-; sleep 600", ProcessLimit::Time},
        {"yes", ProcessLimit::Output},
        {"yes >&2", ProcessLimit::Output},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ProcessRequest req = request({"sh", "-c", c.script});
        // Only the cases that must hit the time limit get a short one: under a
        // loaded machine `yes` may not fill the output limit within a second.
        req.time_limit = c.hit == ProcessLimit::Time ? std::chrono::seconds(1) : std::chrono::seconds(60);
        req.output_limit = std::size_t{1} << 20;
        auto result = run_process(req);
        ASSERT_TRUE(result.ok()) << result.error().message();
        EXPECT_EQ(result->limit_hit, c.hit);
        if (c.hit == ProcessLimit::None) {
            EXPECT_EQ(result->output, "done\n");
        }
    }
}

TEST(Process, SignalIsReported) {
    auto result = run_process(request({"sh", "-c", "kill -TERM $$"}));
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->signal, SIGTERM);
}

}  // namespace
}  // namespace kilnar
