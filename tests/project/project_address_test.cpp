// The project has one address, KILNAR_HOMEPAGE (the build definition's
// HOMEPAGE_URL): every link to the project in the tree starts with it (or
// with the address of its raw files), and the README's pre-commit example
// names it as the repository, at a commit.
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

// Where GitHub serves the repository's files as they are (a GitLab CI
// include names its template so): the same owner and name on another host.
std::string raw_files_address() {
    const std::string homepage = KILNAR_HOMEPAGE;
    const std::string github = "https://github.com/";
    if (!homepage.starts_with(github)) return homepage;
    return "https://raw.githubusercontent.com/" + homepage.substr(github.size()) + "/";
}

TEST(ProjectAddress, EveryLinkToTheProjectStartsWithTheOneAddress) {
    std::vector<fs::path> files = {
        kSourceDir / "README.md",  kSourceDir / "CONTRIBUTING.md",        kSourceDir / "CMakeLists.txt",
        kSourceDir / "Dockerfile", kSourceDir / ".pre-commit-hooks.yaml", kSourceDir / "action.yml"};
    for (const char* top : {"src", "docs", "tools", "scripts", "cmake", "packaging", "ci", "tests/e2e/expected"}) {
        if (!fs::is_directory(kSourceDir / top)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSourceDir / top)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    int links = 0;
    for (const fs::path& file : files) {
        for (const std::string& found : project_links(testing::read_file(file))) {
            EXPECT_TRUE(found.starts_with(KILNAR_HOMEPAGE) || found.starts_with(raw_files_address()))
                << file << ": " << found;
            ++links;
        }
    }
    // A control: the README and the SARIF goldens link to the project.
    EXPECT_GT(links, 3);
    EXPECT_EQ(project_links("see https://kilnar.example/x and https://example.test/"),
              std::vector<std::string>{"https://kilnar.example/x"});
}

// Until releases are published the example pins a commit, and names the
// tag of this version for later.
TEST(ProjectAddress, PreCommitExampleNamesTheRepositoryAtACommit) {
    const std::string readme = testing::read_file(kSourceDir / "README.md");
    static const std::regex example("  - repo: " KILNAR_HOMEPAGE "\n    rev: [0-9a-f]{40} +# [^\n]*v" KILNAR_VERSION
                                    "[^\n]*\n");
    EXPECT_TRUE(std::regex_search(readme, example))
        << "the README's pre-commit example names another repository, no commit or another release";
}

}  // namespace
}  // namespace kilnar
