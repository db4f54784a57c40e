// Here-document bodies are scripts of several lines: a line feed ends a
// command where ";" would, and a finding about a body's command points at
// that command's own line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"
#include "rules/runner.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;

struct Case {
    std::string_view name;
    std::string_view rule;
    std::string text;
    std::vector<std::uint64_t> lines;  // the line of each finding of the rule
};

void expect_lines(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        LintOptions options;
        options.only = {std::string(c.rule)};
        std::vector<std::uint64_t> lines;
        for (const Finding& finding : run_catalogue_checks(parse_dockerfile_instructions(c.text), c.text, options)) {
            lines.push_back(finding.line);
        }
        EXPECT_EQ(lines, c.lines) << c.name << " (" << c.rule << ")";
    }
}

TEST(HereDocumentScripts, ALineFeedEndsACommand) {
    const std::string update = "apt-get update";
    const std::string clean = "rm -rf /var/lib/apt/lists/*";
    expect_lines({
        {"the line after a pinned install is no package",
         "DF005",
         dockerfile({"FROM debian", "RUN <<EOF", update, "apt-get install -y --no-install-recommends curl=7.88.1-10",
                     clean, "EOF"}),
         {}},
        {"an unpinned install, on its own line",
         "DF005",
         dockerfile(
             {"FROM debian", "RUN <<EOF", update, "apt-get install -y --no-install-recommends curl", clean, "EOF"}),
         {4}},
        {"a later install without -y",
         "DF015",
         dockerfile({"FROM debian", "RUN <<EOF", update, "apt-get install -y curl", "apt-get install git", "EOF"}),
         {5}},
        {"an install without -y after an update",
         "DF015",
         dockerfile({"FROM debian", "RUN <<EOF", update, "apt-get install git", "EOF"}),
         {4}},
        {"a pinned pip install, then python",
         "DF051",
         dockerfile({"FROM python", "RUN <<EOF", "pip install flask==3.0.0", "python -c 'import flask'", "EOF"}),
         {}},
        {"an unpinned pip install, then python",
         "DF051",
         dockerfile({"FROM python", "RUN <<EOF", "python -V", "pip install flask", "python -c 'import flask'", "EOF"}),
         {4}},
    });
}

// A line continued by a backslash, or left open by "&&", "||" or "|", goes
// on in the next line, as the shell reads it.
TEST(HereDocumentScripts, AContinuedLineGoesOn) {
    expect_lines({
        {"a package on the continued line",
         "DF005",
         dockerfile({"FROM debian", "RUN <<EOF", "apt-get install -y \\", "  curl=7.88.1-10", "EOF"}),
         {}},
        {"an unpinned package on the continued line",
         "DF005",
         dockerfile({"FROM debian", "RUN <<EOF", "apt-get install -y \\", "  curl", "EOF"}),
         {3}},
        {"-y on the continued line",
         "DF015",
         dockerfile({"FROM debian", "RUN <<EOF", "apt-get install \\", "  -y curl", "EOF"}),
         {}},
        {"--no-install-recommends on the continued line",
         "DF016",
         dockerfile({"FROM debian", "RUN <<EOF", "apt-get install -y \\", "  --no-install-recommends curl", "EOF"}),
         {}},
        {"an install after &&",
         "DF015",
         dockerfile({"FROM debian", "RUN <<EOF", "apt-get update &&", "  apt-get install -y curl", "EOF"}),
         {}},
        {"a control: no -y after &&",
         "DF015",
         dockerfile({"FROM debian", "RUN <<EOF", "apt-get update &&", "  apt-get install curl", "EOF"}),
         {4}},
    });
}

}  // namespace
}  // namespace kilnar
