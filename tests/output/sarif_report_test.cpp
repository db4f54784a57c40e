// The SARIF log: rule descriptors and their help, results, fingerprints,
// UTF-16 columns, artifacts, the invocation and the byte-sorted layout.
#include "output/sarif_report.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "output/fingerprint.hpp"
#include "rules/catalogue.hpp"
#include "rules/rule_help.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

using nlohmann::json;

// Renders the views and failures to SARIF text and parses it. nlohmann::json keeps object keys
// sorted, so comparisons through it are by value, not by the text's layout.
json sarif_of(const std::vector<ReportView>& views, const std::vector<TargetFailure>& failures = {}) {
    return json::parse(render_sarif(views, failures));
}

// The first location's physicalLocation, returned by reference into the result.
const json& location_of(const json& result) { return result["locations"][0]["physicalLocation"]; }

// Fingerprints as a report carries them, distinct per finding.
std::vector<Sha256Digest> fingerprints_for(const std::vector<Finding>& findings, std::uint8_t first) {
    // Each digest is one byte repeated, first + i, so for 0xa0 the second finding's digest is all
    // 0xa1. The cast wraps the byte past 0xff.
    std::vector<Sha256Digest> prints(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) prints[i].fill(static_cast<std::uint8_t>(first + i));
    return prints;
}

// The rules array holds each rule once, sorted by id: DF002, DF010, SC2086. a's DF010 and DF002
// results point at 1 and 0, and b's SC2086 and DF002 at 2 and 0. One DF002 descriptor serves both
// files.
TEST(SarifReport, RulesAreSortedAndResultsPointIntoThem) {
    const std::vector<Finding> a{
        {"DF010", "sudo", "g", 2, 1, 2, 9, Severity::Warning},
        {"DF002", "root", "g", 5, 1, 5, 10, Severity::Warning},
    };
    const std::vector<Finding> b{
        {"SC2086", "Double quote", "g", 4, 3, 0, 0, Severity::Info},
        {"DF002", "root", "g", 0, 0, 0, 0, Severity::Error},
    };
    const std::vector<Sha256Digest> a_prints = fingerprints_for(a, 0xa0);
    const std::vector<Sha256Digest> b_prints = fingerprints_for(b, 0xb0);
    const json log = sarif_of({{"Dockerfile", a, a_prints}, {"api/Dockerfile", b, b_prints}});
    // The schema address is only checked to begin with https.
    EXPECT_EQ(log["$schema"].get<std::string>().rfind("https://", 0), 0u);
    EXPECT_EQ(log["version"], "2.1.0");
    ASSERT_EQ(log["runs"].size(), 1u);
    const json& run = log["runs"][0];
    EXPECT_EQ(run["columnKind"], "utf16CodeUnits");
    const json& driver = run["tool"]["driver"];
    EXPECT_EQ(driver["name"], "kilnar");
    EXPECT_EQ(driver["version"], "1.5.0");

    const json& rules = driver["rules"];
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0]["id"], "DF002");
    EXPECT_EQ(rules[0]["name"], "DoNotRunAsRoot");
    // The descriptor's level is error, while a's DF002 result below stays warning: each result
    // keeps its own finding's severity.
    EXPECT_EQ(rules[0]["defaultConfiguration"], json::parse(R"({"level": "error"})"));
    EXPECT_EQ(driver["informationUri"], KILNAR_HOMEPAGE);
    // A catalogue rule's help is its page in the repository.
    EXPECT_EQ(rules[0]["helpUri"], KILNAR_HOMEPAGE "/blob/main/docs/rules/DF002.md");
    EXPECT_EQ(rules[0]["shortDescription"], json::parse(R"({"text": "Do not run as root"})"));
    // A catalogue security rule carries its tag and a security-severity.
    EXPECT_EQ(rules[0]["properties"], json::parse(R"({"security-severity": "8.0", "tags": ["security"]})"));
    EXPECT_EQ(rules[1]["id"], "DF010");
    EXPECT_EQ(rules[1]["defaultConfiguration"]["level"], "warning");
    // Outside the catalogue: the code stands for its own title, no tags.
    EXPECT_EQ(rules[2]["name"], "ShellCheck2086");
    EXPECT_EQ(rules[2]["shortDescription"]["text"], "SC2086");
    EXPECT_EQ(rules[2]["properties"], json::parse(R"({"tags": []})"));
    // The level note is Info's SARIF name, taken from the only SC2086 finding.
    EXPECT_EQ(rules[2]["defaultConfiguration"]["level"], "note");

    const json& results = run["results"];
    ASSERT_EQ(results.size(), 4u);
    std::vector<int> indexes;
    for (const json& result : results) indexes.push_back(result["ruleIndex"].get<int>());
    EXPECT_EQ(indexes, (std::vector<int>{1, 0, 2, 0}));
    // A full result holds the region with all four values, the message, the fingerprint under
    // kilnar/v3 as fingerprint_text writes it, and the rule by id and index. The gribe appears
    // nowhere.
    EXPECT_EQ(results[0], json::parse(R"({
        "level": "warning",
        "locations": [{"physicalLocation": {
            "artifactLocation": {"uri": "Dockerfile", "uriBaseId": "%SRCROOT%"},
            "region": {"endColumn": 9, "endLine": 2, "startColumn": 1, "startLine": 2}}}],
        "message": {"text": "sudo"},
        "partialFingerprints": {"kilnar/v3": ")" +
                                      fingerprint_text(a_prints[0]) + R"("},
        "ruleId": "DF010", "ruleIndex": 1})"));
    // Line and column only.
    EXPECT_EQ(location_of(results[2])["region"], json::parse(R"({"startColumn": 3, "startLine": 4})"));
    // A whole-file finding stands on the first line, in SARIF only.
    EXPECT_EQ(location_of(results[3])["region"], json::parse(R"({"startLine": 1})"));
    // Fingerprints follow their findings: b's second finding gets b's second digest.
    EXPECT_EQ(results[3]["partialFingerprints"]["kilnar/v3"], fingerprint_text(b_prints[1]));
    EXPECT_EQ(results[3]["level"], "error");

    // One artifact per file, in report order.
    EXPECT_EQ(run["artifacts"], json::parse(R"([
        {"location": {"uri": "Dockerfile", "uriBaseId": "%SRCROOT%"}},
        {"location": {"uri": "api/Dockerfile", "uriBaseId": "%SRCROOT%"}}])"));
    // With no failed target the invocation succeeds and carries no notifications.
    EXPECT_EQ(run["invocations"], json::parse(R"([{"executionSuccessful": true}])"));
}

