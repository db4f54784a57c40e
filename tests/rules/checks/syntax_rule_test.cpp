#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using ::testing::IsEmpty;
using namespace testing_util;

constexpr std::string_view kGribe =
    "The Dockerfile parser could not interpret this reliably; fix the syntax before trusting downstream lint results.";

TEST(DF071, CleanFileGivesNothing) {
    EXPECT_THAT(run_check(check_df071, dockerfile({"FROM alpine", "RUN echo hi"})), IsEmpty());
}

TEST(DF071, EmptyFileIsAnError) {
    const auto findings = check_df071({}, "");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].rule, "DF071");
    EXPECT_EQ(findings[0].message, "Dockerfile contains no instructions");
    EXPECT_EQ(findings[0].gribe, kGribe);
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_EQ(location_of(findings[0]), (Location{1, 1, 1, 1}));
}

TEST(DF071, IgnoresTheInstructionListItIsGiven) {
    const std::string source = "FROM a\nRUN x \\  \n  && y\n";
    const auto findings = check_df071({}, source);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].message, "line continuation has trailing whitespace after the escape character");
    EXPECT_EQ(location_of(findings[0]), (Location{2, 1, 2, 10}));
}

TEST(DF071, UnknownKeywordLevelDependsOnTheFrontEnd) {
    const auto plain = run_check(check_df071, "FROM a\nFROBNICATE x\n");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].severity, Severity::Error);
    EXPECT_EQ(plain[0].message, "unknown Dockerfile instruction FROBNICATE");
    EXPECT_EQ(location_of(plain[0]), (Location{2, 1, 2, 11}));

    const auto other = run_check(check_df071, "# syntax=example/frontend:1\nFROM a\nFROBNICATE x\n");
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].severity, Severity::Warning);
}

TEST(DF071, KeepsTheParsersOrder) {
    const auto findings = run_check(check_df071, "# escape=x\nRUN\n");
    EXPECT_THAT(messages_of(findings),
                ::testing::ElementsAre("invalid escape token \"x\"; expected ` or \\", "RUN requires arguments"));
    const std::vector<ParseDiagnostic> diagnostics = {
        {"first", "P009", Span{0, 1, 1, 1, 1, 2}, false},
        {"second", "P004", Span{2, 2, 3, 4, 3, 1}, true},
    };
    const auto converted = parse_diagnostic_findings(diagnostics);
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].severity, Severity::Warning);
    EXPECT_EQ(location_of(converted[1]), (Location{2, 3, 3, 1}));
    EXPECT_EQ(converted[1].severity, Severity::Error);
}

}  // namespace
}  // namespace kilnar
