/*
 * Checks how a build context's ignore file is chosen, read and judged. The lookup depends on the
 * engine and on where the Dockerfile lies. Its result is classified by whether the file is
 * missing, holds exclusion patterns, holds none or cannot be read, and check_effective_ignore_file
 * turns the missing, pattern-free and unreadable states into DF033 info findings named relative to
 * the repository root. Separately, a ContextIgnoreMatcher built from the ignore text is run over
 * the context sources of COPY and ADD instructions, and over four fixed paths, to judge whether
 * the context is protected.
 */
#include "repository/build_context.hpp"

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "parser/parser.hpp"
#include "repository_fixture.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Kind = IgnoreFileState::Kind;

// Builds the matcher from ignore-file text and parses Dockerfile text directly, so these cases
// need no files on disk; each result pairs the 1-based line of the instruction with the source as
// written.
std::vector<ExcludedSource> excluded(std::string_view ignore_file, std::string_view dockerfile) {
    return excluded_copy_sources(ContextIgnoreMatcher(ignore_file), parse_dockerfile_instructions(dockerfile));
}

// With no candidate the result is nullopt. A lone .dockerignore serves both engines. When all
// three files exist, Docker prefers the Dockerfile-specific file and Podman prefers
// .containerignore.
TEST(EffectiveIgnoreFile, CandidatesFollowTheEngine) {
    TempDir dir;
    // The path returned by write serves as the Dockerfile path.
    const fs::path dockerfile = dir.write("Dockerfile", "FROM a\n");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Docker), std::nullopt);
    dir.write(".dockerignore", "x\n");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Docker), dir / ".dockerignore");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Podman), dir / ".dockerignore");
    dir.write("Dockerfile.dockerignore", "x\n");
    dir.write(".containerignore", "x\n");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Docker), dir / "Dockerfile.dockerignore");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Podman), dir / ".containerignore");
}

TEST(EffectiveIgnoreFile, TheDockerfileSpecificFileLiesBesideTheDockerfile) {
    TempDir dir;
    const fs::path dockerfile = dir.write("docker/app.Dockerfile", "FROM a\n");
    dir.write("docker/app.Dockerfile.dockerignore", "x\n");
    dir.write(".dockerignore", "x\n");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Docker),
              dir / "docker/app.Dockerfile.dockerignore");
    EXPECT_EQ(effective_ignore_file(dockerfile, dir.path(), WorkflowEngine::Podman), dir / ".dockerignore");
    // A directory of that name is no ignore file.
    TempDir other;
    // The Dockerfile under other is never written, so a Dockerfile need not exist for the lookup
    // to run.
    other.mkdir(".dockerignore");
    EXPECT_EQ(effective_ignore_file(other / "Dockerfile", other.path(), WorkflowEngine::Docker), std::nullopt);
}

// However the Dockerfile's path is spelt, its own ignore file is the one
// beside it.
TEST(EffectiveIgnoreFile, EverySpellingOfTheDockerfileFindsItsOwnFile) {
    TempDir dir;
    dir.write("docker/app.Dockerfile", "FROM a\n");
    dir.write("docker/app.Dockerfile.dockerignore", "x\n");
    // The spellings vary: absolute, with a doubled slash, with "." or ".." segments, and relative
    // to a changed working directory.
    const struct {
        const char* cwd;  // below the temporary directory
        std::string dockerfile;
    } cases[] = {
        {"", (dir / "docker/app.Dockerfile").native()},
        {"", dir.path().native() + "/docker//app.Dockerfile"},
        {"", "docker/./app.Dockerfile"},
        {"", "./docker/app.Dockerfile"},
        {"docker", "app.Dockerfile"},
        {"docker", "../docker/app.Dockerfile"},
    };
    for (const auto& c : cases) {
        // An empty cwd leaves the working directory at the temporary directory itself; relative
        // spellings resolve against it.
        testing::ScopedCurrentDir cwd(dir / c.cwd);
        const auto found = effective_ignore_file(c.dockerfile, dir.path(), WorkflowEngine::Docker);
        ASSERT_TRUE(found.has_value()) << c.dockerfile;
        // fs::equivalent compares the files, so the returned path may keep whatever spelling the
        // lookup produced.
        EXPECT_TRUE(fs::equivalent(*found, dir / "docker/app.Dockerfile.dockerignore")) << c.dockerfile;
    }
}

