/*
 * Tests walk_directory: which files it reports under a temporary root, as .gitignore (only inside
 * a work tree), .ignore (everywhere), .git/info/exclude and a global ignore file at xdg/git/ignore
 * decide between them, and that it never enters the git store, follows symbolic links or opens
 * special files. Each fixture walk collects the reported files relative to the root and the walk's
 * errors. The last test checks that a multi-threaded walk gives the same sorted list as one pinned
 * to a single processor.
 */
#include "repository/directory_walker.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/fifo_watch.hpp"
#include "repository_fixture.hpp"
#include "support/paths.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

class DirectoryWalk : public testing::RepositoryTest {
protected:
    // Files found under `dir` (relative to the temporary root), as relative texts.
    std::vector<std::string> walk(std::string_view dir = "", std::function<bool(std::string_view)> wants_file = nullptr,
                                  std::chrono::nanoseconds helper_cost = WalkSettings().helper_cost) {
        std::vector<std::string> files;
        // Cleared first so `errors` holds only the latest walk's messages.
        errors.clear();
        // An empty `dir` walks the root itself; otherwise reported paths still stay relative to
        // the root, so walk("repo/sub") yields "repo/sub/Dockerfile".
        const fs::path start = dir.empty() ? root() : root() / dir;
        walk_directory(
            start,
            {.global_git_ignore = default_global_git_ignore(),
             .wants_file = std::move(wants_file),
             .helper_cost = helper_cost},
            [&](const fs::path& file) { files.push_back(*relative_path_text(file, root())); },
            [&](std::string error) { errors.push_back(std::move(error)); });
        return files;
    }

    // Errors of the most recent walk() call only.
    std::vector<std::string> errors;
};

using Files = std::vector<std::string>;

