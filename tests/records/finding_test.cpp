/*
 * Checks the records a rule emits: severity labels and their order, the positions a Finding takes
 * from a Span, a line or the whole file, and how catalogue findings keep fixed texts by reference
 * while formatted messages are owned. Each test builds findings through the factory functions and
 * compares their fields directly.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <vector>

#include "records/finding.hpp"
#include "rules/catalogue.hpp"

namespace kilnar {
namespace {

TEST(Severity, LabelsAndOrder) {
    EXPECT_EQ(severity_label(Severity::Info), "INFO");
    EXPECT_EQ(severity_label(Severity::Warning), "WARN");
    EXPECT_EQ(severity_label(Severity::Error), "ERROR");
    // A surrounding format pads the label itself; the label stays four bytes.
    EXPECT_EQ(fmt::format("{:<5}|", severity_label(Severity::Warning)), "WARN |");
    // Severities compare with <, rising from Info through Warning to Error.
    EXPECT_LT(Severity::Info, Severity::Warning);
    EXPECT_LT(Severity::Warning, Severity::Error);
}

TEST(Finding, MakeCopiesTheSpanPositions) {
    // Span fields are start offset, line, column, end offset, end line and end column, as
    // span_test's expectations show; only the four positions are checked here, not the offsets 100
    // and 180.
    const Span span{100, 3, 1, 180, 5, 10};
    const Finding finding = Finding::make("DF001", Severity::Error, span, "message", "gribe");
    EXPECT_EQ(finding.rule, "DF001");
    EXPECT_EQ(finding.message, "message");
    EXPECT_EQ(finding.gribe, "gribe");
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.line, 3u);
    EXPECT_EQ(finding.column, 1u);
    EXPECT_EQ(finding.end_line, 5u);
    EXPECT_EQ(finding.end_column, 10u);
}

TEST(Finding, LineOnlyAndWholeFileFindings) {
    const Finding at_line = Finding::at_line("DF003", Severity::Info, 7, "m", "g");
    EXPECT_EQ(at_line.line, 7u);
    // A sum of 0u stands for column, end line and end column all being left at zero.
    EXPECT_EQ(at_line.column + at_line.end_line + at_line.end_column, 0u);
    const Finding whole = Finding::for_file("DF012", Severity::Info, "m", "g");
    EXPECT_EQ(whole.line + whole.column + whole.end_line + whole.end_column, 0u);
    EXPECT_EQ(whole.rule, "DF012");
}

// A file can hold a million findings: fixed texts are referenced, not copied,
// and a fix costs one pointer when there is none.
TEST(Finding, CatalogueFindingsReferenceTheirFixedTexts) {
    // Keeps each record compact for files with many findings; growing Finding past 72 bytes fails
    // the build, not just the test.
    static_assert(sizeof(Finding) <= 72);
    constexpr const Rule& kRow = catalogue_row("DF003");
    constexpr std::string_view kGribe = "a gribe";
    const Finding fixed = kRow.finding_at_line(4, "fixed message", kGribe);
    EXPECT_FALSE(fixed.rule.is_owned());
    EXPECT_FALSE(fixed.message.is_owned());
    // Equal data pointers show that the gribe still points into kGribe's storage rather than into
    // a copy.
    EXPECT_EQ(fixed.gribe.view().data(), kGribe.data());

    // A message built by fmt::format has no fixed storage, so the finding has to own it.
    const Finding formatted =
        kRow.finding(Severity::Error, Span{0, 1, 1, 3, 1, 4}, fmt::format("{} layers", 9), kGribe);
    EXPECT_TRUE(formatted.message.is_owned());
    EXPECT_EQ(formatted.message, "9 layers");
    EXPECT_EQ(formatted.severity, Severity::Error);
    EXPECT_FALSE(formatted.gribe.is_owned());

    // Copies of a finding own their formatted message.
    std::vector<Finding> copies(3, formatted);
    EXPECT_NE(copies[0].message.view().data(), copies[1].message.view().data());
    EXPECT_EQ(copies[2], formatted);
}

}  // namespace
}  // namespace kilnar