// Lines holding only a comment, blanks, ".", or a negation with "!" add no exclusion, and CRLF
// endings are trimmed; a single usable pattern, even on a last line without a line feed, makes
// HasExclusions.
TEST(ClassifyIgnoreFile, ExclusionsCommentsAndReadErrors) {
    struct Case {
        std::string_view name;
        std::string content;
        Kind kind;
    };
    const Case cases[] = {
        {"only non-exclusions", "# comment\n\n   \n.\n!keep\n  !keep2\r\n", Kind::NoExclusions},
        {"indented comment is a pattern", "# comment\n  # not a comment\n", Kind::HasExclusions},
        {"byte order mark before a comment", "\xEF\xBB\xBF\xEF\xBB\xBF# comment\n", Kind::NoExclusions},
        {"last line without line feed", "# c\nnode_modules", Kind::HasExclusions},
        {"empty file", "", Kind::NoExclusions},
        {"invalid UTF-8", "node_modules\n\xff\n", Kind::Unreadable},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write(".dockerignore", c.content);
        // Uses the same engine-dependent lookup as effective_ignore_file and reports the chosen
        // path with the state.
        const IgnoreFileState state = classify_ignore_file(dir / "Dockerfile", dir.path(), WorkflowEngine::Docker);
        EXPECT_EQ(state.kind, c.kind) << c.name;
        // The path is checked only for NoExclusions and the error text only for Unreadable.
        if (c.kind == Kind::NoExclusions) {
            EXPECT_EQ(state.path, dir / ".dockerignore") << c.name;
        } else if (c.kind == Kind::Unreadable) {
            EXPECT_EQ(state.error, "stream did not contain valid UTF-8") << c.name;
        }
    }
    // A missing file still reports the path the engine would expect, which the finding message
    // names after "expected".
    TempDir empty;
    EXPECT_EQ(classify_ignore_file(empty / "Dockerfile", empty.path(), WorkflowEngine::Docker),
              (IgnoreFileState{Kind::Missing, empty / ".dockerignore", {}}));
    EXPECT_EQ(classify_ignore_file(empty / "Dockerfile", empty.path(), WorkflowEngine::Podman),
              (IgnoreFileState{Kind::Missing, empty / ".containerignore", {}}));
}

// Seven calls add four findings: missing for Docker (the default engine), missing for Podman, a
// file with no exclusion patterns, and an unreadable file. A file with ".git" adds none. Skipping
// the rule by its lower-case id silences it, and so does skipping the listed categories.
TEST(CheckEffectiveIgnoreFile, OneInfoFindingWithoutLocation) {
    TempDir dir;
    const fs::path context = dir.mkdir("svc");
    const std::string root = dir.path().native();
    LintOptions options;
    std::vector<Finding> findings;
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);
    options.engine = WorkflowEngine::Podman;
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);
    dir.write("svc/.containerignore", "# nothing\n");
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);
    // This content fails to read, which gives the fourth finding.
    dir.write("svc/.containerignore", "\xc3\n");
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);
    // HasExclusions produces no finding.
    dir.write("svc/.containerignore", ".git\n");
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);
    dir.write("svc/.containerignore", "");
    options.skip = {"df033"};
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);
    options.skip.clear();
    options.skip_categories = {"maintainability", "performance", "security",       "reliability",
                               "supply-chain",    "correctness", "reproducibility"};
    check_effective_ignore_file(findings, context / "Dockerfile", context, root, options);

    const std::string missing =
        "This build context has no effective exclusions, so caches, repositories, "
        "dependencies, and secrets can all join the image-build road trip.";
    // Only four of the seven calls produced findings.
    ASSERT_EQ(findings.size(), 4u);
    EXPECT_EQ(findings[0].message, "No effective build-context ignore file for 'svc' (expected 'svc/.dockerignore')");
    // The missing and the pattern-free states share one gribe, while the unreadable state has its
    // own.
    EXPECT_EQ(findings[0].gribe, missing);
    EXPECT_EQ(findings[1].message,
              "No effective build-context ignore file for 'svc' (expected 'svc/.containerignore')");
    EXPECT_EQ(findings[2].message,
              "Effective build-context ignore file 'svc/.containerignore' has no exclusion patterns");
    EXPECT_EQ(findings[2].gribe, missing);
    EXPECT_EQ(findings[3].message,
              "Cannot read the effective build-context ignore file: stream did not contain "
              "valid UTF-8");
    EXPECT_EQ(findings[3].gribe,
              "The build-context filter is unreadable, so nobody can tell what the image build will receive.");
    for (const Finding& f : findings) {
        EXPECT_EQ(f.rule, "DF033");
        EXPECT_EQ(f.severity, Severity::Info);
        // Zero line and column values mark a finding that is not tied to any place in the
        // Dockerfile.
        EXPECT_EQ(std::tie(f.line, f.column, f.end_line, f.end_column), std::make_tuple(0, 0, 0, 0));
    }
}

