// The JUnit XML report: exact bytes of a run with findings, a clean file and
// a target that could not be linted; escaping of every text.
#include "output/junit_report.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

// Two findings of one rule at one place get distinct names; a backslash
// stays in the file name, where it is part of the name.
TEST(JunitReport, FindingsCleanFilesAndFailedTargets) {
    const std::vector<Finding> findings{
        {"DF072", "whole file", "g", 0, 0, 0, 0, Severity::Info},
        {"SC2086", "Double quote", "g", 5, 0, 0, 0, Severity::Warning},
        {"DF015", "apt-get install without -y", "g", 7, 3, 7, 9, Severity::Error},
        {"DF015", "apt-get install without -y", "g", 7, 3, 7, 9, Severity::Error},
    };
    // One store is handed to every part built here. It is declared first, so it is still in scope
    // when the parts are rendered.
    TextStore store;
    // The parts cover a linted file with findings, a file without findings and a target that
    // failed. The root totals add up over them: tests 6 is 4 findings plus 1 passing "lint" case
    // plus 1 error case. Failures 4 counts every finding, the Info one included. Errors 1 comes
    // only from the failure part.
    const std::vector<ReportPart> parts{
        report_part(OutputFormat::Junit, {"api\\Dockerfile", findings}, store),
        report_part(OutputFormat::Junit, {"Dockerfile", {}}, store),
        failure_part(OutputFormat::Junit, {"missing/Dockerfile", "Failed to read 'missing/Dockerfile'"}, store),
    };
    // Each failure carries the finding's message and rule as attributes. Its text is the compact
    // line: file, the position parts that are not 0, severity label, rule and message. The failure
    // text's apostrophes become &apos;, while the file name's backslash is written unchanged.
    EXPECT_EQ(
        render_report_parts(OutputFormat::Junit, parts),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites name=\"kilnar\" tests=\"6\" failures=\"4\" errors=\"1\">\n"
        "  <testsuite name=\"api\\Dockerfile\" tests=\"4\" failures=\"4\" errors=\"0\" skipped=\"0\" "
        "file=\"api\\Dockerfile\">\n"
        "    <testcase name=\"DF072 on the whole file\" classname=\"api\\Dockerfile\">\n"
        "      <failure message=\"whole file\" type=\"DF072\">api\\Dockerfile:INFO [DF072] whole file</failure>\n"
        "    </testcase>\n"
        "    <testcase name=\"SC2086 at line 5\" classname=\"api\\Dockerfile\">\n"
        "      <failure message=\"Double quote\" type=\"SC2086\">api\\Dockerfile:5:WARN [SC2086] Double "
        "quote</failure>\n"
        "    </testcase>\n"
        "    <testcase name=\"DF015 at line 7, column 3\" classname=\"api\\Dockerfile\">\n"
        "      <failure message=\"apt-get install without -y\" type=\"DF015\">api\\Dockerfile:7:3:ERROR [DF015] "
        "apt-get install without -y</failure>\n"
        "    </testcase>\n"
        "    <testcase name=\"DF015 at line 7, column 3 (2)\" classname=\"api\\Dockerfile\">\n"
        "      <failure message=\"apt-get install without -y\" type=\"DF015\">api\\Dockerfile:7:3:ERROR [DF015] "
        "apt-get install without -y</failure>\n"
        "    </testcase>\n"
        "  </testsuite>\n"
        "  <testsuite name=\"Dockerfile\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\" file=\"Dockerfile\">\n"
        "    <testcase name=\"lint\" classname=\"Dockerfile\"/>\n"
        "  </testsuite>\n"
        "  <testsuite name=\"missing/Dockerfile\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\" "
        "file=\"missing/Dockerfile\">\n"
        "    <testcase name=\"lint\" classname=\"missing/Dockerfile\">\n"
        "      <error message=\"Failed to read &apos;missing/Dockerfile&apos;\" type=\"lint-error\">Failed to read "
        "&apos;missing/Dockerfile&apos;</error>\n"
        "    </testcase>\n"
        "  </testsuite>\n"
        "</testsuites>\n");
}

// Stray bytes and controls are treated differently. The invalid bytes 0xff and 0xfe become U+FFFD,
// while ESC and 0x01 are written as the visible characters \x1b and \x01. A line feed becomes
// &#10; in the attribute and in the failure text alike. Quote, ampersand and angle brackets become
// entities in the suite name, the attributes and the text.
TEST(JunitReport, EveryTextIsEscaped) {
    const std::vector<Finding> findings{{"DF001", "<b>&\x1b[31m\n\xff", "g", 1, 1, 1, 2, Severity::Error}};
    TextStore store;
    const std::vector<ReportPart> parts{report_part(OutputFormat::Junit, {"a\"&<\x01\xfe", findings}, store)};
    const std::string report = render_report_parts(OutputFormat::Junit, parts);
    EXPECT_NE(report.find("<testsuite name=\"a&quot;&amp;&lt;\\x01\uFFFD\""), std::string::npos) << report;
    EXPECT_NE(report.find("message=\"&lt;b&gt;&amp;\\x1b[31m&#10;\uFFFD\""), std::string::npos) << report;
    EXPECT_NE(
        report.find(">a&quot;&amp;&lt;\\x01\uFFFD:1:1:ERROR [DF001] &lt;b&gt;&amp;\\x1b[31m&#10;\uFFFD</failure>"),
        std::string::npos)
        << report;
}

// With no parts the report still has the declaration and a root with all three totals at 0. The
// root is opened and closed, not self-closing.
TEST(JunitReport, NoTargets) {
    EXPECT_EQ(render_report_parts(OutputFormat::Junit, {}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"kilnar\" tests=\"0\" failures=\"0\" errors=\"0\">\n"
              "</testsuites>\n");
}

}  // namespace
}  // namespace kilnar