// Each report's results are rendered before the rules array is known; the
// rule indexes are filled in when the reports are joined. A dozen rules first
// seen against their byte order, over two reports, with one- and two-digit
// indexes: every index still names its result's rule.
TEST(SarifReport, RuleIndexesAreFilledInWhenReportsAreJoined) {
    // b starts with an error SC1012, and the loop adds Info findings from SC1012 down to SC1001.
    std::vector<Finding> a;
    std::vector<Finding> b{{"SC1012", "again", "g", 2, 0, 0, 0, Severity::Error}};
    // Even codes go to a and odd ones to b, six each: 1012 to a, 1011 to b, and so on. First sight
    // thus runs against byte order, and SC1012 is seen in both reports.
    for (int code = 1012; code > 1000; --code) {
        (code % 2 == 0 ? a : b).push_back({"SC" + std::to_string(code), "m", "g", 1, 0, 0, 0, Severity::Info});
    }
    const std::vector<Sha256Digest> a_prints = fingerprints_for(a, 0xa0);
    const std::vector<Sha256Digest> b_prints = fingerprints_for(b, 0xb0);
    const json log = sarif_of({{"a/Dockerfile", a, a_prints}, {"b/Dockerfile", b, b_prints}});
    const json& rules = log["runs"][0]["tool"]["driver"]["rules"];
    // The twelve codes have the same length, so their byte order is numeric, with SC1012 last at
    // index 11.
    ASSERT_EQ(rules.size(), 12u);
    EXPECT_EQ(rules[11]["id"], "SC1012");
    // SC1012 is first seen as Info in a, yet its descriptor's level is error, taken from b's
    // finding.
    EXPECT_EQ(rules[11]["defaultConfiguration"]["level"], "error");
    const json& results = log["runs"][0]["results"];
    // Thirteen results: the twelve codes plus b's extra SC1012.
    ASSERT_EQ(results.size(), 13u);
    for (const json& result : results) {
        // Every index, the two-digit 10 and 11 included, must name the descriptor whose id matches
        // the result's.
        EXPECT_EQ(rules.at(result["ruleIndex"].get<std::size_t>())["id"], result["ruleId"]) << result;
    }
}

