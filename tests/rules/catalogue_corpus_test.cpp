// Every rule of the catalogue runs over every real Dockerfile of the
// corpus without throwing (under the sanitizers, also without a report), and
// every finding it locates lies inside the file, on character boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../run/report_invariants.hpp"
#include "common/corpus.hpp"
#include "parser/parser.hpp"
#include "records/lint_options.hpp"
#include "rules/runner.hpp"
#include "support/regex.hpp"

namespace kilnar {
namespace {

std::uint64_t line_count(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(CatalogueCorpus, EveryRuleRunsOverEveryFile) {
    const std::filesystem::path directory = testing::corpus_directory();
    if (!std::filesystem::is_directory(directory)) GTEST_SKIP() << "no corpus at " << directory;
    int files = 0;
    for (const std::filesystem::path& path : testing::corpus_files()) {
        const std::string text = testing::read_file(path);
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
        std::vector<Finding> findings;
        ASSERT_NO_THROW(findings = run_catalogue_checks(instructions, text, LintOptions{})) << path;
        for (const Finding& finding : findings) {
            EXPECT_LE(finding.line, line_count(text)) << path << " " << finding.rule;
            EXPECT_LE(finding.end_line, line_count(text)) << path << " " << finding.rule;
        }
        EXPECT_EQ(testing::check_finding_locations(text, findings), "") << path;
        ++files;
    }
    EXPECT_GT(files, 0);
    // Patterns compile on first search: those the rules made but no file
    // searched are compiled here.
    EXPECT_NO_THROW(compile_built_in_patterns());
}

}  // namespace
}  // namespace kilnar