// Paths relative to the repository root read the same on every machine.
TEST(CheckEffectiveIgnoreFile, NamesPathsRelativeToTheRepositoryRoot) {
    // A context equal to the root is named '.', and its expected file drops the "./". A context
    // outside the root is reached through "..". A Dockerfile in app with context repo finds its
    // own file beside it, named 'app/Dockerfile.dockerignore'.
    TempDir dir;
    const fs::path repo = dir.mkdir("repo");
    const fs::path app = dir.mkdir("repo/app");
    const fs::path outside = dir.mkdir("elsewhere");
    dir.write("repo/app/Dockerfile.dockerignore", "# nothing yet\n");
    const LintOptions options;
    struct Case {
        fs::path dockerfile;
        fs::path context;
        const char* message;
    };
    const Case cases[] = {
        {repo / "Dockerfile", repo, "No effective build-context ignore file for '.' (expected '.dockerignore')"},
        {app / "Dockerfile", repo,
         "Effective build-context ignore file 'app/Dockerfile.dockerignore' has no exclusion "
         "patterns"},
        {repo / "Dockerfile", outside,
         "No effective build-context ignore file for '../elsewhere' (expected '../elsewhere/.dockerignore')"},
    };
    for (const Case& c : cases) {
        std::vector<Finding> findings;
        // The root is passed as a string; with default options the engine is Docker.
        check_effective_ignore_file(findings, c.dockerfile, c.context, repo.native(), options);
        ASSERT_EQ(findings.size(), 1u) << c.message;
        EXPECT_EQ(findings[0].message, c.message);
    }
}

// Only sources are reported, never the destination, and each is matched against the ignore text.
TEST(ExcludedCopySources, SourcesOfTheContextOnly) {
    EXPECT_EQ(excluded("node_modules\n", "FROM a\nCOPY node_modules/pkg/index.js /app/\n"),
              (std::vector<ExcludedSource>{{2, "node_modules/pkg/index.js"}}));
    // Docker matching: a bare name is a top-level path, not a name at any depth.
    EXPECT_EQ(excluded("node_modules\n", "FROM a\nCOPY pkg/node_modules/x .\n"), std::vector<ExcludedSource>{});
    EXPECT_EQ(excluded("**/node_modules\n", "FROM a\nCOPY pkg/node_modules/x .\n"),
              (std::vector<ExcludedSource>{{2, "pkg/node_modules/x"}}));
    EXPECT_EQ(excluded("*.md\n!README.md\n", "COPY README.md /\nCOPY CHANGES.md /\n"),
              (std::vector<ExcludedSource>{{2, "CHANGES.md"}}));
    // Only secret.txt: flags and the destination are no sources.
    EXPECT_EQ(excluded("*\n", "COPY --chown=1000 secret.txt /run/\n"),
              (std::vector<ExcludedSource>{{1, "secret.txt"}}));
    // Remote, wildcard and absolute sources are not examined; quotes are removed.
    EXPECT_EQ(excluded("*\n", "ADD https://example.com/a.tgz s*.txt s?.txt /abs \"quoted name\" /dst/\n"),
              (std::vector<ExcludedSource>{{1, "quoted name"}}));
    // An instruction needs at least one source and a destination: "COPY onlyone" and an empty ADD
    // yield nothing.
    EXPECT_EQ(excluded("*\n", "COPY onlyone\nADD\n"), std::vector<ExcludedSource>{});
}

TEST(ExcludedCopySources, ADirectoryWithReincludedFilesIsCopied) {
    const std::string text = "FROM a\nCOPY src /app/src\nCOPY lib /app/lib\nCOPY src/other.py /app/\n";
    EXPECT_EQ(excluded("*\n!src/main.py\n", text), (std::vector<ExcludedSource>{{3, "lib"}, {4, "src/other.py"}}));
}

