// Every rule of the catalogue runs over every real Dockerfile of the shared
// corpus without throwing (under the sanitizers, also without a report), and
// every finding it locates lies inside the file, on character boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../main/report_invariants.hpp"
#include "parser/parser.hpp"
#include "rules/lint_options.hpp"
#include "rules/runner.hpp"

namespace kilnar {
namespace {

std::filesystem::path corpus_directory() {
    if (const char* configured = std::getenv("KILNAR_CORPUS")) return configured;
    return std::filesystem::path(KILNAR_SOURCE_DIR) / ".." / "shared" / "corpus";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::uint64_t line_count(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

TEST(CatalogueCorpus, EveryRuleRunsOverEveryFile) {
    const std::filesystem::path directory = corpus_directory();
    if (!std::filesystem::is_directory(directory)) GTEST_SKIP() << "no corpus at " << directory;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = read_file(entry.path());
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
        std::vector<Finding> findings;
        ASSERT_NO_THROW(findings = run_catalogue_checks(instructions, text, LintOptions{})) << entry.path();
        for (const Finding& finding : findings) {
            EXPECT_LE(finding.line, line_count(text)) << entry.path() << " " << finding.rule;
            EXPECT_LE(finding.end_line, line_count(text)) << entry.path() << " " << finding.rule;
        }
        EXPECT_EQ(testing::check_finding_locations(text, findings), "") << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace kilnar
