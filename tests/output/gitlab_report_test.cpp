// The GitLab Code Quality report: exact bytes of an issue, whole-file and
// ShellCheck findings, severities, an empty run, and one issue per
// fingerprint when a file is linted twice.
#include "output/gitlab_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace kilnar {
namespace {

// Builds a digest in which every byte is equal, so its text form is easy to predict.
Sha256Digest digest_of(std::uint8_t byte) {
    Sha256Digest digest{};
    digest.fill(byte);
    return digest;
}

// Gives the expected text of digest_of(byte). Only the low nibble is used, so it matches only
// bytes whose two hex digits are equal, such as 0xaa or 0x11.
std::string fingerprint_of(std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    return "sha256:" + std::string(64, kHex[byte & 0x0f]);
}

// Turns each view into a part through one shared TextStore, then renders all the parts as one
// document.
std::string render(const std::vector<ReportView>& views) {
    TextStore store;
    std::vector<ReportPart> parts;
    for (const ReportView& view : views) parts.push_back(report_part(OutputFormat::Gitlab, view, store));
    return render_report_parts(OutputFormat::Gitlab, parts);
}

TEST(GitlabReport, OneIssue) {
    // Error maps to GitLab's "major". The quotes in the message and the backslash in the path come
    // out JSON-escaped in the expected text.
    const std::vector<Finding> findings{{"DF002", "Do not \"run\" as root", "g", 3, 1, 4, 20, Severity::Error}};
    const std::vector<Sha256Digest> prints{digest_of(0xaa)};
    EXPECT_EQ(render({{"api\\Dockerfile", findings, prints}}),
              "[\n"
              "  {\n"
              "    \"type\": \"issue\",\n"
              "    \"check_name\": \"DF002\",\n"
              "    \"description\": \"Do not \\\"run\\\" as root\",\n"
              "    \"categories\": [\n"
              "      \"security\"\n"
              "    ],\n"
              "    \"severity\": \"major\",\n"
              "    \"fingerprint\": \"" +
                  fingerprint_of(0xaa) +
                  "\",\n"
                  "    \"location\": {\n"
                  "      \"path\": \"api\\\\Dockerfile\",\n"
                  "      \"lines\": {\n"
                  "        \"begin\": 3,\n"
                  "        \"end\": 4\n"
                  "      }\n"
                  "    }\n"
                  "  }\n"
                  "]\n");
}

TEST(GitlabReport, SeveritiesLinesAndCategories) {
    const std::vector<Finding> findings{
        {"DF072", "whole file", "g", 0, 0, 0, 0, Severity::Info},
        {"SC2086", "Double quote", "g", 5, 3, 0, 0, Severity::Warning},
        {"DF015", "apt-get install without -y", "g", 7, 1, 7, 9, Severity::Error},
    };
    const std::vector<Sha256Digest> prints{digest_of(0x11), digest_of(0x22), digest_of(0x33)};
    const auto issues = nlohmann::json::parse(render({{"<stdin>", findings, prints}}));
    // Asserting the count first stops the test before it indexes a missing issue.
    ASSERT_EQ(issues.size(), 3u);
    // A whole-file finding stands on line 1; a finding without an end line
    // ends where it begins.
    EXPECT_EQ(issues[0]["location"], nlohmann::json::parse(R"({"path": "<stdin>", "lines": {"begin": 1, "end": 1}})"));
    EXPECT_EQ(issues[1]["location"]["lines"], nlohmann::json::parse(R"({"begin": 5, "end": 5})"));
    // Info maps to "info", Warning to "minor" and Error to "major".
    EXPECT_EQ(issues[0]["severity"], "info");
    EXPECT_EQ(issues[1]["severity"], "minor");
    EXPECT_EQ(issues[2]["severity"], "major");
    // Categories depend on the rule: SC2086 gets an empty array, while DF015 gets "correctness"
    // and "reliability".
    EXPECT_EQ(issues[1]["categories"], nlohmann::json::array());
    EXPECT_EQ(issues[2]["categories"], nlohmann::json::parse(R"(["correctness", "reliability"])"));
}

TEST(GitlabReport, NoIssues) {
    // No views, and views that have no findings, both render as an empty array on one line.
    EXPECT_EQ(render({}), "[]\n");
    EXPECT_EQ(render({{"Dockerfile", {}, {}}, {"api/Dockerfile", {}, {}}}), "[]\n");
}

// One Dockerfile linted for two build contexts: the findings both lints
// found are given once, those of one context only are kept, and other
// files are left alone.
TEST(GitlabReport, AFileLintedTwiceGivesEachFingerprintOnce) {
    const Finding shared{"DF015", "apt-get install without -y", "g", 2, 1, 2, 20, Severity::Error};
    const Finding first_only{"DF033", "no ignore file in context .", "g", 0, 0, 0, 0, Severity::Info};
    const Finding second_only{"DF033", "no ignore file in context app", "g", 0, 0, 0, 0, Severity::Info};
    const std::vector<Finding> first{first_only, shared};
    const std::vector<Finding> other{shared};
    const std::vector<Finding> second{shared, second_only};
    // The shared finding carries digest 0x02 in all three views, while first_only (0x01) and
    // second_only (0x03) are unique.
    const std::vector<Sha256Digest> first_prints{digest_of(0x01), digest_of(0x02)};
    const std::vector<Sha256Digest> other_prints{digest_of(0x02)};
    const std::vector<Sha256Digest> second_prints{digest_of(0x02), digest_of(0x03)};
    const std::string text = render({{"app/Dockerfile", first, first_prints},
                                     {"other/Dockerfile", other, other_prints},
                                     {"app/Dockerfile", second, second_prints}});
    const auto issues = nlohmann::json::parse(text);
    std::vector<std::string> seen;
    for (const auto& issue : issues) {
        seen.push_back(issue["location"]["path"].get<std::string>() + " " + issue["description"].get<std::string>());
    }
    // The second app/Dockerfile view's shared issue is dropped because 0x02 already appeared for
    // that path. other/Dockerfile keeps its own 0x02 issue, so the path takes part in the
    // duplicate check here.
    EXPECT_EQ(seen, (std::vector<std::string>{"app/Dockerfile no ignore file in context .",
                                              "app/Dockerfile apt-get install without -y",
                                              "other/Dockerfile apt-get install without -y",
                                              "app/Dockerfile no ignore file in context app"}));
    // The layout of the kept issue is the layout of any other.
    EXPECT_EQ(text.find(",,"), std::string::npos);
    // The separator before the DF033 issue is the last separator in the text. So the second_only
    // issue is last and joined by the same separator as every other issue.
    EXPECT_EQ(text.find("},\n  {\n    \"type\": \"issue\",\n    \"check_name\": \"DF033\""), text.rfind("},\n  {"));
}

}  // namespace
}  // namespace kilnar
