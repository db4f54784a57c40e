/*
 * Tests the image-label policy. label_matches_format decides whether one value fits a named
 * format. collect_final_stage_labels gathers the LABEL instructions of the last build stage from
 * parsed Dockerfile instructions. check_label_schema applies both to the required_labels and
 * strict_labels of LintOptions and emits findings. Inputs go through
 * parse_dockerfile_instructions, so results also depend on how the parser splits LABEL arguments.
 * Format names match in any letter case except the 'regex:' prefix, and a value starting with '$'
 * counts as an unexpanded variable that only 'text' accepts.
 */
#include "policy/label_schema.hpp"

#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include "support/error.hpp"
#include "support/regex.hpp"

namespace kilnar {
namespace {

// One row of the format table: the label value, the format string as a user would configure it,
// and whether the value should pass.
struct FormatCase {
    std::string_view value;
    std::string_view format;
    bool passes;
};

TEST(LabelMatchesFormat, EveryFormatAcceptsAndRejects) {
    // The hash rows bracket the length range: 6 and 65 hex digits fail, while 7 and 64 pass in
    // either letter case. Leading lower-case 'v's are dropped before the semver check, so even
    // 'vv1.2.3-rc.1+build.5' passes while 'V1.2.3' does not. An empty regex matches an empty
    // value.
    const FormatCase cases[] = {
        {"x", "text", true},
        {" \t\u3000", "text", false},  // Unicode white space only
        {"", "text", false},
        {"$VERSION", "text", true},
        {"$VERSION", "TEXT", true},
        {"https://example.com/repo", "url", true},
        {"https://example.com/repo", "URL", true},
        {"git+ssh://host/x", "url", true},
        {"example.com", "url", false},
        {"https://", "url", false},
        {"https://a b", "url", false},
        {"1http://a", "url", false},
        {"abc1234", "hash", true},
        {std::string_view("0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF"), "hash", true},
        {"abc123", "hash", false},
        {std::string_view("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"), "hash", false},
        {"sha256:abc1234", "hash", false},
        {"team@example.com", "email", true},
        {"team@example", "email", false},
        {"te am@example.com", "email", false},
        {"a@b@c.d", "email", false},
        {"MIT", "spdx", true},
        {"Apache-2.0 OR MIT", "spdx", true},
        {"GPL-2.0-only WITH Classpath-exception-2.0", "spdx", true},
        {"(MIT AND BSD-3-Clause) OR Apache-2.0", "Spdx", true},
        {"MIT or Apache-2.0", "spdx", false},
        {"mit", "spdx", false},
        {"MIT/Apache-2.0", "spdx", false},
        {"1.2.3", "semver", true},
        {"v1.2.3", "semver", true},
        {"vv1.2.3-rc.1+build.5", "semver", true},
        {"1.2", "semver", false},
        {"V1.2.3", "semver", false},
        {"2024-01-15T10:30:00Z", "rfc3339", true},
        {"2024-01-15T10:30:00.5+01:00", "RFC3339", true},
        {"2024-01-15", "rfc3339", false},
        {"team-api", "regex:^team-", true},
        {"my-team-api", "regex:team", true},  // unanchored
        {"my-team-api", "regex:^team-", false},
        {"team-api", "Regex:^team-", false},  // the prefix is case-sensitive
        {"anything", "regex:(", false},       // does not compile
        {"", "regex:", true},
        // A "$" value passes text only.
        {"$GIT_SHA", "hash", false},
        {"${VERSION}", "semver", false},
        {"$x", "regex:.*", false},
        // Unknown or empty formats pass nothing.
        {"x", "", false},
        {"x", "number", false},
        {"x", " text", false},
    };
    // Streams value and format into the failure message so a failing row can be told apart from
    // the others.
    for (const FormatCase& c : cases) {
        EXPECT_EQ(label_matches_format(c.value, c.format), c.passes) << c.value << " as " << c.format;
    }
}

// A user's pattern that hits the regular-expression limits does not match:
// the label gets its format finding and the run its warning, never a
// failure of the whole file.
TEST(CheckLabelSchema, APatternThatHitsItsLimitDoesNotMatch) {
    // Thirty 'a's followed by a non-matching '!' make the nested alternation backtrack through
    // exponentially many paths, so the match runs into its limit instead of finishing.
    const std::string value = std::string(30, 'a') + "!";
    // Created before the match, so the pattern that hits its limit is recorded in it, as the next
    // checks show.
    UserPatternLimitLog limits;
    EXPECT_FALSE(label_matches_format(value, "regex:^(a|a?)+$"));
    // The log holds the pattern without its 'regex:' prefix.
    EXPECT_EQ(limits.patterns(), std::vector<std::string>{"^(a|a?)+$"});
    LintOptions options;
    // The same pattern used as a required label's format must come out as an ordinary format
    // finding.
    options.required_labels = {{"team", "regex:^(a|a?)+$"}};
    const std::vector<Finding> findings =
        check_label_schema(parse_dockerfile_instructions("FROM a\nLABEL team=" + value + "\n"), options);
    // Exactly one finding, on the LABEL line (2), rather than an error for the whole file.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 2u);
    EXPECT_EQ(findings[0].message.str(),
              "Image label 'team' value '" + value + "' does not match format 'regex:^(a|a?)+$'");
}

TEST(CollectFinalStageLabels, KeepsTheLastStageAndTheLastValue) {
    // Only the stage opened by the second FROM counts, so 'first' is dropped. 'maintainer "build
    // team" ignored' uses the space-separated form, and its quoted word becomes the value. A bare
    // 'b' is skipped. The later 'a=2' replaces 'a=1' together with its line. '=novalue' gives an
    // empty key and 'empty=' an empty value. The ONBUILD line adds nothing.
    const auto collected = collect_final_stage_labels(parse_dockerfile_instructions(
        "FROM a\nLABEL first=1\nFROM b\nLABEL maintainer \"build team\" ignored\nLABEL a=1 b c=3\nLABEL a=2\n"
        "LABEL \"quoted key\"='v w' empty= =novalue\nONBUILD LABEL hidden=1\n"));
    // The line of the final FROM, which later serves as the line of missing-label findings.
    EXPECT_EQ(collected.last_from_line, 3u);
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> labels;
    // Flattens each label into key, value and line so the whole result compares in one check; the
    // expected rows are in the keys' sorted order, the order the collected labels iterate in.
    for (const auto& [key, label] : collected.labels) labels.emplace_back(key, label.value, label.line);
    EXPECT_EQ(labels, (std::vector<std::tuple<std::string, std::string, std::uint64_t>>{
                          {"", "novalue", 7},
                          {"a", "2", 6},
                          {"c", "3", 5},
                          {"empty", "", 7},
                          {"maintainer", "build team", 4},
                          {"quoted key", "v w", 7},
                      }));
}

// One schema scenario: Dockerfile text, required label names mapped to formats, the strict flag,
// and the expected (line, message) pairs in output order.
struct SchemaCase {
    std::string_view name;
    std::string text;
    std::map<std::string, std::string> required;
    bool strict;
    std::vector<std::pair<std::uint64_t, std::string>> expected;
};

TEST(CheckLabelSchema, MissingMalformedAndStrictFindingsInOrder) {
    const SchemaCase cases[] = {
        {"semver value",
         "FROM a\nLABEL org.opencontainers.image.version=1.2\n",
         {{"org.opencontainers.image.version", "semver"}},
         false,
         {{2, "Image label 'org.opencontainers.image.version' value '1.2' does not match format 'semver'"}}},
        {"format as configured",
         "FROM a\nLABEL v=V1.2.3\n",
         {{"v", "SemVer"}},
         false,
         {{2, "Image label 'v' value 'V1.2.3' does not match format 'SemVer'"}}},
        {"set in an earlier stage only",
         "FROM a\nLABEL maintainer=x\nFROM b\n",
         {{"maintainer", "text"}},
         false,
         {{3, "Required image label 'maintainer' is missing"}}},
        {"no FROM",
         "LABEL other=1\n",
         {{"maintainer", "text"}},
         false,
         {{0, "Required image label 'maintainer' is missing"}}},
        {"strict with one required",
         "FROM a\nLABEL maintainer=x build=y\n",
         {{"maintainer", "text"}},
         true,
         {{2, "Image label 'build' is not allowed by the strict schema"}}},
        {"names are case-sensitive",
         "FROM a\nLABEL maintainer=x\n",
         {{"Maintainer", "text"}},
         true,
         {{1, "Required image label 'Maintainer' is missing"},
          {2, "Image label 'maintainer' is not allowed by the strict schema"}}},
        {"strict alone reports every label",
         "FROM a\nLABEL b=1\nLABEL a=2\n",
         {},
         true,
         {{3, "Image label 'a' is not allowed by the strict schema"},
          {2, "Image label 'b' is not allowed by the strict schema"}}},
        {"required in name order",
         "FROM a\nLABEL z=1\n",
         {{"z", "hash"}, {"a", "text"}},
         false,
         {{1, "Required image label 'a' is missing"}, {2, "Image label 'z' value '1' does not match format 'hash'"}}},
        {"variables pass text only",
         "FROM a\nLABEL rev=$GIT_SHA who=$USER\n",
         {{"rev", "hash"}, {"who", "text"}},
         false,
         {{2, "Image label 'rev' value '$GIT_SHA' does not match format 'hash'"}}},
    };
    for (const SchemaCase& c : cases) {
        LintOptions options;
        options.required_labels = c.required;
        options.strict_labels = c.strict;
        std::vector<std::pair<std::uint64_t, std::string>> actual;
        for (const Finding& f : check_label_schema(parse_dockerfile_instructions(c.text), options)) {
            // Every finding carries rule DF074, severity Error and column 0, so only line and
            // message differ between cases.
            EXPECT_EQ(f.rule, "DF074");
            EXPECT_EQ(f.severity, Severity::Error);
            EXPECT_EQ(f.column, 0u);
            actual.emplace_back(f.line, f.message);
        }
        EXPECT_EQ(actual, c.expected) << c.name;
    }
}

TEST(CheckLabelSchema, EachCaseHasItsGribe) {
    // One finding of each kind, in name order: a's value 'z' fails hash, b is missing, and c lies
    // outside the strict schema. Each kind has its own fixed gribe text.
    LintOptions options;
    options.required_labels = {{"a", "hash"}, {"b", "text"}};
    options.strict_labels = true;
    const auto findings = check_label_schema(parse_dockerfile_instructions("FROM x\nLABEL a=z c=1\n"), options);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].gribe, "A required label exists, but its value is decorative rather than machine-usable.");
    EXPECT_EQ(findings[1].gribe, "The image arrived without the metadata needed to identify, trace, or govern it.");
    EXPECT_EQ(findings[2].gribe, "Strict labels means the schema is the guest list. This label is not on it.");
}

}  // namespace
}  // namespace kilnar
