// The Checkstyle XML report: exact bytes of a run with findings, a clean file
// and a target that could not be linted; columns in UTF-16 code units.
#include "output/checkstyle_report.hpp"

#include <gtest/gtest.h>

namespace kilnar {
namespace {

TEST(CheckstyleReport, FindingsCleanFilesAndFailedTargets) {
    const std::vector<Finding> findings{
        {"DF072", "whole file", "g", 0, 0, 0, 0, Severity::Info},
        {"SC2086", "Double quote", "g", 2, 0, 0, 0, Severity::Warning},
        {"DF015", "a \"quoted\" <word>", "g", 3, 14, 3, 20, Severity::Error},
    };
    // Line 3 holds an emoji (four bytes, two UTF-16 code units) before the
    // finding's byte column 14.
    const std::vector<SourceLine> lines{{3, "RUN echo \U0001F600 && apt-get install curl"}};
    TextStore store;
    const std::vector<ReportPart> parts{
        report_part(OutputFormat::Checkstyle, {"api\\Dockerfile", findings, {}, lines}, store),
        report_part(OutputFormat::Checkstyle, {"Dockerfile", {}}, store),
        failure_part(OutputFormat::Checkstyle, {"bin/Dockerfile", "Failed to read 'bin/Dockerfile'\nnot UTF-8"}, store),
    };
    EXPECT_EQ(render_report_parts(OutputFormat::Checkstyle, parts),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<checkstyle version=\"4.3\">\n"
              "  <file name=\"api\\Dockerfile\">\n"
              "    <error line=\"1\" severity=\"info\" message=\"whole file\" source=\"kilnar.DF072\"/>\n"
              "    <error line=\"2\" severity=\"warning\" message=\"Double quote\" source=\"kilnar.SC2086\"/>\n"
              "    <error line=\"3\" column=\"12\" severity=\"error\" message=\"a &quot;quoted&quot; &lt;word&gt;\" "
              "source=\"kilnar.DF015\"/>\n"
              "  </file>\n"
              "  <file name=\"Dockerfile\">\n"
              "  </file>\n"
              "  <file name=\"bin/Dockerfile\">\n"
              "    <error line=\"1\" severity=\"error\" message=\"Failed to read &apos;bin/Dockerfile&apos;&#10;not "
              "UTF-8\" source=\"kilnar\"/>\n"
              "  </file>\n"
              "</checkstyle>\n");
}

}  // namespace
}  // namespace kilnar