// Code scanning and the Multitool want a name that is a readable identifier
// and not the rule's id: every catalogue rule's is distinct and PascalCase.
TEST(SarifReport, RuleNamesAreReadableIdentifiers) {
    // A catalogue rule's name is its short description in PascalCase, as "Do not run as root"
    // becomes DoNotRunAsRoot. Without a row, SC0000 has a name of its own and other codes become
    // "ShellCheck" plus their digits.
    EXPECT_EQ(sarif_rule_name("DF001", &catalogue_row("DF001")), "UseSpecificBaseImageTagsInsteadOfLatest");
    EXPECT_EQ(sarif_rule_name("DF016", &catalogue_row("DF016")), "UseNoInstallRecommendsWithAptGet");
    EXPECT_EQ(sarif_rule_name("SC0000", nullptr), "ShellCheckFailed");
    EXPECT_EQ(sarif_rule_name("SC2086", nullptr), "ShellCheck2086");
    std::set<std::string> names;
    // Over the whole catalogue, each name must be new to the set, non-empty, start with an
    // upper-case ASCII letter and hold only ASCII letters and digits.
    for (const Rule& rule : rule_catalogue()) {
        const std::string name = sarif_rule_name(rule.id, &rule);
        EXPECT_TRUE(names.insert(name).second) << name << " names two rules";
        ASSERT_FALSE(name.empty()) << rule.id;
        EXPECT_TRUE(name.front() >= 'A' && name.front() <= 'Z') << name;
        EXPECT_TRUE(std::ranges::all_of(name, [](char c) { return is_ascii_alphanumeric(c); })) << name;
    }
}

TEST(SarifReport, DescriptorsCarryHelpAndSecuritySeverity) {
    const std::vector<Finding> findings{
        {"DF002", "m", "g", 1, 0, 0, 0, Severity::Info},   // security, default error
        {"DF010", "m", "g", 1, 0, 0, 0, Severity::Info},   // security, default warning
        {"DF020", "m", "g", 1, 0, 0, 0, Severity::Error},  // security, default info
        {"DF015", "m", "g", 1, 0, 0, 0, Severity::Error},  // not a security rule
        {"SC2086", "m", "g", 1, 0, 0, 0, Severity::Info}, {"SC0000", "m", "g", 1, 0, 0, 0, Severity::Error},
    };
    const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0xa0);
    // Each finding's severity differs from its rule's default, so the checks below show which one
    // a descriptor follows.
    const json driver = sarif_of({{"Dockerfile", findings, prints}})["runs"][0]["tool"]["driver"];
    std::map<std::string, json> rules;
    for (const json& rule : driver["rules"]) rules[rule["id"].get<std::string>()] = rule;

    // The ranking follows the catalogue's default severity, not this run's.
    EXPECT_EQ(rules["DF002"]["properties"]["security-severity"], "8.0");
    // Default error, warning and info give 8.0, 5.0 and 2.0. DF020 is found as an error in this
    // run yet keeps 2.0.
    EXPECT_EQ(rules["DF010"]["properties"]["security-severity"], "5.0");
    EXPECT_EQ(rules["DF020"]["properties"]["security-severity"], "2.0");
    // A rule without the security tag has no security-severity key at all.
    EXPECT_FALSE(rules["DF015"]["properties"].contains("security-severity"));

    // Each of these rules has a help page. Its summary is the full description, and its help text
    // serves as both the plain and the markdown help.
    for (const char* id : {"DF002", "DF010", "DF020", "DF015"}) {
        const std::string_view page = rule_help_page(id);
        ASSERT_FALSE(page.empty()) << id;
        EXPECT_EQ(rules[id]["fullDescription"]["text"], rule_help_summary(page)) << id;
        EXPECT_EQ(rules[id]["help"]["text"], rule_help_text(page)) << id;
        EXPECT_EQ(rules[id]["help"]["markdown"], rule_help_text(page)) << id;
    }

    // A ShellCheck code points to its wiki page. The help text names that page, and the markdown
    // puts it as a link target in parentheses.
    const json& shellcheck = rules["SC2086"];
    EXPECT_EQ(shellcheck["helpUri"], "https://www.shellcheck.net/wiki/SC2086");
    EXPECT_NE(shellcheck["help"]["text"].get<std::string>().find("https://www.shellcheck.net/wiki/SC2086"),
              std::string::npos);
    EXPECT_NE(shellcheck["help"]["markdown"].get<std::string>().find("(https://www.shellcheck.net/wiki/SC2086)"),
              std::string::npos);
    EXPECT_FALSE(shellcheck["fullDescription"]["text"].get<std::string>().empty());
    // kilnar's own code for a failed analysis has no wiki page.
    EXPECT_EQ(rules["SC0000"]["helpUri"], driver["informationUri"]);
    EXPECT_NE(rules["SC0000"]["help"]["text"].get<std::string>().find("could not analyse"), std::string::npos);
}

