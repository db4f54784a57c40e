// Findings that end on another line than they start, over characters of
// several bytes on both lines: every format that reports a location gives
// each end on its own line and in its own unit, bytes, or UTF-16 code units
// in SARIF and Checkstyle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "common/kilnar_process.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"

namespace kilnar {
namespace {

// DF019 from 2:1 to 3:12 in bytes (3:9 in UTF-16: "é" is one unit of two
// bytes); DF021 from 4:20 to 5:14 in bytes (4:18 to 5:11: the emoji is two
// units of four bytes). Neither finding starts on the line it ends on.
constexpr std::string_view kDockerfile =
    "FROM debian:12\n"
    "MAINTAINER Jane \\\n"
    "  Do\xc3\xa9 \xc3\xa9\xc3\xa9\n"
    "RUN echo \"\xc3\xa9\xc3\xa9\" && curl -fsSL https://x.example/\xc3\xa9 \\\n"
    "  \xc3\xa9\xf0\x9f\x98\x80 | sh\n";

std::string without_blanks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
               text.end());
    return text;
}

TEST(ColumnUnits, FindingsAcrossLinesOfMultiByteCharacters) {
    struct Case {
        std::string_view format;
        std::vector<std::string_view> locations;  // as the report writes them, blanks removed
    };
    const Case cases[] = {
        {"json",
         {R"("line":2,"column":1,"end_line":3,"end_column":12,)",
          R"("line":4,"column":20,"end_line":5,"end_column":14,)"}},
        {"sarif",
         {R"("endColumn":9,"endLine":3,"startColumn":1,"startLine":2})",
          R"("endColumn":11,"endLine":5,"startColumn":18,"startLine":4})"}},
        {"github", {"line=2,col=1,endLine=3,endColumn=12,", "line=4,col=20,endLine=5,endColumn=14,"}},
        {"terminal", {"atDockerfile:2:1", "atDockerfile:4:20"}},
        {"compact", {"Dockerfile:2:1:WARN[DF019]", "Dockerfile:4:20:ERROR[DF021]"}},
        {"gitlab", {R"("lines":{"begin":2,"end":3})", R"("lines":{"begin":4,"end":5})"}},
        {"junit", {R"(name="DF019atline2,column1")", R"(name="DF021atline4,column20")"}},
        {"checkstyle", {R"(line="2"column="1"severity="warning")", R"(line="4"column="18"severity="error")"}},
    };
    const testing::TempDir tree;
    tree.write("Dockerfile", kDockerfile);
    for (const Case& c : cases) {
        const auto result = run_process(testing::kilnar_request(
            tree.path(), {"--only", "DF019,DF021", "-f", std::string(c.format), "Dockerfile"}, false));
        ASSERT_TRUE(result.ok()) << result.error().message();
        EXPECT_EQ(result->exit_code, 1) << c.format << "\n" << result->errors;
        const std::string report = without_blanks(result->output);
        for (std::string_view location : c.locations) {
            EXPECT_NE(report.find(location), std::string::npos) << c.format << " lacks " << location << "\n"
                                                                << result->output;
        }
    }
}

}  // namespace
}  // namespace kilnar
