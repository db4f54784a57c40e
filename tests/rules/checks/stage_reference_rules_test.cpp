#include "rules/checks/stage_reference_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

TEST(ResemblesStageAlias, AffixAndEditRules) {
    struct Case {
        std::string_view reference;
        std::string_view alias;
        bool resembles;
    };
    const Case cases[] = {
        // Affixes joined by '-': the alias must be the longer one.
        {"build", "build-env", true},
        {"build", "app-build", true},
        {"app", "app-build", true},
        {"build", "buildenv", false},
        {"build", "app_build", false},
        {"build-env", "build", false},
        {"ab", "ab-c", false},  // two bytes resemble nothing
        {"ab", "ab", false},
        // Swapped neighbours.
        {"buidler", "builder", true},
        {"ubilder", "builder", true},
        {"buildre", "builder", true},
        {"bulider", "builedr", false},  // two separate swaps
        {"bac", "abc", false},          // the edit rules need four bytes
        // One changed, deleted or inserted byte.
        {"builder", "builder", true},
        {"buildar", "builder", true},
        {"buildr", "builder", true},
        {"buildeer", "builder", true},
        {"buil", "build", true},
        {"buildx", "build", true},
        {"bu", "build", false},
        {"bxildar", "builder", false},
        {"bld", "build", false},  // lengths differ by two
        {"app", "apb", false},    // a three-byte reference
        {"apps", "app", false},   // a three-byte alias
        {"abcd", "abc-d", true},  // a '-' inserted is one edit
        {"abcd", "xbcdy", false},
        {"abcd", "abxcd", true},
        {"\xc3\xa4pp1", "\xc3\xa4pp2", true},  // bytes, not characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resembles_stage_alias(c.reference, c.alias), c.resembles) << c.reference << " ~ " << c.alias;
    }
}

const RuleUnderTest kDf049{check_df049, "DF049", Severity::Info,
                           "This may be an intentional external image or named context, but it also looks like a "
                           "stage-alias typo. Verify the reference before Docker tries to pull it."};

// The finding at a COPY whose --from flag starts at column 6 of `line`.
ExpectedFinding unresolved(std::uint64_t line, std::string_view flag_raw, std::string_view reference,
                           std::string_view alias) {
    return {{line, 6, line, 6 + flag_raw.size()},
            "COPY --from=" + std::string(reference) + " is unresolved and resembles declared stage '" +
                std::string(alias) + "'"};
}

ExpectedFinding unresolved(std::uint64_t line, std::string_view reference, std::string_view alias) {
    return unresolved(line, "--from=" + std::string(reference), reference, alias);
}

TEST(DF049, UnresolvedReferenceResemblingOneAlias) {
    const FindingCase cases[] = {
        {{"FROM golang AS builder", "FROM alpine", "COPY --from=buidler /out /out"},
         {unresolved(3, "buidler", "builder")}},
        // Case kept in the message; the alias shown lower-cased.
        {{"FROM golang AS Builder", "COPY --from=Buidler /a /b"}, {unresolved(2, "Buidler", "builder")}},
        {{"FROM golang AS Builder", "COPY --from=builder /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from=BUILDER /a /b"}, {}},
        // Stage indexes.
        {{"FROM golang AS Builder", "COPY --from=0 /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from=+1 /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from=18446744073709551615 /a /b"}, {}},
        // Images and variables.
        {{"FROM golang AS Builder", "COPY --from=buidler:1.25 /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from=${BUIDLER} /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from=buidler@sha256:abc /a /b"}, {}},
        // The value is unquoted by the parser, and the flag name may be in any case.
        {{"FROM golang AS Builder", "COPY \"--from=buidler\" /a /b"},
         {unresolved(2, "\"--from=buidler\"", "buidler", "builder")}},
        {{"FROM golang AS Builder", "COPY --FROM=buidler /a /b"},
         {unresolved(2, "--FROM=buidler", "buidler", "builder")}},
        // Only the first --from flag counts; a flag without a value yields nothing.
        {{"FROM golang AS Builder", "COPY --from=x --from=buidler /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from /a /b"}, {}},
        {{"FROM golang AS Builder", "COPY --from= /a /b"}, {}},
        // ADD and ONBUILD COPY are not looked at.
        {{"FROM golang AS Builder", "ADD --from=buidler /a /b", "ONBUILD COPY --from=buidler /a /b"}, {}},
    };
    expect_finding_cases(kDf049, cases);
}

