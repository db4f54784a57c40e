// Every real Dockerfile of the corpus lints under a strict policy and
// the build-context checks without an error (under the sanitizers, also
// without a report), and every finding it locates lies inside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/corpus.hpp"
#include "parser/parser.hpp"
#include "repository/build_context.hpp"
#include "run/lint_driver.hpp"
#include "support/files.hpp"

namespace kilnar {
namespace {

// Every corpus file must lint successfully under these patterns, including the lone "[" entry
// among the globs.
LintOptions strict_policy(WorkflowEngine engine) {
    LintOptions options;
    options.approved_registries = std::vector<std::string>{"ghcr.io", "registry.internal:*"};
    options.approved_base_images = std::vector<std::string>{"ghcr.io/acme/*", "[", "debian:bookworm-*"};
    // Each required label maps to the name of a value format. The team label takes a regular
    // expression instead.
    options.required_labels = {{"maintainer", "email"},
                               {"org.opencontainers.image.licenses", "spdx"},
                               {"org.opencontainers.image.version", "semver"},
                               {"org.opencontainers.image.created", "rfc3339"},
                               {"org.opencontainers.image.source", "url"},
                               {"org.opencontainers.image.revision", "hash"},
                               {"org.opencontainers.image.title", "text"},
                               {"team", "regex:^(platform|data)-[a-z]+$"}};
    options.strict_labels = true;
    options.check_ignore_file = true;
    options.engine = engine;
    return options;
}

TEST(PolicyCorpus, EveryFileLintsUnderAStrictPolicyWithEveryContextCheck) {
    const std::filesystem::path directory = testing::corpus_directory();
    if (!std::filesystem::is_directory(directory)) GTEST_SKIP() << "no corpus at " << directory;
    // The matcher excludes everything, re-includes src and also excludes every node_modules
    // directory and .git. This gives excluded_copy_sources many sources to report.
    const ContextIgnoreMatcher catch_all("*\n!src\n**/node_modules\n.git\n");
    int files = 0;
    for (const std::filesystem::path& path : testing::corpus_files()) {
        auto text = read_text_file(path);
        // Unreadable files are skipped rather than counted, so files counts only the files that
        // were linted.
        if (!text) continue;
        // Line feeds plus one, so a file that ends in a line feed also counts the empty line after
        // it. This matches how finding positions count lines.
        const auto lines = static_cast<std::uint64_t>(std::count(text->begin(), text->end(), '\n')) + 1;
        for (const WorkflowEngine engine : {WorkflowEngine::Docker, WorkflowEngine::Podman}) {
            // The file's own directory serves as the build-context root.
            auto report = lint_file(path, path.parent_path(), strict_policy(engine));
            ASSERT_TRUE(report.ok()) << path << ": " << report.error().message();
            for (const Finding& finding : report->findings) {
                EXPECT_LE(finding.line, lines) << path << " " << finding.rule;
                EXPECT_LE(finding.end_line, lines) << path << " " << finding.rule;
            }
        }
        for (const ExcludedSource& source : excluded_copy_sources(catch_all, parse_dockerfile_instructions(*text))) {
            EXPECT_FALSE(source.source.empty()) << path << ":" << source.line;
            EXPECT_LE(source.line, lines) << path;
        }
        ++files;
    }
    // A corpus directory holding no readable file would otherwise pass without checking anything.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kilnar
