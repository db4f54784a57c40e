// Repository roots: the place of a file in its repository, the same from
// every directory.
#include "support/repository_root.hpp"

#include <gtest/gtest.h>

#include "../repository/repository_fixture.hpp"
#include "common/temp_dir.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// Each case runs from its own current directory, and locate must pick the nearest directory above
// the file holding a ".git" entry, whether that entry is a directory or a file.
TEST(RepositoryRoots, NearestGitEntryAboveTheFileFromAnyDirectory) {
    testing::TempDir dir;
    // mkdir returns the directory it made, so its parent is the repository directory.
    const fs::path repo = dir.mkdir("repo/.git").parent_path();
    dir.mkdir("repo/services/api");
    // A worktree or submodule has a ".git" file; the inner repository wins.
    dir.write("repo/vendor/lib/.git", "gitdir: ../../.git/modules/lib\n");
    dir.mkdir("repo/vendor/lib/docker");
    dir.mkdir("plain/app");
    // The link sits outside any repository and points into repo/services.
    fs::create_directory_symlink(repo / "services", dir / "link");
    struct Case {
        const char* cwd;  // below the temporary directory
        const char* file;
        const char* root;  // below the temporary directory
        const char* relative;
    };
    // An empty cwd or root stands for the temporary directory itself, as the root comparison below
    // shows.
    const Case cases[] = {
        {"repo", "Dockerfile", "repo", "Dockerfile"},
        {"repo", "services/api/Dockerfile", "repo", "services/api/Dockerfile"},
        {"repo/services", "api/Dockerfile", "repo", "services/api/Dockerfile"},
        {"repo/services/api", "./Dockerfile", "repo", "services/api/Dockerfile"},
        {"repo", "services//api/./Dockerfile", "repo", "services/api/Dockerfile"},
        {"repo/services/api", "../../Dockerfile", "repo", "Dockerfile"},
        {"repo/services", "../vendor/lib/docker/Dockerfile", "repo/vendor/lib", "docker/Dockerfile"},
        // A link is taken as named, not resolved (discovery names targets by
        // their canonical paths).
        {"", "link/api/Dockerfile", "", "link/api/Dockerfile"},
        // No repository: the current directory.
        {"plain", "app/Dockerfile", "plain", "app/Dockerfile"},
        {"plain/app", "../../repo/Dockerfile", "repo", "Dockerfile"},
    };
    for (const Case& c : cases) {
        testing::ScopedCurrentDir cwd(dir / c.cwd);
        // Built after the directory change, so relative file names are taken from c.cwd.
        RepositoryRoots roots(current_dir());
        const RepositoryPlace place = roots.locate(c.file);
        EXPECT_EQ(place.root, *c.root != '\0' ? (dir / c.root).native() : dir.path().native())
            << c.cwd << " " << c.file;
        // The text is normalised lexically: "services//api/./Dockerfile" becomes
        // "services/api/Dockerfile", and "../../Dockerfile" from repo/services/api becomes
        // "Dockerfile".
        EXPECT_EQ(repository_relative_text(place.path, place.root), c.relative) << c.cwd << " " << c.file;
        // The absolute name finds the same place.
        const RepositoryPlace absolute = roots.locate((dir / c.cwd / c.file).native());
        EXPECT_EQ(absolute.root, place.root) << c.file;
        EXPECT_EQ(absolute.path, place.path) << c.file;
    }
}

// A file outside any repository takes the current directory as its root, so its text climbs out
// with "..".
TEST(RepositoryRoots, OutsideAnyRepositoryTheCurrentDirectoryIsTheRoot) {
    testing::TempDir dir;
    dir.mkdir("here");
    dir.mkdir("there");
    testing::ScopedCurrentDir cwd(dir / "here");
    RepositoryRoots roots(current_dir());
    const RepositoryPlace place = roots.locate((dir / "there/Dockerfile").native());
    EXPECT_EQ(place.root, (dir / "here").native());
    // From "here", the file "there/Dockerfile" is one level up and then down again.
    EXPECT_EQ(repository_relative_text(place.path, place.root), "../there/Dockerfile");
    // The current directory itself is the root, shown as ".".
    const RepositoryPlace here = roots.locate_directory(".");
    EXPECT_EQ(here.root, (dir / "here").native());
    EXPECT_EQ(repository_relative_text(here.path, here.root), ".");
    // Without a current directory a relative name stays as it is.
    RepositoryRoots unknown(CurrentDir(Error("gone")));
    // Both the path and its relative text keep the name exactly as given.
    EXPECT_EQ(unknown.locate("api/Dockerfile").path, "api/Dockerfile");
    EXPECT_EQ(repository_relative_text("api/Dockerfile", unknown.locate("api/Dockerfile").root), "api/Dockerfile");
}

TEST(RepositoryRelativeText, RootBelowOutsideAndUnknown) {
    struct Case {
        const char* path;
        const char* root;
        const char* text;
    };
    // Redundant separators and "." parts drop out, a sibling climbs with "..", and an invalid
    // UTF-8 byte becomes U+FFFD. An empty root or a relative path comes back unchanged.
    const Case cases[] = {
        {"/work/repo", "/work/repo", "."},
        {"/work/repo/", "/work/repo", "."},
        {"/work/repo/app/.dockerignore", "/work/repo", "app/.dockerignore"},
        {"/work/repo//app/./x", "/work/repo", "app/x"},
        {"/work/repo2/x", "/work/repo", "../repo2/x"},
        {"/work/repo/caf\xe9", "/work/repo", "caf\uFFFD"},
        {"/work/repo/x", "", "/work/repo/x"},
        {"app/x", "/work/repo", "app/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(repository_relative_text(c.path, c.root), c.text) << c.path;
}

}  // namespace
}  // namespace kilnar