TEST(SarifReport, ColumnsCountUtf16CodeUnitsOfTheirLine) {
    // Line 2 holds "é" (two bytes) and "😀" (four bytes, two units) before
    // the finding; line 3 is ASCII and not kept.
    const std::vector<SourceLine> lines{{2, "RUN echo \u00e9\U0001F600 && apt-get install curl"}};
    const std::vector<Finding> findings{
        {"DF015", "m", "g", 2, 20, 2, 27, Severity::Error},  // bytes 20..27: "apt-get"
        {"DF016", "m", "g", 3, 5, 3, 12, Severity::Info},
        {"DF057", "m", "g", 1, 10, 2, 16, Severity::Warning},  // ends on line 2, after the emoji
    };
    const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0xa0);
    const json results = sarif_of({{"Dockerfile", findings, prints, lines}})["runs"][0]["results"];
    // "RUN echo " is bytes 1-9; é is bytes 10-11 but one unit; the emoji is bytes 12-15 but two
    // units. So byte 20 is unit 17 and byte 27 is unit 24.
    EXPECT_EQ(location_of(results[0])["region"],
              json::parse(R"({"endColumn": 24, "endLine": 2, "startColumn": 17, "startLine": 2})"));
    EXPECT_EQ(location_of(results[1])["region"],
              json::parse(R"({"endColumn": 12, "endLine": 3, "startColumn": 5, "startLine": 3})"));
    EXPECT_EQ(location_of(results[2])["region"],
              json::parse(R"({"endColumn": 13, "endLine": 2, "startColumn": 10, "startLine": 1})"));
}

TEST(SarifReport, ArtifactsAreUniqueInFirstSeenOrder) {
    // One Dockerfile linted for two build contexts gives two reports of the
    // same file; each keeps its results.
    const std::vector<Finding> one{{"DF015", "m", "g", 2, 0, 0, 0, Severity::Error}};
    const std::vector<Finding> none;
    const std::vector<Sha256Digest> prints = fingerprints_for(one, 0xa0);
    // The second svc/Dockerfile is no second artifact, though each of its reports adds a result.
    // ./Dockerfile is kept apart from Dockerfile, since names are compared as written.
    const json run = sarif_of({{"svc/Dockerfile", one, prints},
                               {"Dockerfile", none},
                               {"svc/Dockerfile", one, prints},
                               {"svc\\Dockerfile", none},
                               {"./Dockerfile", none}})["runs"][0];
    // A backslash is part of a name here: svc\Dockerfile is another file.
    EXPECT_EQ(run["artifacts"], json::parse(R"([
        {"location": {"uri": "svc/Dockerfile", "uriBaseId": "%SRCROOT%"}},
        {"location": {"uri": "Dockerfile", "uriBaseId": "%SRCROOT%"}},
        {"location": {"uri": "svc%5CDockerfile", "uriBaseId": "%SRCROOT%"}},
        {"location": {"uri": "./Dockerfile", "uriBaseId": "%SRCROOT%"}}])"));
    // One result from each svc/Dockerfile report.
    EXPECT_EQ(run["results"].size(), 2u);
}

