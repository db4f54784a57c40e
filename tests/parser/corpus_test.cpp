// Every real Dockerfile of the shared corpus parses with all relations intact
// (run under the sanitizers, this also shows that none of them trips one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "invariants.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

TEST(ParserCorpus, EveryFileParsesWithInvariantsIntact) {
    const char* configured = std::getenv("KILNAR_CORPUS");
    const std::filesystem::path directory =
        configured ? std::filesystem::path(configured)
                   : std::filesystem::path(KILNAR_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (!std::filesystem::is_directory(directory)) GTEST_SKIP() << "no corpus at " << directory;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        const ParsedDockerfile parsed = parse_dockerfile(text);
        EXPECT_EQ(testing::check_invariants(text, parsed), "") << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kilnar
