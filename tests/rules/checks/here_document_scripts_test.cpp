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
using testing_util::Location;

// One catalogue run restricted to a single rule, together with the line numbers its findings must
// have, in the order they are reported.
struct Case {
    std::string_view name;
    std::string_view rule;
    std::string text;
    std::vector<std::uint64_t> lines;  // the line of each finding of the rule
};

// Compares only line numbers. Columns are checked separately through locations() further down.
void expect_lines(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        LintOptions options;
        // Restricting the run to the case's rule keeps findings from other catalogue rules out of
        // the line list.
        options.only = {std::string(c.rule)};
        std::vector<std::uint64_t> lines;
        // The check runs through the full catalogue path, from parsing the text to running the
        // checks with the raw text as well, so here-document bodies go through the same handling
        // as in a real lint.
        for (const Finding& finding : run_catalogue_checks(parse_dockerfile_instructions(c.text), c.text, options)) {
            lines.push_back(finding.line);
        }
        // The case name and the rule go into the failure message, so a failing case can be
        // identified in the shared table.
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
        {"a dnf pin on the continued line",
         "DF005",
         dockerfile({"FROM fedora", "RUN <<EOF", "dnf install -y \\", "  curl-7.1", "EOF"}),
         {}},
        {"an unpinned dnf package on the continued line",
         "DF005",
         dockerfile({"FROM fedora", "RUN <<EOF", "echo start", "dnf install -y \\", "  curl", "EOF"}),
         {4}},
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

// Like expect_lines, but collects each finding's full span (start line and column, end line and
// column), so callers can check columns too.
std::vector<Location> locations(std::string_view rule, const std::string& text) {
    LintOptions options;
    options.only = {std::string(rule)};
    std::vector<Location> found;
    for (const Finding& f : run_catalogue_checks(parse_dockerfile_instructions(text), text, options)) {
        found.push_back({f.line, f.column, f.end_line, f.end_column});
    }
    return found;
}

// A finding about a body's command spans that command's line, leading blanks
// left out; the same command in a plain RUN keeps the RUN's line.
TEST(HereDocumentScripts, AFindingPointsAtItsCommandsLine) {
    struct LineCase {
        std::string_view rule;
        std::string command;
    };
    const LineCase cases[] = {
        {"DF005", "yum install -y curl"},     {"DF005", "dnf install -y curl"}, {"DF005", "microdnf install curl"},
        {"DF005", "zypper install -y curl"},  {"DF027", "dnf install curl"},    {"DF027", "yum install curl"},
        {"DF043", "zypper install curl=1.0"}, {"DF044", "zypper dup"},          {"DF053", "gem install rails"},
        {"DF069", "apt-get upgrade"},
    };
    for (const LineCase& c : cases) {
        // The command is indented by two blanks, so it starts at column 3. An end one past its
        // last byte is its size plus 3; for "zypper dup", 10 bytes give {4, 3, 4, 13}.
        const auto end = static_cast<std::uint64_t>(c.command.size() + 3);
        // The body command is the fourth line: FROM, "RUN <<EOF", "echo start", then the command.
        EXPECT_EQ(locations(c.rule, dockerfile({"FROM x", "RUN <<EOF", "echo start", "  " + c.command, "EOF"})),
                  (std::vector<Location>{{4, 3, 4, end}}))
            << c.rule << ": " << c.command;
        EXPECT_EQ(locations(c.rule, dockerfile({"FROM x", "RUN echo start && \\", "  " + c.command})),
                  (std::vector<Location>{{2, 0, 0, 0}}))
            << c.rule << " (plain RUN): " << c.command;
    }
}

}  // namespace
}  // namespace kilnar