TEST(SarifReport, AbsolutePathsAreFileUrisWithoutABase) {
    struct Case {
        const char* file;
        const char* location;  // the artifact location as JSON
    };
    // An absolute path becomes a file URI with no base id, with its space and the UTF-8 bytes of é
    // percent-encoded. Relative paths keep the %SRCROOT% base, including those climbing with ../.
    const Case cases[] = {
        {"/elsewhere/Dockerfile", R"({"uri": "file:///elsewhere/Dockerfile"})"},
        {"/else where/caf\u00e9/Dockerfile", R"({"uri": "file:///else%20where/caf%C3%A9/Dockerfile"})"},
        {"sub/Dockerfile", R"({"uri": "sub/Dockerfile", "uriBaseId": "%SRCROOT%"})"},
        {"../up/Dockerfile", R"({"uri": "../up/Dockerfile", "uriBaseId": "%SRCROOT%"})"},
    };
    for (const Case& c : cases) {
        const std::vector<Finding> findings{{"DF015", "m", "g", 2, 0, 0, 0, Severity::Error}};
        const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0xa0);
        // The same path is also a failed target, so the artifact, the result and the failure
        // notification can all be checked to carry one encoding.
        const json run = sarif_of({{c.file, findings, prints}}, {{c.file, "Failed to read"}})["runs"][0];
        const json expected = json::parse(c.location);
        EXPECT_EQ(run["artifacts"][0]["location"], expected) << c.file;
        EXPECT_EQ(location_of(run["results"][0])["artifactLocation"], expected) << c.file;
        EXPECT_EQ(run["invocations"][0]["toolExecutionNotifications"][0]["locations"][0]["physicalLocation"]
                     ["artifactLocation"],
                  expected)
            << c.file;
    }
}

TEST(SarifReport, InvocationRecordsEveryFailedTarget) {
    const std::vector<Finding> none;
    // Each failed target becomes an error notification with its location and message, in the order
    // given. Any failure makes executionSuccessful false.
    const std::vector<TargetFailure> failures{
        {"missing/Dockerfile", "Failed to read 'missing/Dockerfile': No such file or directory"},
        {"<stdin>", "Failed to read stdin: stream did not contain valid UTF-8"},
    };
    const json run = sarif_of({{"Dockerfile", none}}, failures)["runs"][0];
    // <stdin> is encoded like any name: its angle brackets become %3C and %3E.
    EXPECT_EQ(run["invocations"], json::parse(R"j([{
        "executionSuccessful": false,
        "toolExecutionNotifications": [
            {"level": "error",
             "locations": [{"physicalLocation": {
                 "artifactLocation": {"uri": "missing/Dockerfile", "uriBaseId": "%SRCROOT%"}}}],
             "message": {"text": "Failed to read 'missing/Dockerfile': No such file or directory"}},
            {"level": "error",
             "locations": [{"physicalLocation": {
                 "artifactLocation": {"uri": "%3Cstdin%3E", "uriBaseId": "%SRCROOT%"}}}],
             "message": {"text": "Failed to read stdin: stream did not contain valid UTF-8"}}]}])j"));
    // Failed targets are no artifacts: nothing of them was analysed.
    EXPECT_EQ(run["artifacts"].size(), 1u);
}

TEST(SarifReport, FilesWithoutFindingsStillHaveArtifacts) {
    const std::vector<Finding> none;
    // Files without findings give empty results and rules arrays, yet each is still an artifact.
    const std::string text = render_sarif(std::vector<ReportView>{{"Dockerfile", none}, {"<stdin>", none}});
    const json log = json::parse(text);
    EXPECT_EQ(log["runs"][0]["results"], json::array());
    EXPECT_EQ(log["runs"][0]["tool"]["driver"]["rules"], json::array());
    EXPECT_EQ(log["runs"][0]["artifacts"].size(), 2u);
    EXPECT_EQ(log["runs"][0]["artifacts"][1]["location"]["uri"], "%3Cstdin%3E");
    // render_sarif stops at the closing brace with no line feed. The printed log adds one, as the
    // printing test below compares.
    EXPECT_FALSE(text.ends_with("\n"));
}

