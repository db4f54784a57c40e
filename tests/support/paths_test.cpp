/*
 * Tests two path helpers. The first is a CanonicalDirectories cache whose resolve must give the
 * same answer as std::filesystem::canonical for every kind of name, whether freshly read or
 * remembered, and with or without a current directory. The second is name_from_current_dir, which
 * shortens paths lying below the current directory.
 */
#include "support/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../repository/repository_fixture.hpp"
#include "common/temp_dir.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// Reference answer: canonical with errors reported through an error_code, so a missing name, a
// dangling or looping link, or a file used as a directory becomes nullopt instead of an exception.
std::optional<std::string> canonical_or_none(const std::string& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::nullopt;
    return resolved.native();
}

// The cache answers as std::filesystem::canonical does, whatever it was
// asked before: links in the middle, ".." after a link, files and missing
// names where a directory is expected.
TEST(CanonicalDirectories, AnswersAsCanonicalDoes) {
    testing::TempDir tmp;
    const std::string root = tmp.path().native();
    tmp.mkdir("repo/app/sub");
    tmp.mkdir("elsewhere/deep");
    tmp.write("repo/app/Dockerfile", "FROM scratch\n");
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "repo/linked");
    // Made through the link, so the new link lives in "elsewhere", and its relative target is
    // taken from there rather than from repo/linked.
    fs::create_directory_symlink("../app/sub", tmp / "repo/linked/relative");
    fs::create_symlink(tmp / "repo/app/Dockerfile", tmp / "repo/file-link");
    fs::create_symlink(tmp / "nowhere", tmp / "repo/dangling");
    // A link naming itself never ends in a directory, so canonical reports an error for it and for
    // names below it.
    fs::create_directory_symlink("loop", tmp / "repo/loop");
    // Enough subdirectories of "repo" asked first that the entries after
    // them are answered from a reading of "repo".
    std::vector<std::string> asked;
    // Nine directories are asked first so that later names under "repo" are answered from a
    // reading of the whole directory.
    for (const char* name : {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8"}) {
        tmp.mkdir(std::string("repo/") + name);
        asked.push_back(std::string("repo/") + name);
    }
    asked.insert(asked.end(), {
                                  "repo/app/sub",
                                  "repo/app",
                                  "repo/./app//sub/",
                                  "repo/linked/deep",
                                  "repo/linked",
                                  "repo/linked/../app",
                                  "repo/linked/deep/..",
                                  "repo/app/sub/../../linked/deep",
                                  "repo/linked/relative",
                                  "repo/file-link",
                                  "repo/app/Dockerfile",
                                  "repo/app/Dockerfile/sub",
                                  "repo/dangling",
                                  "repo/dangling/x",
                                  "repo/missing",
                                  "repo/missing/deeper",
                                  "repo/loop",
                                  "repo/loop/x",
                                  "",
                              });
    // Twice over, so that the second round reads only remembered answers;
    // and again looking names up from a current directory inside the tree.
    const testing::ScopedCurrentDir cwd(tmp / "repo");
    // First with an empty current directory, then with the canonical repo directory; the process
    // stays in repo for both.
    for (const std::string& current : {std::string(), canonical_or_none(root + "/repo").value()}) {
        CanonicalDirectories directories(current);
        for (int round = 0; round < 2; ++round) {
            for (const std::string& relative : asked) {
                // An empty relative name stands for the temporary root itself.
                const std::string absolute = relative.empty() ? root : root + "/" + relative;
                // Null means the name does not resolve; otherwise the pointer is the cached
                // canonical text, and both are mapped to optional for the comparison.
                const std::string* resolved = directories.resolve(absolute);
                EXPECT_EQ(resolved ? std::optional<std::string>(*resolved) : std::nullopt, canonical_or_none(absolute))
                    << relative << " in round " << round << " from '" << current << "'";
            }
        }
        // There is no repo/app below repo, so this relative name gets null from either cache.
        EXPECT_EQ(directories.resolve("repo/app"), nullptr);
        ASSERT_NE(directories.resolve("/"), nullptr);
        EXPECT_EQ(*directories.resolve("/"), "/");
    }
}

TEST(Paths, NamesBelowTheCurrentDirectoryRelativeToIt) {
    struct Case {
        const char* path;
        const char* cwd;
        const char* name;
    };
    // The result is relative only when the path lies below cwd at a component boundary, so
    // "/work/repository" is not below "/work/repo". A path equal to cwd gives ".", the tail keeps
    // its "./", and a relative path or an empty cwd comes back unchanged.
    const Case cases[] = {
        {"/work/repo/app/.git", "/work/repo", "app/.git"},
        {"/work/repo", "/work/repo", "."},
        {"/work/repo//app/./x", "/work/repo", "app/./x"},
        {"/work/repository/app", "/work/repo", "/work/repository/app"},
        {"/work/app", "/work/repo", "/work/app"},
        {"/etc/x", "/", "etc/x"},
        {"app/x", "/work/repo", "app/x"},
        {"/work/repo/app", "", "/work/repo/app"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_from_current_dir(c.path, c.cwd), c.name) << c.path << " " << c.cwd;
}

}  // namespace
}  // namespace kilnar