TEST(DF049, OnlyASingleResemblingDeclarationIsReported) {
    const FindingCase cases[] = {
        {{"FROM a AS build", "FROM b AS built", "COPY --from=buil /x /y"}, {}},
        {{"FROM a AS build", "FROM b AS build", "COPY --from=buil /x /y"}, {}},
        {{"FROM a AS build", "FROM b AS Build", "COPY --from=buil /x /y"}, {}},
        {{"FROM a AS build", "FROM b AS other", "COPY --from=buil /x /y"}, {unresolved(3, "buil", "build")}},
        {{"FROM a AS app-build", "COPY --from=app /x /y"}, {unresolved(2, "app", "app-build")}},
        {{"FROM a AS apb", "COPY --from=app /x /y"}, {}},
        {{"FROM a AS abc", "COPY --from=ab /x /y"}, {}},
        // One alias matching by affix and by an edit still counts once.
        {{"FROM a AS abcd-", "COPY --from=abcd /x /y"}, {unresolved(2, "abcd", "abcd-")}},
        {{"FROM a AS abc-abc", "COPY --from=abc /x /y"}, {unresolved(2, "abc", "abc-abc")}},
        // Aliases declared below the COPY play no part.
        {{"COPY --from=builder /x /y", "FROM golang AS builder"}, {}},
        {{"FROM a AS builders", "COPY --from=builder /x /y", "FROM golang AS builder"},
         {unresolved(2, "builder", "builders")}},
        {{"FROM a AS builders", "FROM golang AS builder", "COPY --from=buildes /x /y"}, {}},
    };
    expect_finding_cases(kDf049, cases);
}

// The verdicts of the check, worked out the slow way: every reference
// compared with every alias declared above it.
std::vector<ExpectedFinding> pairwise_verdicts(const std::vector<std::string>& lines) {
    std::vector<std::string> aliases;
    std::vector<ExpectedFinding> expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("FROM base AS ")) {
            aliases.push_back(ascii_lower(line.substr(13)));
            continue;
        }
        const std::string reference = line.substr(12, line.find(' ', 12) - 12);
        const std::string lowered = ascii_lower(reference);
        if (std::find(aliases.begin(), aliases.end(), lowered) != aliases.end()) continue;
        std::vector<std::string> resembling;
        for (const std::string& alias : aliases) {
            if (resembles_stage_alias(lowered, alias)) resembling.push_back(alias);
        }
        if (resembling.size() == 1) expected.push_back(unresolved(i + 1, reference, resembling.front()));
    }
    return expected;
}

TEST(DF049, ManyStagesAndReferencesAgreeWithThePairwiseRule) {
    // Thousands of stages and references one edit or affix away from them,
    // declared in between; repeated and differently cased aliases too.
    std::mt19937 random(49);
    const std::string alphabet = "abcdeg-19";
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<std::string> declared;
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) {
        if (declared.empty() || pick(3) == 0) {
            std::string alias;
            if (!declared.empty() && pick(10) == 0) {
                alias = ascii_upper(declared[pick(declared.size())]);
            } else {
                const std::size_t length = 3 + pick(6);
                for (std::size_t k = 0; k < length; ++k) alias += alphabet[pick(alphabet.size())];
            }
            declared.push_back(alias);
            lines.push_back("FROM base AS " + alias);
            continue;
        }
        std::string reference = ascii_lower(declared[pick(declared.size())]);
        const std::size_t at = pick(reference.size());
        switch (pick(7)) {
            case 0: reference[at] = alphabet[pick(alphabet.size())]; break;
            case 1: reference.erase(at, 1); break;
            case 2: reference.insert(at, 1, alphabet[pick(alphabet.size())]); break;
            case 3:
                if (at + 1 < reference.size()) std::swap(reference[at], reference[at + 1]);
                break;
            case 4: reference = reference.substr(0, at); break;
            case 5: reference = reference.substr(at); break;
            default: break;
        }
        // Keep clear of stage indexes.
        if (reference.find_first_not_of("19") == std::string::npos) reference = "x" + reference;
        lines.push_back("COPY --from=" + reference + " /a /b");
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::vector<ExpectedFinding> expected = pairwise_verdicts(lines);
    EXPECT_GT(expected.size(), 100u);
    expect_findings(kDf049, text, expected);
}

