// The teardown of a run ended by a signal.
#include "support/teardown.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/temp_dir.hpp"
#include "support/files.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// A tracked file (the temporary file of a baseline being replaced) and a
// tracked folder are removed by every signal that ends the run, a closed
// terminal or SSH session (SIGHUP) and SIGQUIT included.
TEST(TeardownDeathTest, EndingSignalsRemoveTrackedFilesAndFolders) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal_number);
        testing::TempDir dir;
        const fs::path file = dir / "baseline.json.tmp";
        const fs::path folder = dir / "scripts";
        EXPECT_EXIT(
            {
                // As a shell starts the program: a test run in the
                // background (nohup, `&`) inherits some of them ignored.
                for (const int each : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::signal(each, SIG_DFL);
                end_run_on_termination_signals();
                static_cast<void>(make_tracked_directory([&]() -> Result<fs::path> {
                    static_cast<void>(write_new_file(file, "{"));
                    return file;
                }));
                static_cast<void>(make_tracked_directory([&]() -> Result<fs::path> {
                    fs::create_directory(folder);
                    return folder;
                }));
                ::raise(signal_number);
                // The watcher thread ends the process.
                std::this_thread::sleep_for(std::chrono::seconds(60));
                ::_exit(0);
            },
            ::testing::KilledBySignal(signal_number), "");
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(folder));
    }
}

}  // namespace
}  // namespace kilnar
