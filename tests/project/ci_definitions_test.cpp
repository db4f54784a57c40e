// The CI definitions the repository publishes validate against the schemas
// the services' editors use: the GitHub Action's metadata and the GitLab CI
// template. A file the schema must refuse is refused, so a validator that
// accepted everything would not pass for a check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/corpus.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

// The validator's verdict (its exit status) and what it printed.
std::pair<int, std::string> validate(const std::string& schema, const fs::path& file) {
    ProcessRequest request;
    request.argv = {"/usr/bin/python3", (kSourceDir / "tests/project/validate_yaml_schema.py").string(),
                    (testing::test_data_directory() / "schemas" / schema).string(), file.string()};
    auto result = run_process(request);
    if (!result.ok()) return {-1, result.error().message()};
    return {result->exit_code, result->output + result->errors};
}

TEST(CiDefinitions, ValidateAgainstTheirPublishedSchemas) {
    struct Case {
        const char* schema;
        const char* file;
        const char* refused;  // a document of that kind the schema refuses
    };
    const Case cases[] = {
        {"github-action.json", "action.yml", "name: kilnar\nruns:\n  using: composite\n  steps:\n    - run: kilnar\n"},
        {"gitlab-ci.json", "ci/kilnar.gitlab-ci.yml", "kilnar:\n  script: 3\n"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        const auto [status, printed] = validate(c.schema, kSourceDir / c.file);
        EXPECT_EQ(status, 0) << c.file << ":\n" << printed;
        const auto [refused_status, refused_printed] = validate(c.schema, dir.write("refused.yml", c.refused));
        EXPECT_EQ(refused_status, 1) << c.schema << " took a document it should refuse:\n" << refused_printed;
    }
}

}  // namespace
}  // namespace kilnar