TEST(SarifReport, KeysAreWrittenInByteOrder) {
    const std::vector<Finding> findings{{"DF002", "root", "g", 5, 1, 5, 10, Severity::Warning}};
    const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0xa0);
    const std::string text = render_sarif(std::vector<ReportView>{{"Dockerfile", findings, prints}});
    // "$" sorts before every letter, so $schema opens the top-level object and version closes it.
    EXPECT_TRUE(text.starts_with("{\n  \"$schema\": ")) << text;
    EXPECT_TRUE(text.ends_with("\n  \"version\": \"2.1.0\"\n}")) << text;
    // Run keys at their six-space depth. Each search starts where the previous key was found, so
    // byte order is checked, not just presence.
    const std::vector<std::string> run_keys = {"\"artifacts\"", "\"columnKind\"", "\"invocations\"", "\"results\"",
                                               "\"tool\""};
    std::size_t at = 0;
    for (const std::string& key : run_keys) {
        const std::size_t found = text.find("\n      " + key + ": ", at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
    // A result without fixes opens with level and closes with ruleIndex.
    const auto result = text.find("\"results\": [\n        {\n          \"level\": ");
    ASSERT_NE(result, std::string::npos) << text;
    const auto rule_index = text.find("\"ruleIndex\": 0\n        }", result);
    EXPECT_NE(rule_index, std::string::npos) << text;
    // Descriptor keys at fourteen spaces, in byte order: help sorts before helpUri because it is a
    // prefix of it.
    const std::vector<std::string> descriptor_keys = {
        "\"defaultConfiguration\"", "\"fullDescription\"", "\"help\"", "\"helpUri\"", "\"id\"", "\"name\"",
        "\"properties\"",           "\"shortDescription\""};
    at = text.find("\"rules\": [");
    for (const std::string& key : descriptor_keys) {
        const std::size_t found = text.find("\n              " + key + ": ", at);
        ASSERT_NE(found, std::string::npos) << key << "\n" << text;
        at = found;
    }
}

// Results are kept compact and written out in chunks: the log keeps the
// layout of every other JSON document (a standard JSON library renders it
// back unchanged), for every shape of result.
TEST(SarifReport, ResultsKeepTheDocumentLayout) {
    const std::vector<SourceLine> lines{{2, "RUN echo \u00e9 && apt-get install curl"}};
    // The first message holds a quote, a backslash, a tab, U+0001 and é, whose string escaping
    // must match the library's.
    const std::vector<Finding> findings{
        {"DF015", "m \"q\" \\ \t\u0001 \u00e9", "g", 2, 16, 2, 23, Severity::Error},
        {"DF016", "m", "g", 3, 5, 0, 0, Severity::Info},
        {"DF020", "whole file", "g", 0, 0, 0, 0, Severity::Info},
        {"SC2086", "m", "g", 1, 0, 4, 0, Severity::Warning},
        {"DF016", "again", "g", 3, 0, 0, 7, Severity::Warning},
        // Larger on its own than the text results are written out through.
        {"DF016", std::string(300000, 'x'), "g", 3, 0, 0, 0, Severity::Warning},
    };
    const std::vector<Finding> one{{"DF015", "m", "g", 2, 0, 0, 0, Severity::Error}};
    const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0x0f);
    // The second view takes the same six digests for its one finding.
    const std::vector<ReportView> views{
        {"sub dir/Dockerfile", findings, prints, lines}, {"/abs/Dockerfile", one, prints}, {"Dockerfile", {}}};
    const std::vector<TargetFailure> failures{{"gone/Dockerfile", "unreadable"}};
    const std::string text = render_sarif(views, failures);
    // ordered_json keeps the text's key order. Dumping it with a two-space indent gives back the
    // text only if every byte, chunked results included, follows the library's layout.
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2), text);
    // Byte 16 on the line lies after "é": one UTF-16 code unit less.
    EXPECT_NE(text.find("\"endColumn\": 22,\n                  \"endLine\": 2,\n                  \"startColumn\": 15"),
              std::string::npos)
        << text;
}

