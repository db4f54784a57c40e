// The repository's own Dockerfile, which builds the published image: kilnar
// with ShellCheck finds nothing in it at warning or above.
#include <gtest/gtest.h>

#include "common/kilnar_process.hpp"

namespace kilnar {
namespace {

TEST(RootDockerfile, HasNoFindingAtWarningOrAbove) {
    const auto request = testing::kilnar_request(KILNAR_SOURCE_DIR,
                                                 {"--min-severity", "warning", "--fail-on", "warning", "--shellcheck",
                                                  "required", "-f", "compact", "Dockerfile"},
                                                 false);
    const auto result = run_process(request);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->exit_code, 0);
    EXPECT_EQ(result->output, "");
    EXPECT_EQ(result->errors, "");
}

}  // namespace
}  // namespace kilnar
