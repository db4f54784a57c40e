// The SARIF log: rule descriptors, results, fingerprints, artifacts and the
// byte-sorted layout.
#include "output/sarif_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "output/fingerprint.hpp"

namespace kilnar {
namespace {

using nlohmann::json;

json sarif_of(const std::vector<ReportView>& views) { return json::parse(render_sarif(views)); }

TEST(SarifReport, RulesAreSortedAndResultsPointIntoThem) {
    const std::vector<Finding> a{
        {"DF010", "sudo", "g", 2, 1, 2, 9, Severity::Warning},
        {"DF002", "root", "g", 5, 1, 5, 10, Severity::Warning},
    };
    const std::vector<Finding> b{
        {"SC2086", "Double quote", "g", 4, 3, 0, 0, Severity::Info},
        {"DF002", "root", "g", 0, 0, 0, 0, Severity::Error},
    };
    const json log = sarif_of({{"Dockerfile", a}, {"api/Dockerfile", b}});
    EXPECT_EQ(log["$schema"].get<std::string>().rfind("https://", 0), 0u);
    EXPECT_EQ(log["version"], "2.1.0");
    ASSERT_EQ(log["runs"].size(), 1u);
    const json& run = log["runs"][0];
    const json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "kilnar");
    EXPECT_EQ(driver["version"], "1.5.0");

    const json& rules = driver["rules"];
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0], json::parse(R"({
        "defaultConfiguration": {"level": "error"},
        "helpUri": )" + driver["informationUri"].dump() + R"(,
        "id": "DF002", "name": "DF002",
        "properties": {"tags": ["security"]},
        "shortDescription": {"text": "Do not run as root"}})"));
    EXPECT_EQ(rules[1]["id"], "DF010");
    EXPECT_EQ(rules[1]["defaultConfiguration"]["level"], "warning");
    // Outside the catalogue: the code stands for its own title, no tags.
    EXPECT_EQ(rules[2]["name"], "SC2086");
    EXPECT_EQ(rules[2]["shortDescription"]["text"], "SC2086");
    EXPECT_EQ(rules[2]["properties"]["tags"], json::array());
    EXPECT_EQ(rules[2]["defaultConfiguration"]["level"], "note");

    const json& results = run["results"];
    ASSERT_EQ(results.size(), 4u);
    std::vector<int> indexes;
    for (const json& result : results) indexes.push_back(result["ruleIndex"].get<int>());
    EXPECT_EQ(indexes, (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(results[0], json::parse(R"({
        "level": "warning",
        "locations": [{"physicalLocation": {
            "artifactLocation": {"uri": "Dockerfile", "uriBaseId": "%SRCROOT%"},
            "region": {"endColumn": 9, "endLine": 2, "startColumn": 1, "startLine": 2}}}],
        "message": {"text": "sudo"},
        "partialFingerprints": {"kilnar/v2": ")" + finding_fingerprint("Dockerfile", a[0]) + R"("},
        "ruleId": "DF010", "ruleIndex": 1})"));
    // Line and column only; no position at all.
    EXPECT_EQ(results[2]["locations"][0]["physicalLocation"]["region"], json::parse(R"({"startColumn": 3, "startLine": 4})"));
    EXPECT_FALSE(results[3]["locations"][0]["physicalLocation"].contains("region"));
    EXPECT_EQ(results[3]["level"], "error");

    EXPECT_EQ(run["artifacts"], json::parse(R"([
        {"location": {"uri": "Dockerfile", "uriBaseId": "%SRCROOT%"}},
        {"location": {"uri": "api/Dockerfile", "uriBaseId": "%SRCROOT%"}}])"));
}

TEST(SarifReport, FilesWithoutFindingsStillHaveArtifacts) {
    const std::vector<Finding> none;
    const std::string text = render_sarif(std::vector<ReportView>{{"Dockerfile", none}, {"<stdin>", none}});
    const json log = json::parse(text);
    EXPECT_EQ(log["runs"][0]["results"], json::array());
    EXPECT_EQ(log["runs"][0]["tool"]["driver"]["rules"], json::array());
    EXPECT_EQ(log["runs"][0]["artifacts"].size(), 2u);
    EXPECT_EQ(log["runs"][0]["artifacts"][1]["location"]["uri"], "%3Cstdin%3E");
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST(SarifReport, KeysAreWrittenInByteOrder) {
    const std::vector<Finding> findings{{"DF002", "root", "g", 5, 1, 5, 10, Severity::Warning}};
    const std::string text = render_sarif(std::vector<ReportView>{{"Dockerfile", findings}});
    EXPECT_TRUE(text.starts_with("{\n  \"$schema\": ")) << text;
    EXPECT_TRUE(text.ends_with("\n  \"version\": \"2.1.0\"\n}")) << text;
    const auto result = text.find("\"results\": [\n        {\n          \"level\": ");
    ASSERT_NE(result, std::string::npos) << text;
    const auto rule_index = text.find("\"ruleIndex\": 0\n        }", result);
    EXPECT_NE(rule_index, std::string::npos) << text;
}

TEST(SarifUri, EscapesEveryByteOutsideTheUnreservedSetAndSlash) {
    struct Case {
        const char* display;
        const char* uri;
    };
    const Case cases[] = {
        {"Dockerfile", "Dockerfile"},
        {"svc/api-1/Dockerfile.prod_v2~", "svc/api-1/Dockerfile.prod_v2~"},
        {"my app/Dockerfile", "my%20app/Dockerfile"},
        {"100%/#1?x=y", "100%25/%231%3Fx%3Dy"},
        {"caf\u00e9/Dockerfile", "caf%C3%A9/Dockerfile"},
        {"<stdin>", "%3Cstdin%3E"},
        {"/abs/path", "/abs/path"},
    };
    for (const Case& c : cases) EXPECT_EQ(sarif_uri(c.display), c.uri) << c.display;
    // Backslashes are already slashes in a display path.
    const std::vector<Finding> findings{{"DF001", "m", "g", 1, 0, 0, 0, Severity::Info}};
    const json log = sarif_of({{"a b\\Dockerfile", findings}});
    EXPECT_EQ(log["runs"][0]["results"][0]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
              "a%20b/Dockerfile");
    EXPECT_EQ(log["runs"][0]["artifacts"][0]["location"]["uri"], "a%20b/Dockerfile");
    // The fingerprint keeps the plain display path.
    EXPECT_EQ(log["runs"][0]["results"][0]["partialFingerprints"]["kilnar/v2"],
              finding_fingerprint("a b/Dockerfile", findings[0]));
}

}  // namespace
}  // namespace kilnar
