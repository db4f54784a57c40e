// The project has one address, KILNAR_HOMEPAGE (the build definition's
// HOMEPAGE_URL): every link to the project in the tree starts with it, the
// README's pre-commit example names it as the repository, at the release tag
// of this version.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/corpus.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

// The links of a text whose host or path names the project.
std::vector<std::string> project_links(const std::string& text) {
    static const std::regex link(R"(https?://[^\s"'`<>()\]]*kilnar[^\s"'`<>()\]]*)");
    std::vector<std::string> links;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
        links.push_back(it->str());
    }
    return links;
}

TEST(ProjectAddress, EveryLinkToTheProjectStartsWithTheOneAddress) {
    std::vector<fs::path> files = {kSourceDir / "README.md", kSourceDir / "CONTRIBUTING.md",
                                   kSourceDir / "CMakeLists.txt", kSourceDir / "Dockerfile",
                                   kSourceDir / ".pre-commit-hooks.yaml"};
    for (const char* top : {"src", "docs", "tools", "scripts", "cmake", "packaging", "tests/e2e/expected"}) {
        if (!fs::is_directory(kSourceDir / top)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSourceDir / top)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    int links = 0;
    for (const fs::path& file : files) {
        for (const std::string& found : project_links(testing::read_file(file))) {
            EXPECT_TRUE(found.starts_with(KILNAR_HOMEPAGE)) << file << ": " << found;
            ++links;
        }
    }
    // A control: the README and the SARIF goldens link to the project.
    EXPECT_GT(links, 3);
    EXPECT_EQ(project_links("see https://kilnar.example/x and https://example.test/"),
              std::vector<std::string>{"https://kilnar.example/x"});
}

TEST(ProjectAddress, PreCommitExampleNamesTheRepositoryAtThisRelease) {
    const std::string readme = testing::read_file(kSourceDir / "README.md");
    EXPECT_NE(readme.find("  - repo: " KILNAR_HOMEPAGE "\n    rev: v" KILNAR_VERSION "\n"), std::string::npos)
        << "the README's pre-commit example names another repository or release";
}

}  // namespace
}  // namespace kilnar
