// The repository holds everything its tests, benchmarks and fuzzers read: the
// real Dockerfiles, the real build definitions and the SARIF schema, each
// project's files with its LICENSE and a note of where they came from; and no
// file of the repository reaches for a folder beside the checkout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/corpus.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

TEST(TestData, EachProjectFolderKeepsItsLicenceAndSource) {
    for (const char* collection : {"corpus", "build-definitions"}) {
        const fs::path directory = testing::test_data_directory() / collection;
        ASSERT_TRUE(fs::is_regular_file(directory / "README.md")) << directory;
        int projects = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
            if (!entry.is_directory()) continue;
            EXPECT_TRUE(fs::is_regular_file(entry.path() / "LICENSE")) << entry.path();
            const std::string source = testing::read_file(entry.path() / "SOURCE.md");
            EXPECT_NE(source.find("https://"), std::string::npos) << entry.path() << " names no origin";
            ++projects;
        }
        EXPECT_GT(projects, 0) << directory;
    }
    const std::string schema_note = testing::read_file(testing::sarif_schema().parent_path() / "README.md");
    EXPECT_NE(schema_note.find("https://docs.oasis-open.org/"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(testing::sarif_schema()));
}

// The corpus is Dockerfiles only: its licences and notes are left out.
TEST(TestData, CorpusFilesAreTheDockerfiles) {
    const fs::path corpus = testing::test_data_directory() / "corpus";
    ASSERT_TRUE(fs::is_directory(corpus));
    if (testing::corpus_directory() != corpus) GTEST_SKIP() << "KILNAR_CORPUS names another corpus";
    const auto files = testing::corpus_files();
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        EXPECT_NE(path.filename().string().find("Dockerfile"), std::string::npos) << path;
    }
    EXPECT_TRUE(testing::is_data_note(corpus / "jessfraz-dockerfiles" / "LICENSE"));
    EXPECT_TRUE(testing::is_data_note(corpus / "README.md"));
    EXPECT_FALSE(testing::is_data_note(corpus / "jessfraz-dockerfiles" / "gcc" / "Dockerfile"));
}

// A path to the folder that only our own CI places beside the checkout; put
// together here so that this file does not name it itself.
const std::string kBesideTheCheckout = std::string("../") + "shared";

TEST(TestData, NothingReadsBesideTheCheckout) {
    const fs::path source = KILNAR_SOURCE_DIR;
    for (const char* top : {".ci", "bench", "cmake", "fuzz", "scripts", "src", "tests", "tools"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source / top)) {
            if (!entry.is_regular_file()) continue;
            const fs::path relative = fs::relative(entry.path(), source);
            if (*relative.begin() == "tests" && *std::next(relative.begin()) == "data") continue;
            EXPECT_EQ(testing::read_file(entry.path()).find(kBesideTheCheckout), std::string::npos) << relative;
        }
    }
    for (const char* file : {"CMakeLists.txt", "Makefile", "Dockerfile", "README.md"}) {
        EXPECT_EQ(testing::read_file(source / file).find(kBesideTheCheckout), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace kilnar
