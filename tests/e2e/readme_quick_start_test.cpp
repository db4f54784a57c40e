// The README's quick start shows a first lint with the program's real
// output: this test runs the command it shows, from the repository's root,
// and compares. KILNAR_UPDATE_E2E=1 writes the output into the README
// instead; read the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/corpus.hpp"
#include "common/kilnar_process.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

TEST(ReadmeQuickStart, ShowsTheRealOutputOfItsFirstLint) {
    const fs::path readme = fs::path(KILNAR_SOURCE_DIR) / "README.md";
    std::string text = testing::read_file(readme);
    const std::string opening = "```console\n$ kilnar --no-gribe examples/Dockerfile\n";
    const std::size_t start = text.find(opening);
    ASSERT_NE(start, std::string::npos) << "the README shows no first lint";
    const std::size_t body = start + opening.size();
    const std::size_t end = text.find("```\n", body);
    ASSERT_NE(end, std::string::npos);

    const auto result =
        run_process(testing::kilnar_request(KILNAR_SOURCE_DIR, {"--no-gribe", "examples/Dockerfile"}, /*color=*/false));
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->errors, "");
    const std::string shown = result->output + "$ echo $?\n" + std::to_string(result->exit_code) + "\n";
    if (std::getenv("KILNAR_UPDATE_E2E") != nullptr) {
        text.replace(body, end - body, shown);
        std::ofstream(readme, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text.substr(body, end - body), shown) << "regenerate with KILNAR_UPDATE_E2E=1";
}

}  // namespace
}  // namespace kilnar
