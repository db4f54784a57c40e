#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

constexpr std::string_view kGribe =
    "The Dockerfile parser could not interpret this reliably; fix the syntax before trusting downstream lint results.";

// The level of a parser diagnostic is its own: unknown keywords are errors
// only under the default front end.
TEST(DF071, ParserDiagnosticsInTheParsersOrder) {
    const FindingCase cases[] = {
        {{"FROM alpine", "RUN echo hi"}, {}},
        {{}, {{Location{1, 1, 1, 1}, "Dockerfile contains no instructions"}}},
        {{"FROM a", "FROBNICATE x"}, {{Location{2, 1, 2, 11}, "unknown Dockerfile instruction FROBNICATE"}}},
        {{"# syntax=example/frontend:1", "FROM a", "FROBNICATE x"},
         {{Location{3, 1, 3, 11}, "unknown Dockerfile instruction FROBNICATE", Severity::Warning}}},
        {{"# escape=x", "RUN"},
         {{Location{1, 1, 1, 11}, "invalid escape token \"x\"; expected ` or \\"},
          {Location{2, 1, 2, 4}, "RUN requires arguments"}}},
    };
    expect_finding_cases({check_df071, "DF071", Severity::Error, kGribe}, cases);
}

TEST(DF071, IgnoresTheInstructionListItIsGiven) {
    const std::string source = "FROM a\nRUN x \\  \n  && y\n";
    const auto findings = check_df071({}, source);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].message, "line continuation has trailing whitespace after the escape character");
    EXPECT_EQ(location_of(findings[0]), (Location{2, 1, 2, 10}));
}

TEST(DF071, DiagnosticsConvertedInOrder) {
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