TEST_F(DirectoryWalk, GitignoreCountsOnlyInsideAWorkTreeAndDotIgnoreEverywhere) {
    write("build/Dockerfile");
    write("tmp/Dockerfile");
    write("Dockerfile");
    write(".gitignore", "build/\n");
    write(".ignore", "tmp/\n");
    // Without .git the .gitignore is inert, so build/Dockerfile is listed; tmp/ is hidden by
    // .ignore either way.
    EXPECT_EQ(walk(), (Files{".gitignore", ".ignore", "Dockerfile", "build/Dockerfile"}));
    mkdir(".git");
    EXPECT_EQ(walk(), (Files{".gitignore", ".ignore", "Dockerfile"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DirectoryWalk, TheGitStoreIsNeverEntered) {
    write(".git/HEAD", "ref: refs/heads/main\n");
    write(".git/objects/Dockerfile");
    write(".devcontainer/Dockerfile");
    EXPECT_EQ(walk(), (Files{".devcontainer/Dockerfile"}));
}

TEST_F(DirectoryWalk, DotIgnoreOutranksGitignoreAndDeeperFilesOutrankParents) {
    mkdir(".git");
    write(".gitignore", "*.txt\nsub/\n");
    write(".ignore", "!sub/\n");
    write("sub/.gitignore", "!a.txt\n");
    write("sub/a.txt", "");
    write("sub/b.txt", "");
    write("c.txt", "");
    // c.txt and sub/b.txt fall to *.txt; sub/ is excluded by .gitignore but the higher-ranked
    // .ignore takes it back; the deeper sub/.gitignore re-includes a.txt alone.
    EXPECT_EQ(walk(), (Files{".gitignore", ".ignore", "sub/.gitignore", "sub/a.txt"}));
}

TEST_F(DirectoryWalk, ExcludeFileRanksBelowGitignoreAndGlobalFileBelowExclude) {
    mkdir(".git/info");
    write(".git/info/exclude", "secret/\nlocal/\n");
    write(".gitignore", "!local/\n");
    write("xdg/git/ignore", "*.bak\nlocal/keep\n");
    write("secret/x", "");
    write("local/keep", "");
    write("local/other", "");
    write("a.bak", "");
    const Files files = walk();
    // secret/ is hidden by exclude; .gitignore's !local/ beats exclude's local/, but only the
    // directory, so the global file's local/keep and *.bak still hide local/keep and a.bak.
    EXPECT_EQ(files, (Files{".gitignore", "local/other", "xdg/git/ignore"}));
}

TEST_F(DirectoryWalk, GlobalIgnoreFileOnlyInsideAWorkTree) {
    write("xdg/git/ignore", "*.bak\n");
    write("a.bak", "");
    EXPECT_EQ(walk(), (Files{"a.bak", "xdg/git/ignore"}));
    mkdir(".git");
    EXPECT_EQ(walk(), (Files{"xdg/git/ignore"}));
}

TEST_F(DirectoryWalk, IgnoreFilesOfParentDirectoriesCount) {
    mkdir("repo/.git");
    write("repo/.gitignore", "skipped/\n");
    write("repo/.ignore", "sub/gone\n");
    write("repo/sub/skipped/Dockerfile");
    write("repo/sub/gone");
    write("repo/sub/Dockerfile");
    // The walk starts in repo/sub, yet repo's ignore files apply: skipped/ hides sub/skipped and
    // sub/gone is matched relative to repo.
    EXPECT_EQ(walk("repo/sub"), (Files{"repo/sub/Dockerfile"}));
}

TEST_F(DirectoryWalk, GitignoreAboveTheWorkTreeRootDoesNotCount) {
    write(".gitignore", "*\n");
    mkdir(".git");
    mkdir("inner/.git");
    write("inner/Dockerfile");
    // inner/.git makes inner a work tree of its own, so the outer .gitignore's * no longer
    // applies.
    EXPECT_EQ(walk("inner"), (Files{"inner/Dockerfile"}));
}

TEST_F(DirectoryWalk, LinkedWorkTreeReadsTheCommonExcludeFile) {
    write("main/.git/info/exclude", "skip-me\n");
    mkdir("main/.git/worktrees/wt");
    write("main/.git/worktrees/wt/commondir", "../..\n");
    write("wt/.git", "gitdir: " + (root() / "main/.git/worktrees/wt").string() + "\n");
    write("wt/skip-me");
    write("wt/Dockerfile");
    // wt/.git is a plain file naming a gitdir whose commondir "../.." leads back to main/.git, so
    // main's info/exclude hides skip-me; wt/.git itself is reported.
    EXPECT_EQ(walk("wt"), (Files{"wt/.git", "wt/Dockerfile"}));
}

// Special files of a hostile checkout are neither reported nor opened (a
// FIFO would block the walk): one standing in for a linked work tree's
// commondir file, one named like a Dockerfile.
TEST_F(DirectoryWalk, SpecialFilesAreNeverOpened) {
    mkdir("store/worktrees/wt");
    const testing::FifoWatch commondir(root() / "store/worktrees/wt/commondir", "../..\n");
    const testing::FifoWatch dockerfile(root() / "wt/sub/Dockerfile");
    write("wt/.git", "gitdir: " + (root() / "store/worktrees/wt").string() + "\n");
    write("wt/Dockerfile");
    EXPECT_EQ(walk("wt"), (Files{"wt/.git", "wt/Dockerfile"}));
    EXPECT_FALSE(commondir.opened());
    EXPECT_FALSE(dockerfile.opened());
}

TEST_F(DirectoryWalk, SymbolicLinksAreNeitherFollowedNorReported) {
    write("real/Dockerfile");
    symlink(root() / "real/Dockerfile", "Dockerfile");
    symlink(root() / "real", "linked");
    symlink(root(), "loop");
    // A loop link back to the root would recurse forever if followed; the file links and the
    // directory link are all dropped, leaving the real file once.
    EXPECT_EQ(walk(), (Files{"real/Dockerfile"}));
}

TEST_F(DirectoryWalk, RootMayBeALinkToADirectory) {
    write("real/Dockerfile");
    symlink(root() / "real", "alias");
    // The starting link is resolved for walking, but reported paths keep the alias spelling.
    EXPECT_EQ(walk("alias"), (Files{"alias/Dockerfile"}));
}

// Pins the calling thread (and the threads it starts) to its first
// processor for its lifetime.
class OneProcessor {
public:
    // Pid 0 means the calling thread; the saved mask is what the destructor restores.
    OneProcessor() {
        ::sched_getaffinity(0, sizeof(old_), &old_);
        cpu_set_t one;
        CPU_ZERO(&one);
        // Keeps only the lowest-numbered allowed processor, e.g. an allowed set {2, 5} becomes
        // {2}.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &old_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ::sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof(old_), &old_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    // Affinity mask in effect before construction.
    cpu_set_t old_;
};

TEST_F(DirectoryWalk, ALargeTreeOnSeveralThreadsGivesTheOneThreadWalk) {
    // Helper threads join at once, and ignore files at several depths
    // decide with their ancestors'.
    mkdir(".git");
    write(".gitignore", "node_modules/\n*.log\n");
    std::vector<std::string> expected;
    // Packages p10 to p33; p10, p15, p20, p25 and p30 get a .gitignore, p10, p17, p24 and p31 a
    // .ignore.
    for (int p = 0; p < 24; ++p) {
        const std::string package = "packages/p" + std::to_string(10 + p);
        if (p % 5 == 0) write(package + "/.gitignore", "!keep.log\nsrc/gen/\n");
        if (p % 7 == 0) write(package + "/.ignore", "!node_modules/\n");
        for (const char* sub : {"", "/src", "/src/gen", "/src/lib", "/node_modules/m"}) {
            const std::string dir = package + sub;
            for (const char* name : {"Dockerfile", "keep.log", "x.log", "a.txt"}) write(dir + "/" + name);
        }
    }
    // Both walks get the same zero helper cost, so they differ only in the processors available.
    const std::chrono::nanoseconds eager{0};
    const Files files = walk("", nullptr, eager);
    EXPECT_TRUE(errors.empty());
    Files one_thread;
    {
        OneProcessor pinned;
        one_thread = walk("", nullptr, eager);
    }
    EXPECT_EQ(files, one_thread);
    // Spot checks of the decisions: re-included logs, generated sources
    // ignored by their package, node_modules taken back by a .ignore file.
    const auto found = [&](const std::string& file) {
        return std::find(files.begin(), files.end(), file) != files.end();
    };
    // p10's own .gitignore re-includes keep.log and hides src/gen; p11 has none, so the root's
    // *.log and node_modules/ apply while src/gen stays; p17's .ignore takes node_modules back.
    EXPECT_TRUE(found("packages/p10/src/keep.log"));
    EXPECT_FALSE(found("packages/p10/src/gen/Dockerfile"));
    EXPECT_FALSE(found("packages/p11/x.log"));
    EXPECT_TRUE(found("packages/p11/src/gen/Dockerfile"));
    EXPECT_FALSE(found("packages/p11/node_modules/m/Dockerfile"));
    EXPECT_TRUE(found("packages/p17/node_modules/m/Dockerfile"));
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));

    // Only the files asked for, in the same order.
    Files dockerfiles;
    for (const std::string& file : files) {
        if (file.ends_with("/Dockerfile")) dockerfiles.push_back(file);
    }
    // Filtering by name must give exactly the Dockerfile subsequence of the full walk, order
    // unchanged.
    EXPECT_EQ(walk(
                  "", [](std::string_view name) { return name == "Dockerfile"; }, eager),
              dockerfiles);
}

}  // namespace
}  // namespace kilnar