TEST(ExcludedCopySources, CopiesFromStagesAndImagesAreNotFromTheContext) {
    const std::string text =
        "FROM a AS build\n"
        "COPY --from=build /src/dist ./\n"
        "COPY --from=build dist ./\n"
        "COPY --FROM=nginx dist ./\n"
        "COPY --from dist ./\n"
        "COPY --chown=1 --from=0 dist ./\n"
        "COPY dist ./\n"
        "ADD dist ./\n";
    EXPECT_EQ(excluded("dist\n", text), (std::vector<ExcludedSource>{{7, "dist"}, {8, "dist"}}));
}

TEST(ExcludedCopySources, ExecFormSourcesAreTheDecodedArray) {
    EXPECT_EQ(excluded("secrets\n", "COPY [\"secrets/a\", \"/dst/\"]\n"),
              (std::vector<ExcludedSource>{{1, "secrets/a"}}));
    EXPECT_EQ(excluded("*\n", "COPY --chmod=600 [\"a b\", \"c\\u0041\", \"/dst/\"]\n"),
              (std::vector<ExcludedSource>{{1, "a b"}, {1, "cA"}}));
}

// A here-document marker is not a source and its body lines are not instructions, but a named
// source beside it, such as conf, is still checked.
TEST(ExcludedCopySources, HereDocumentsAreNoSources) {
    EXPECT_EQ(excluded("*\n", "COPY <<EOF /app/conf\nkey=value\nEOF\n"), std::vector<ExcludedSource>{});
    EXPECT_EQ(excluded("*\n", "COPY <<-EOF conf /app/\n\tkey\n\tEOF\n"), (std::vector<ExcludedSource>{{1, "conf"}}));
}

// This variant reads both files from disk and returns a status-or value. With no ignore file
// nothing is excluded. Docker does not read .containerignore, but Podman does.
TEST(ExcludedCopySources, ReadsTheDockerfileAndItsIgnoreFile) {
    TempDir dir;
    const fs::path dockerfile = dir.write("Dockerfile", "FROM a\nCOPY dist/app.js /app/\n");
    EXPECT_EQ(*excluded_copy_sources(dockerfile, dir.path(), WorkflowEngine::Docker), std::vector<ExcludedSource>{});
    dir.write(".containerignore", "dist\n");
    EXPECT_EQ(*excluded_copy_sources(dockerfile, dir.path(), WorkflowEngine::Docker), std::vector<ExcludedSource>{});
    EXPECT_EQ(*excluded_copy_sources(dockerfile, dir.path(), WorkflowEngine::Podman),
              (std::vector<ExcludedSource>{{2, "dist/app.js"}}));
    // A Dockerfile that cannot be read makes the result not ok instead of empty.
    EXPECT_FALSE(excluded_copy_sources(dir / "missing", dir.path(), WorkflowEngine::Podman).ok());
}

TEST(BuildContextIsProtected, AllFourPathsMustBeExcluded) {
    const std::pair<std::string_view, bool> cases[] = {
        {".git\nnode_modules\n.env\ndist\n", true},
        {".git\nnode_modules\n.env\n", false},
        {".git\nnode_modules\n.env\n/dist/\n", true},
        {".git\nnode_modules\n.env\ndist/*\n", false},  // only the contents of dist
        {"*\n", true},
        {"*\n!dist\n", false},
        {".git\n**/node_modules\n.env*\ndist\n", true},
    };
    for (const auto& [ignore_file, expected] : cases) {
        EXPECT_EQ(build_context_is_protected(ContextIgnoreMatcher(ignore_file)), expected) << ignore_file;
    }
    // With no ignore file the context counts as unprotected. The Dockerfile-specific file protects
    // it under Docker only, since Podman does not read that file.
    TempDir dir;
    EXPECT_FALSE(build_context_is_protected(dir / "Dockerfile", dir.path(), WorkflowEngine::Docker));
    dir.write("Dockerfile.dockerignore", "*\n");
    EXPECT_TRUE(build_context_is_protected(dir / "Dockerfile", dir.path(), WorkflowEngine::Docker));
    EXPECT_FALSE(build_context_is_protected(dir / "Dockerfile", dir.path(), WorkflowEngine::Podman));
}

}  // namespace
}  // namespace kilnar
