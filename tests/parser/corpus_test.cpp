// Every real Dockerfile of the corpus parses with all relations intact
// (run under the sanitizers, this also shows that none of them trips one).
#include <gtest/gtest.h>

#include <filesystem>

#include "common/corpus.hpp"
#include "invariants.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

TEST(ParserCorpus, EveryFileParsesWithInvariantsIntact) {
    const std::filesystem::path directory = testing::corpus_directory();
    if (!std::filesystem::is_directory(directory)) GTEST_SKIP() << "no corpus at " << directory;
    int files = 0;
    for (const std::filesystem::path& path : testing::corpus_files()) {
        const std::string text = testing::read_file(path);
        const ParsedDockerfile parsed = parse_dockerfile(text);
        EXPECT_EQ(testing::check_invariants(text, parsed), "") << path;
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kilnar
