// Golden tests: each fixture Dockerfile beside its expected parse dump.
// Regenerate a dump by hand only after checking the difference line by line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "invariants.hpp"
#include "parse_dump.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(ParserFixtures, MatchGoldenDumps) {
    const std::filesystem::path directory = std::filesystem::path(KILNAR_SOURCE_DIR) / "tests/parser/fixtures";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".Dockerfile") continue;
        const std::string text = read_file(entry.path());
        const ParsedDockerfile parsed = parse_dockerfile(text);
        EXPECT_EQ(testing::check_invariants(text, parsed), "") << entry.path();
        std::filesystem::path expected_path = entry.path();
        expected_path.replace_extension(".expected");
        EXPECT_EQ(testing::dump_parse(parsed), read_file(expected_path)) << entry.path();
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kilnar
