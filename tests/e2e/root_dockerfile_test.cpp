// The repository's own Dockerfile, which builds the published image: kilnar
// with ShellCheck finds nothing in it at warning or above (its COPY sources
// are also kept by .dockerignore, or DF077 would report them), and it copies
// everything the release build reads.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "common/corpus.hpp"
#include "common/kilnar_process.hpp"
#include "support/text.hpp"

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

// The files and folders CMakeLists.txt reads (outside its comments), but
// those of the tests, benchmarks and fuzz targets, which the image does not
// build.
std::set<std::string> release_build_inputs(const std::string& text) {
    std::string cmake;
    for (std::string_view line : split(text, '\n')) cmake += std::string(line.substr(0, line.find('#'))) + "\n";
    const std::regex path(R"((?:\$\{CMAKE_SOURCE_DIR\}/|\s)([a-z][a-z_]*(?:/[A-Za-z0-9_.*-]+)+))");
    std::set<std::string> inputs;
    for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), path); it != std::sregex_iterator(); ++it) {
        std::string input = (*it)[1];
        if (const std::size_t glob = input.find('*'); glob != std::string::npos) input.erase(input.rfind('/', glob));
        const std::string top = input.substr(0, input.find('/'));
        if (top == "tests" || top == "bench" || top == "fuzz") continue;
        inputs.insert(input);
    }
    return inputs;
}

TEST(RootDockerfile, CopiesWhatTheReleaseBuildReads) {
    const std::string dockerfile = testing::read_file(KILNAR_SOURCE_DIR "/Dockerfile");
    std::set<std::string> copied;
    const std::regex copy(R"(\nCOPY ([^ \n-][^ \n]*) )");
    for (auto it = std::sregex_iterator(dockerfile.begin(), dockerfile.end(), copy); it != std::sregex_iterator();
         ++it) {
        copied.insert((*it)[1]);
    }
    EXPECT_TRUE(copied.contains("CMakeLists.txt"));
    const std::set<std::string> inputs = release_build_inputs(testing::read_file(KILNAR_SOURCE_DIR "/CMakeLists.txt"));
    // A control: the build's own inputs are found, the help pages among them.
    EXPECT_TRUE(inputs.contains("docs/rules")) << "the help pages are no longer found among the build's inputs";
    EXPECT_TRUE(inputs.contains("tools/man_page.cpp"));
    for (const std::string& input : inputs) {
        const bool covered = std::any_of(copied.begin(), copied.end(), [&](const std::string& source) {
            return input == source || input.starts_with(source + "/");
        });
        EXPECT_TRUE(covered) << input << " is read by the build but not copied into the image";
    }
}

}  // namespace
}  // namespace kilnar