TEST(DF049, AReferenceThatPrefixesEveryAliasIsAmbiguous) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "FROM base AS stage-" + std::to_string(i) + "\n";
    expect_findings(kDf049, text + "COPY --from=stage /a /b\nCOPY --from=stage-10x /a /b\n", {});
}

TEST(DF049, AliasesFarLongerThanEveryReferenceMatchOnlyByAffix) {
    // A megabyte alias is compared by its short affixes only, not indexed
    // byte by byte.
    const std::string long_part(1 << 20, 'x');
    struct Case {
        std::string alias;
        std::string reference;
        bool reported;
    };
    const Case cases[] = {
        {long_part + "-build", "build", true},
        {"App-" + long_part, "app", true},
        {"ab-cd-" + long_part + "-ef-gh", "ef-gh", true},
        {long_part + "-build", "buil", false},
        {"abcd-x", "abcd", true},
        {"x-abcd", "abcd", true},
        {"abcde", "abcd", true},  // one byte longer: an edit away
        {"abcdef", "abcd", false},
    };
    for (const Case& c : cases) {
        const std::string text = "FROM base AS " + c.alias + "\nCOPY --from=" + c.reference + " /a /b\n";
        std::vector<ExpectedFinding> expected;
        if (c.reported) expected.push_back(unresolved(2, c.reference, ascii_lower(c.alias)));
        expect_findings(kDf049, text, expected);
    }
}

TEST(DF050, CopyFromTheCurrentStage) {
    struct Case {
        std::initializer_list<std::string_view> lines;
        std::vector<std::string_view> stages;  // the --from value of each finding, as written
        std::uint64_t line = 2;
    };
    const Case cases[] = {
        {{"FROM golang AS Build", "COPY --from=build /a /b"}, {"build"}},
        {{"FROM golang AS build", "COPY --FROM=BUILD /a /b"}, {"BUILD"}},
        {{"FROM golang AS build", "FROM alpine", "COPY --from=build /a /b"}, {}},
        {{"COPY --from=build /a /b", "FROM golang AS build"}, {}},
        // The capture keeps its quotes.
        {{"FROM golang AS build", "COPY --from=\"build\" /a /b"}, {}},
        // Full Unicode lower-casing of both sides.
        {{"FROM golang AS \u00c4RGER", "COPY --from=\u00e4rger /a /b"}, {"\u00e4rger"}},
        // A FROM without an image word ends the named stage.
        {{"FROM golang AS build", "FROM --platform=x", "COPY --from=build /a /b"}, {}},
        // The first --from= anywhere in the arguments is taken.
        {{"FROM golang AS build", "COPY --chown=1 --from=build /a /b"}, {"build"}},
        {{"FROM golang AS build", "COPY --from=other --from=build /a /b"}, {}},
        {{"FROM golang AS build", "ADD --from=build /a /b"}, {}},
        {{"FROM golang AS build", "COPY --from=builder /a /b"}, {}},
    };
    for (const Case& c : cases) {
        const std::string text = dockerfile(c.lines);
        const std::vector<Finding> findings = run_check(check_df050, text);
        ASSERT_EQ(findings.size(), c.stages.size()) << text;
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const std::string stage(c.stages[i]);
            EXPECT_EQ(findings[i].rule, "DF050");
            EXPECT_EQ(findings[i].severity, Severity::Error);
            EXPECT_EQ(location_of(findings[i]), line_only(c.line));
            EXPECT_EQ(findings[i].message,
                      "COPY --from=" + stage + " references the current build stage \u2014 circular dependency");
            // The gribe names the value as written twice.
            EXPECT_EQ(findings[i].gribe, "COPY --from=" + stage + " inside the same stage named " + stage +
                                             ". That's a circular reference. Docker cannot copy from itself. This "
                                             "will fail at build time.");
        }
    }
}

}  // namespace
}  // namespace kilnar