// A fix is a result's "fixes": its edits as replacements in the result's
// artifact, regions in UTF-16 columns, laid out as the rest of the log.
TEST(SarifReport, FixesReplaceRegionsOfTheArtifact) {
    const std::vector<SourceLine> lines{{2, "RUN echo \u00e9 && apt-get install curl"}};
    Finding fixed{"DF015", "m", "g", 2, 16, 2, 23, Severity::Error};
    // The first two numbers of each edit do not appear in the log. The regions come from the
    // edits' line and column values.
    fixed.fix = Fix{"Add -y", FixApplicability::Safe, {{40, 40, " -y", 2, 23, 2, 23}, {50, 60, "", 3, 1, 4, 1}}};
    const std::vector<Finding> findings{fixed, {"DF016", "m", "g", 3, 5, 0, 0, Severity::Info}};
    const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0x0f);
    const std::string text = render_sarif(std::vector<ReportView>{{"sub dir/Dockerfile", findings, prints, lines}});
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(2), text);
    // "fixes" sorts before "level", so it opens the result.
    EXPECT_NE(text.find("\"results\": [\n        {\n          \"fixes\": ["), std::string::npos) << text;
    const json results = json::parse(text)["runs"][0]["results"];
    // A finding without a fix has no fixes key, not an empty array.
    EXPECT_FALSE(results[1].contains("fixes"));
    const json& fix = results[0]["fixes"][0];
    EXPECT_EQ(fix["description"]["text"], "Add -y");
    const json& change = fix["artifactChanges"][0];
    EXPECT_EQ(change["artifactLocation"], location_of(results[0])["artifactLocation"]);
    EXPECT_EQ(change["replacements"], json::parse(R"([
        {"deletedRegion": {"startLine": 2, "startColumn": 22, "endLine": 2, "endColumn": 22},
         "insertedContent": {"text": " -y"}},
        {"deletedRegion": {"startLine": 3, "startColumn": 1, "endLine": 4, "endColumn": 1},
         "insertedContent": {"text": ""}}])"));
}

// Written to a stream, the log's results go out from where their parts keep
// them, the rule indexes between them: the bytes are still those of the log
// rendered whole, over more reports and pieces than one write takes.
TEST(SarifReport, PrintedLogIsTheRenderedLog) {
    // 400 reports of 4 findings each. Even positions use DF010 to DF016 by report and odd ones
    // SC2081 and SC2083, so nine rules recur across the reports.
    std::vector<std::vector<Finding>> findings(400);
    for (std::size_t i = 0; i < findings.size(); ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            const std::string rule = j % 2 == 0 ? "DF01" + std::to_string(i % 7) : "SC20" + std::to_string(80 + j);
            findings[i].push_back({rule, "m", "g", j + 1, 0, 0, 0, Severity::Warning});
        }
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < findings.size(); ++i) names.push_back("d" + std::to_string(i) + "/Dockerfile");
    // Every report reuses the same four digests, one per finding.
    const std::vector<Sha256Digest> prints = fingerprints_for(findings.front(), 0xa0);
    // One store serves all 400 parts.
    TextStore store;
    std::vector<SarifReportPart> parts;
    for (std::size_t i = 0; i < findings.size(); ++i) {
        // Each report becomes a SarifReportPart before the log is built from all of them.
        parts.push_back(sarif_report_part({names[i], findings[i], prints}, store));
    }
    const std::vector<TargetFailure> failures{{"gone/Dockerfile", "unreadable"}};

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // The parts are printed straight to the stream. The rendered text plus a line feed must match,
    // since printing adds the final line feed that rendering leaves off.
    print_sarif_parts(parts, failures, out);
    const std::string rendered = render_sarif_parts(parts, failures) + "\n";
    std::rewind(out);
    // The buffer is 64 bytes longer than expected, so any extra printed bytes would survive the
    // resize and fail the comparison.
    std::string written(rendered.size() + 64, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, rendered);
}

TEST(SarifUri, EscapesEveryByteOutsideTheUnreservedSetAndSlash) {
    struct Case {
        const char* display;
        const char* uri;
    };
    // Letters, digits, "-", ".", "_", "~" and "/" stay. Every other byte is percent-encoded in
    // upper-case hex: é as its two UTF-8 bytes %C3%A9, "%" itself as %25. A leading "/" is kept,
    // since sarif_uri adds no scheme.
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
    // A backslash is part of a file name: it is encoded, never a separator.
    const std::vector<Finding> findings{{"DF001", "m", "g", 1, 0, 0, 0, Severity::Info}};
    const std::vector<Sha256Digest> prints = fingerprints_for(findings, 0xa0);
    // The name holds a space and a backslash, and both encodings reach the result's location and
    // the artifact alike. The fingerprint is still the report's digest.
    const json log = sarif_of({{"a b\\Dockerfile", findings, prints}});
    EXPECT_EQ(location_of(log["runs"][0]["results"][0])["artifactLocation"]["uri"], "a%20b%5CDockerfile");
    EXPECT_EQ(log["runs"][0]["artifacts"][0]["location"]["uri"], "a%20b%5CDockerfile");
    EXPECT_EQ(log["runs"][0]["results"][0]["partialFingerprints"]["kilnar/v3"], fingerprint_text(prints[0]));
}

}  // namespace
}  // namespace kilnar
