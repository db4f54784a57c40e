/*
 * Tests apply_inline_suppressions and its helpers. `# kilnar` and `# hadolint` comment directives
 * remove findings from the next instruction, the rest of a stage or the whole file. Malformed,
 * disallowed or unused directives produce DF072 policy findings. A fixed today keeps expiry checks
 * independent of the clock. Small helpers build findings and reduce results to RULE@LINE strings
 * or DF072 messages. Later tests cover next_instruction_span, parse_suppression_attributes,
 * parse_expiry_date and the day-count conversions behind expiry limits.
 */
#include "policy/inline_suppressions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;

// Fixed current date for every suppress call, so expiry and day-limit outcomes stay the same on
// every run.
const CalendarDate today{2026, 6, 15};

// Message and gribe do not matter here: whether a finding is suppressed depends on its rule and
// line.
Finding at(std::string_view rule, std::uint64_t line) {
    return Finding::at_line(CompactText::copy(rule), Severity::Warning, line, "m", "g");
}

// Takes findings by value and returns the survivors, so expectations compare the kept list
// directly.
std::vector<Finding> suppress(std::string_view text, std::vector<Finding> findings, const LintOptions& options = {}) {
    apply_inline_suppressions(text, findings, options, today);
    return findings;
}

// "RULE@LINE" for each finding, for compact expectations.
std::vector<std::string> summary(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(f.rule.str() + "@" + std::to_string(f.line));
    return out;
}

// DF072 is the rule for suppression-policy findings. Filtering to its messages checks rejection
// text apart from the findings passed in.
std::vector<std::string> df072_messages(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) {
        if (f.rule == "DF072") out.push_back(f.message.str());
    }
    return out;
}

TEST(InlineSuppressions, NextInstructionDirectiveCoversEveryPhysicalLineOfItsTarget) {
    const std::string text = dockerfile({"FROM alpine", "# kilnar ignore=DF001", "RUN a \\", "  b", "RUN c"});
    const auto kept = suppress(text, {at("DF001", 3), at("DF001", 4), at("DF002", 3), at("DF001", 5), at("DF001", 1)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF002@3", "DF001@5", "DF001@1"}));
}

TEST(InlineSuppressions, BlankLinesCommentsAndDirectivesMayStandBeforeTheTarget) {
    const std::string text = dockerfile(
        {"FROM alpine", "# kilnar ignore=df001", "", "", "# ordinary comment", "#kilnar ignore=DF002", "RUN c"});
    const auto kept = suppress(text, {at("DF001", 7), at("df002", 7), at("DF003", 7)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF003@7"}));
}

TEST(InlineSuppressions, DirectiveBeforeTheFirstInstructionTargetsIt) {
    // A directive above the first FROM targets that FROM only, not the whole file.
    const std::string text = dockerfile({"# kilnar ignore=DF001", "FROM alpine", "RUN x"});
    EXPECT_EQ(summary(suppress(text, {at("DF001", 2), at("DF001", 3)})), (std::vector<std::string>{"DF001@3"}));
}

TEST(InlineSuppressions, GlobalDirectiveCoversTheWholeFileIncludingFindingsWithoutLine) {
    const std::string text = dockerfile({"# kilnar global ignore=DF001,DF033", "FROM alpine", "RUN x"});
    const auto kept = suppress(text, {at("DF001", 2), at("DF001", 3), at("DF033", 0), at("DF002", 3)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF002@3"}));
}

TEST(InlineSuppressions, LineZeroFindingsEscapeNextInstructionDirectives) {
    const std::string text = dockerfile({"# kilnar ignore=DF033", "FROM alpine"});
    EXPECT_EQ(summary(suppress(text, {at("DF033", 0)})), (std::vector<std::string>{"DF033@0"}));
}

TEST(InlineSuppressions, DirectiveInsideAnInstructionIsNoDirective) {
    // Comment lines inside a continuation or a heredoc body belong to the instruction, so neither
    // is read as a directive and both findings stay.
    const std::string text = dockerfile(
        {"FROM alpine", "RUN a \\", "# kilnar ignore=DF001", "  b", "RUN <<EOF", "# kilnar ignore=DF001", "EOF"});
    const auto kept = suppress(text, {at("DF001", 2), at("DF001", 5)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF001@2", "DF001@5"}));
}

TEST(InlineSuppressions, OnlyLowerCaseKeywordsAndARuleListDirectlyAfterTheEqualsSignMakeADirective) {
    // Each line breaks one rule: a capitalised marker, a space after `=`, an upper-case keyword.
    // None suppresses and none is reported, so malformed markers are treated as ordinary comments.
    const std::string text =
        dockerfile({"# Kilnar ignore=DF001", "# kilnar ignore= DF001", "# kilnar IGNORE=DF001", "FROM alpine"});
    EXPECT_EQ(summary(suppress(text, {at("DF001", 4)})), (std::vector<std::string>{"DF001@4"}));
}

TEST(InlineSuppressions, RejectedDirectiveSuppressesNothing) {
    const std::string text = dockerfile({"# kilnar ignore=DF001 owner=me", "FROM alpine"});
    const auto kept = suppress(text, {at("DF001", 2)});
    // A directive that fails validation suppresses nothing. Its DF072 finding is appended after
    // the existing findings, as an Error at the directive's line with no column.
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF001@2", "DF072@1"}));
    const Finding& policy = kept.back();
    EXPECT_EQ(policy.severity, Severity::Error);
    EXPECT_EQ(
        policy.gribe,
        "A suppression is a policy exception, not an invisibility spell. Make it explicit, valid, and temporary.");
    EXPECT_EQ(testing_util::location_of(policy), testing_util::line_only(1));
}

// ShellCheck findings are waived like catalogue findings, their codes in any case.
TEST(InlineSuppressions, ShellcheckCodesSuppressTheirFindings) {
    const std::string text = dockerfile({"# kilnar global ignore=sc2046", "FROM alpine",
                                         "# kilnar ignore=SC2086 reason=\"quoted on purpose\"", "RUN x", "RUN y"});
    const auto kept = suppress(text, {at("SC2086", 4), at("SC2086", 5), at("SC2046", 5), at("SC2154", 4)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"SC2086@5", "SC2154@4"}));
}

// Hadolint's pragmas waive the kilnar counterparts of their codes where a
// kilnar directive would: the next instruction, or the whole file.
TEST(InlineSuppressions, HadolintPragmasSuppressTheCounterpartsOfTheirCodes) {
    const std::string text = dockerfile({"# hadolint global ignore=DL3007", "FROM alpine:latest",
                                         "# hadolint ignore=DL3008, sc2086,DL3025 pinned upstream", "RUN a \\", "  b",
                                         "RUN c", "#hadolint ignore=DL3059", "RUN d"});
    const auto kept = suppress(text, {at("DF001", 2), at("DF005", 4), at("SC2086", 5), at("DF018", 4), at("DF025", 5),
                                      at("DF005", 6), at("SC2086", 6), at("DF001", 8)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF005@6", "SC2086@6"}));
}

// `stage ignore=` covers from the next instruction to the end of its stage.
TEST(InlineSuppressions, HadolintStagePragmaCoversTheRestOfItsStage) {
    const std::string text =
        dockerfile({"FROM alpine", "RUN a", "# hadolint stage ignore=DL3008", "RUN b", "# kilnar ignore=DF010", "RUN c",
                    "FROM alpine", "RUN d", "# hadolint stage ignore=DL3008", "FROM alpine AS last", "RUN e"});
    const auto kept = suppress(text, {at("DF005", 2), at("DF005", 4), at("DF005", 6), at("DF010", 6), at("DF005", 8),
                                      at("DF005", 10), at("DF005", 11)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF005@2", "DF005@8"}));
}

// DF003 reports a streak of RUNs at its first; Hadolint's DL3059 at every
// later one, where its waivers stand. Other codes of the pragma stay on
// their own RUN, and a streak ends at any other instruction.
TEST(InlineSuppressions, Dl3059WaiverOnALaterRunReachesTheFirstRunOfItsStreak) {
    const std::string text = dockerfile({"FROM alpine", "RUN a", "RUN b", "# hadolint ignore=DL3059,DL3008", "RUN c",
                                         "USER x", "RUN d", "RUN e", "# hadolint ignore=DL3059", "RUN f"});
    const auto kept = suppress(text, {at("DF003", 2), at("DF005", 2), at("DF005", 5), at("DF003", 7)});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF005@2"}));
    const std::string alone = dockerfile({"FROM alpine", "RUN a", "USER x", "# hadolint ignore=DL3059", "RUN b"});
    EXPECT_EQ(summary(suppress(alone, {at("DF003", 2), at("DF003", 5)})), (std::vector<std::string>{"DF003@2"}));
}

TEST(InlineSuppressions, HadolintPragmasCanBeTurnedOff) {
    const std::string text = dockerfile({"FROM alpine", "# hadolint ignore=DL3008", "RUN x"});
    LintOptions options;
    // Turning hadolint_pragmas off makes hadolint comments inert, so DF005 survives.
    options.hadolint_pragmas = false;
    EXPECT_EQ(summary(suppress(text, {at("DF005", 3)}, options)), (std::vector<std::string>{"DF005@3"}));
}

TEST(InlineSuppressions, UnknownHadolintPragmaCodesAreCollectedNotReported) {
    const std::string text = dockerfile({"FROM alpine", "# hadolint ignore=DL3008,DL9999,xyz", "RUN x",
                                         "# hadolint ignore=DL9999", "RUN y", "# hadolint ignore=DL3010", "RUN z"});
    std::vector<Finding> findings{at("DF005", 3)};
    std::set<std::string> unknown;
    apply_inline_suppressions(text, parse_dockerfile_instructions(text), findings, LintOptions{}, today, &unknown);
    EXPECT_TRUE(findings.empty());
    EXPECT_EQ(unknown, (std::set<std::string>{"DL9999", "XYZ"}));
}

// ShellCheck reads disable directives from the scripts it is given, and a
// shell pragma naming a shell it does not read stops it for the stage:
// under a policy that wants a reason, both are reasonless suppressions.
TEST(InlineSuppressions, ShellcheckSwitchesNeedAReasonWhereThePolicyWantsOne) {
    const std::string text = dockerfile({"FROM alpine",                              // 1
                                         "RUN <<EOF",                                // 2
                                         "# shellcheck disable=all",                 // 3
                                         "echo $x",                                  // 4
                                         "EOF",                                      // 5
                                         "RUN echo $y # shellcheck disable=SC2086",  // 6
                                         "RUN a \\",                                 // 7
                                         "# shellcheck disable=SC2086",              // 8: dropped from the script
                                         "  && b",                                   // 9
                                         "# hadolint shell=powershell",              // 10
                                         "RUN Write-Host hi",                        // 11
                                         "# hadolint shell=/bin/bash",               // 12
                                         "RUN echo $z",                              // 13
                                         "# shellcheck disable=SC2086",              // 14: a Dockerfile comment
                                         "RUN echo $w"});
    const std::vector<Finding> findings = {at("SC2086", 13)};
    LintOptions governed;
    governed.shellcheck_mode = ShellcheckMode::Auto;
    governed.require_suppression_reason = true;
    EXPECT_EQ(summary(suppress(text, findings, governed)),
              (std::vector<std::string>{"SC2086@13", "DF072@3", "DF072@6", "DF072@10"}));
    EXPECT_EQ(df072_messages(suppress(text, findings, governed)),
              std::vector<std::string>(3, "Suppression reason is required by policy"));

    LintOptions pattern;
    pattern.shellcheck_mode = ShellcheckMode::Required;
    // Required mode with a reason pattern reports the same three switches, now as pattern
    // mismatches, because a missing reason fails this pattern.
    pattern.suppression_reason_pattern = "^JIRA-[0-9]+";
    EXPECT_EQ(df072_messages(suppress(text, findings, pattern)),
              std::vector<std::string>(3, "Suppression reason does not match suppression-reason-pattern"));

    // No such policy, or no ShellCheck run: they keep working unremarked.
    LintOptions ungoverned;
    // Neither setting alone reports anything: Auto without a reason policy, or a reason policy
    // with shellcheck_mode at its default.
    ungoverned.shellcheck_mode = ShellcheckMode::Auto;
    LintOptions off;
    off.require_suppression_reason = true;
    for (const LintOptions& options : {ungoverned, off}) {
        EXPECT_EQ(summary(suppress(text, findings, options)), (std::vector<std::string>{"SC2086@13"}));
    }
}

TEST(InlineSuppressions, Df072FindingsAreNeverSuppressed) {
    // DF072 survives any directive, even a global one naming other rules ahead of it.
    const std::string text = dockerfile({"# kilnar global ignore=DF001", "FROM alpine"});
    const auto kept = suppress(text, {Finding::at_line("DF072", Severity::Error, 2, "x", "")});
    EXPECT_EQ(summary(kept), (std::vector<std::string>{"DF072@2"}));
}

struct DirectiveCase {
    // Only used for the test's display name.
    std::string name;
    std::vector<std::string> lines;  // the file
    // Adjusts default LintOptions for one case; empty for cases without a policy.
    std::function<void(LintOptions&)> configure;
    std::vector<std::string> messages;  // DF072 messages, in order
};

// gtest calls PrintTo to show a parameter, so failures name the case instead of dumping its bytes.
void PrintTo(const DirectiveCase& c, std::ostream* out) { *out << c.name; }

class DirectiveMessages : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(DirectiveMessages, ProduceTheirPolicyFindings) {
    const DirectiveCase& c = GetParam();
    std::string text;
    // Appends a newline to every line, so lines ending in \r become CRLF lines.
    for (const std::string& line : c.lines) text += line + "\n";
    LintOptions options;
    if (c.configure) c.configure(options);
    // No findings go in, so only DF072 messages raised by the directives themselves are compared.
    EXPECT_EQ(df072_messages(suppress(text, {}, options)), c.messages);
}

const auto no_policy = [](LintOptions&) {};
// Places the directive between FROM and RUN so it has an instruction to target.
std::vector<std::string> above_run(std::string directive) { return {"FROM alpine", std::move(directive), "RUN x"}; }

// Traced outcomes: an unknown-ID message quotes the list exactly as written and names the
// counterpart of any Hadolint code. A reason pattern is searched anywhere, and a missing reason is
// tested as empty. Expiry on the fixed today passes, and the day before fails. A 30-day limit
// accepts the date thirty days ahead and rejects the next day. A limit of 0 allows only today. A
// limit also makes expiry compulsory. A regular-expression search that hits its limits counts as a
// mismatch.
INSTANTIATE_TEST_SUITE_P(
    InlineSuppressions, DirectiveMessages,
    ::testing::Values(
        DirectiveCase{
            "valid", above_run("# kilnar ignore=DF001 reason='pinned upstream' expires=2026-12-31"), no_policy, {}},
        DirectiveCase{"disabled_valid_and_invalid",
                      {"# kilnar ignore=DF001", "# kilnar ignore=DF999", "FROM alpine"},
                      [](LintOptions& o) { o.inline_suppressions = false; },
                      {"Inline suppressions are disabled by policy", "Inline suppressions are disabled by policy"}},
        DirectiveCase{"global_after_first_instruction",
                      {"FROM alpine", "# kilnar global ignore=DF014", "RUN x"},
                      no_policy,
                      {"Global suppressions must appear before the first Dockerfile instruction"}},
        DirectiveCase{"global_without_instructions", {"# kilnar global ignore=DF014"}, no_policy, {}},
        DirectiveCase{"unknown_id",
                      above_run("# kilnar ignore=DF001,df999"),
                      no_policy,
                      {"Suppression contains an unknown rule ID: DF001,df999"}},
        DirectiveCase{
            "only_commas", above_run("# kilnar ignore=,"), no_policy, {"Suppression contains an unknown rule ID: ,"}},
        DirectiveCase{"shellcheck_code", above_run("# kilnar ignore=SC2086,df001 reason='x'"), no_policy, {}},
        DirectiveCase{"shellcheck_code_malformed",
                      above_run("# kilnar ignore=SC20866"),
                      no_policy,
                      {"Suppression contains an unknown rule ID: SC20866"}},
        // A Hadolint code where kilnar's own is expected gets its counterpart named.
        DirectiveCase{"hadolint_code_in_kilnar_directive",
                      above_run("# kilnar ignore=DL3008,dl3025"),
                      no_policy,
                      {"Suppression contains an unknown rule ID: DL3008,dl3025; DL3008 is DF005 in kilnar; DL3025 is "
                       "DF018 and DF025 in kilnar"}},
        // Hadolint pragmas carry no reason or expiry date: a policy that asks
        // for one says so, and names the two ways out.
        DirectiveCase{"hadolint_pragma_without_reason",
                      above_run("# hadolint ignore=DL3008"),
                      [](LintOptions& o) { o.require_suppression_reason = true; },
                      {"Suppression reason is required by policy (a Hadolint pragma cannot give a reason or an expiry "
                       "date): replace it with `# kilnar ignore=DF005 reason=\"...\"`, or set `hadolint-pragmas = "
                       "false` in kilnar.toml to leave Hadolint pragmas to Hadolint"}},
        DirectiveCase{"hadolint_global_pragma_without_expiry",
                      {"# hadolint global ignore=DL3025", "FROM alpine", "RUN x"},
                      [](LintOptions& o) { o.require_suppression_expiration = true; },
                      {"Suppression expiration is required by policy (a Hadolint pragma cannot give a reason or an "
                       "expiry date): replace it with `# kilnar global ignore=DF018,DF025 reason=\"...\"`, or set "
                       "`hadolint-pragmas = false` in kilnar.toml to leave Hadolint pragmas to Hadolint"}},
        DirectiveCase{"hadolint_pragma_when_suppressions_are_off",
                      above_run("# hadolint ignore=DL3008"),
                      [](LintOptions& o) { o.inline_suppressions = false; },
                      {"Inline suppressions are disabled by policy"}},
        DirectiveCase{"hadolint_pragmas_off",
                      above_run("# hadolint ignore=DL3008"),
                      [](LintOptions& o) {
                          o.require_suppression_reason = true;
                          o.hadolint_pragmas = false;
                      },
                      {}},
        DirectiveCase{"hadolint_global_after_first_instruction",
                      {"FROM alpine", "# hadolint global ignore=DL3008", "RUN x"},
                      no_policy,
                      {"Global suppressions must appear before the first Dockerfile instruction"}},
        // Codes without a counterpart suppress nothing and break no policy.
        DirectiveCase{"hadolint_pragma_without_counterparts",
                      above_run("# hadolint ignore=DL3010,DL9999"),
                      [](LintOptions& o) { o.require_suppression_reason = true; },
                      {}},
        DirectiveCase{"unused_numbers",
                      above_run("# kilnar ignore=DF080"),
                      no_policy,
                      {"Suppression contains an unknown rule ID: DF080"}},
        DirectiveCase{"df072_itself",
                      above_run("# kilnar ignore=DF001,df072"),
                      no_policy,
                      {"DF072 suppression-policy findings cannot be suppressed"}},
        DirectiveCase{"unterminated",
                      above_run("# kilnar ignore=DF001 reason='open"),
                      no_policy,
                      {"Unterminated quoted value for reason"}},
        DirectiveCase{"duplicate_any_case",
                      above_run("# kilnar ignore=DF001 Reason=a reason=b"),
                      no_policy,
                      {"Duplicate suppression attribute 'reason'"}},
        DirectiveCase{"parse_stops_at_first_problem",
                      above_run("# kilnar ignore=DF001 reason=a owner=me reason=b"),
                      no_policy,
                      {"Duplicate suppression attribute 'reason'"}},
        DirectiveCase{"unknown_attribute",
                      above_run("# kilnar ignore=DF001 owner=me"),
                      no_policy,
                      {"Suppression supports only reason and expires attributes"}},
        DirectiveCase{"no_key",
                      above_run("# kilnar ignore=DF001 =x"),
                      no_policy,
                      {"Malformed suppression attribute; expected key=value"}},
        DirectiveCase{"no_equals",
                      above_run("# kilnar ignore=DF001 reason"),
                      no_policy,
                      {"Malformed suppression attribute; expected key=value"}},
        DirectiveCase{"reason_required_blank",
                      above_run("# kilnar ignore=DF001 reason='   '"),
                      [](LintOptions& o) { o.require_suppression_reason = true; },
                      {"Suppression reason is required by policy"}},
        DirectiveCase{"reason_required_given",
                      above_run("# kilnar ignore=DF001 reason=\"vendor image\""),
                      [](LintOptions& o) { o.require_suppression_reason = true; },
                      {}},
        DirectiveCase{"pattern_searches_anywhere",
                      above_run("# kilnar ignore=DF001 reason='see JIRA-12 now'"),
                      [](LintOptions& o) { o.suppression_reason_pattern = "[A-Z]+-[0-9]+"; },
                      {}},
        DirectiveCase{"pattern_mismatch",
                      above_run("# kilnar ignore=DF001 reason='later'"),
                      [](LintOptions& o) { o.suppression_reason_pattern = "^[A-Z]+-[0-9]+"; },
                      {"Suppression reason does not match suppression-reason-pattern"}},
        DirectiveCase{"pattern_checks_missing_reason_as_empty",
                      above_run("# kilnar ignore=DF001"),
                      [](LintOptions& o) { o.suppression_reason_pattern = ".+"; },
                      {"Suppression reason does not match suppression-reason-pattern"}},
        DirectiveCase{"pattern_matching_empty_accepts_missing_reason",
                      above_run("# kilnar ignore=DF001"),
                      [](LintOptions& o) { o.suppression_reason_pattern = "x*"; },
                      {}},
        // The search hits the regular-expression limits: no match.
        DirectiveCase{"pattern_limit_hit_is_a_mismatch",
                      above_run("# kilnar ignore=DF001 reason='ABC-1: " + std::string(30, 'a') + "!'"),
                      [](LintOptions& o) { o.suppression_reason_pattern = R"(^[A-Z]+-[0-9]+: (\w+ ?)+$)"; },
                      {"Suppression reason does not match suppression-reason-pattern"}},
        DirectiveCase{"expires_today", above_run("# kilnar ignore=DF001 expires=2026-06-15"), no_policy, {}},
        DirectiveCase{"expires_unpadded_and_plus", above_run("# kilnar ignore=DF001 expires=+2026-7-1"), no_policy, {}},
        DirectiveCase{"expired_yesterday",
                      above_run("# kilnar ignore=DF001 expires=2026-6-14"),
                      no_policy,
                      {"Suppression expired on 2026-6-14"}},
        DirectiveCase{"no_such_day",
                      above_run("# kilnar ignore=DF001 expires=2026-02-30"),
                      no_policy,
                      {"Invalid suppression expiration '2026-02-30'"}},
        DirectiveCase{"leap_day", above_run("# kilnar ignore=DF001 expires=2028-02-29"), no_policy, {}},
        DirectiveCase{"century_not_leap",
                      above_run("# kilnar ignore=DF001 expires=2100-02-29"),
                      no_policy,
                      {"Invalid suppression expiration '2100-02-29'"}},
        DirectiveCase{"slashes",
                      above_run("# kilnar ignore=DF001 expires=2026/12/31"),
                      no_policy,
                      {"Invalid suppression expiration '2026/12/31'; expected YYYY-MM-DD"}},
        DirectiveCase{"time_part",
                      above_run("# kilnar ignore=DF001 expires=2026-12-31T00:00"),
                      no_policy,
                      {"Invalid suppression expiration '2026-12-31T00:00'; expected YYYY-MM-DD"}},
        DirectiveCase{"leading_minus",
                      above_run("# kilnar ignore=DF001 expires=-2026-12-31"),
                      no_policy,
                      {"Invalid suppression expiration '-2026-12-31'; expected YYYY-MM-DD"}},
        DirectiveCase{"overflowing_piece",
                      above_run("# kilnar ignore=DF001 expires=2026-99999999999-01"),
                      no_policy,
                      {"Invalid suppression expiration '2026-99999999999-01'; expected YYYY-MM-DD"}},
        DirectiveCase{"five_digit_year",
                      above_run("# kilnar ignore=DF001 expires=20260-01-01"),
                      no_policy,
                      {"Invalid suppression expiration '20260-01-01'"}},
        DirectiveCase{"expiry_required",
                      above_run("# kilnar ignore=DF001"),
                      [](LintOptions& o) { o.require_suppression_expiration = true; },
                      {"Suppression expiration is required by policy"}},
        DirectiveCase{"limit_inclusive",
                      above_run("# kilnar ignore=DF001 expires=2026-07-15"),
                      [](LintOptions& o) { o.max_suppression_days = 30; },
                      {}},
        DirectiveCase{"limit_exceeded",
                      above_run("# kilnar ignore=DF001 expires=2026-07-16"),
                      [](LintOptions& o) { o.max_suppression_days = 30; },
                      {"Suppression expiration exceeds the 30-day policy limit"}},
        DirectiveCase{"limit_makes_expiry_compulsory",
                      above_run("# kilnar ignore=DF001"),
                      [](LintOptions& o) { o.max_suppression_days = 30; },
                      {"Suppression expiration is required by policy"}},
        DirectiveCase{"limit_zero_allows_today_only",
                      {"FROM alpine", "# kilnar ignore=DF001 expires=2026-06-15",
                       "# kilnar ignore=DF001 expires=2026-06-16", "RUN x"},
                      [](LintOptions& o) { o.max_suppression_days = 0; },
                      {"Suppression expiration exceeds the 0-day policy limit"}},
        DirectiveCase{"largest_limit",
                      above_run("# kilnar ignore=DF001 expires=9999-12-31"),
                      [](LintOptions& o) { o.max_suppression_days = 365000; },
                      {"Suppression expiration exceeds the 365000-day policy limit"}},
        DirectiveCase{"nothing_follows",
                      {"FROM alpine", "# kilnar ignore=DF001", "", "# just a comment", "   "},
                      no_policy,
                      {"Suppression has no following Dockerfile instruction"}},
        DirectiveCase{"crlf_lines", {"FROM alpine\r", "# kilnar ignore=DF001 reason=x\r", "RUN x\r"}, no_policy, {}}),
    [](const ::testing::TestParamInfo<DirectiveCase>& info) { return info.param.name; });

// Checks run in a fixed order and only the first failure's message appears, as the two directives
// below show.
TEST(InlineSuppressions, ChecksRunInOrderAndTheFirstFailureWins) {
    LintOptions options;
    options.require_suppression_reason = true;
    // Unknown rule (check 3) before the attribute problems; attribute parse
    // (check 5) before the reason policy (check 7).
    EXPECT_EQ(df072_messages(suppress(dockerfile({"FROM a", "# kilnar ignore=DF999 owner=me", "RUN x"}), {}, options)),
              (std::vector<std::string>{"Suppression contains an unknown rule ID: DF999"}));
    EXPECT_EQ(df072_messages(suppress(dockerfile({"FROM a", "# kilnar ignore=DF001 reason='x", "RUN x"}), {}, options)),
              (std::vector<std::string>{"Unterminated quoted value for reason"}));
}

TEST(InlineSuppressions, UnusedSuppressionsAreReportedAfterPolicyFindings) {
    LintOptions options;
    options.report_unused_suppressions = true;
    const std::string text = dockerfile({"# kilnar ignore=DF001,df014", "# kilnar ignore=DF001",
                                         "# kilnar ignore=DF999", "FROM alpine", "# kilnar ignore=DF002", "RUN x"});
    const auto kept = suppress(text, {at("DF001", 4)}, options);
    ASSERT_EQ(summary(kept), (std::vector<std::string>{"DF072@3", "DF072@5"}));
    EXPECT_EQ(kept[1].message, "Unused suppression for DF002");
    // An unused report is a Warning, unlike rejections, which are Errors.
    EXPECT_EQ(kept[1].severity, Severity::Warning);
    EXPECT_EQ(kept[1].gribe,
              "This exception no longer hides a finding. Remove it before it becomes permanent policy archaeology.");
}

TEST(InlineSuppressions, UnusedMessageJoinsTheUpperCasedRules) {
    LintOptions options;
    options.report_unused_suppressions = true;
    // Rules are upper-cased and joined in the order written, with duplicates kept.
    const auto kept = suppress(dockerfile({"# kilnar global ignore=df001,DF014,df001", "FROM alpine"}), {}, options);
    EXPECT_EQ(df072_messages(kept), (std::vector<std::string>{"Unused suppression for DF001,DF014,DF001"}));
}

TEST(InlineSuppressions, UnusedSuppressionsNeedTheSetting) {
    // Without report_unused_suppressions, an unused directive yields nothing.
    const auto kept = suppress(dockerfile({"# kilnar ignore=DF001", "FROM alpine"}), {});
    EXPECT_TRUE(kept.empty());
}

TEST(InlineSuppressions, Df072OutsideTheSelectionDropsItsFindingsButStillRejects) {
    LintOptions options;
    options.skip = {"df072"};
    options.report_unused_suppressions = true;
    const std::string text = dockerfile({"# kilnar ignore=DF001 owner=me", "# kilnar ignore=DF002", "FROM alpine"});
    EXPECT_EQ(summary(suppress(text, {at("DF001", 3)}, options)), (std::vector<std::string>{"DF001@3"}));
}

TEST(InlineSuppressions, TextWithoutTheMarkerIsLeftAlone) {
    const std::vector<Finding> findings{at("DF001", 1)};
    // The marker is case-sensitive, and outside a comment the word has no effect.
    EXPECT_EQ(suppress("FROM alpine\n# KILNAR ignore=DF001\n", findings), findings);
    EXPECT_EQ(suppress("FROM alpine kilnar\n", findings), findings);
}

TEST(NextInstructionSpan, FallsBackToTheNextLineThatIsNoComment) {
    const std::string text = "# kilnar ignore=DF001\n\n  # note\n  stray text  \nmore\n";
    EXPECT_EQ(next_instruction_span(text, 1, {}), (std::pair<std::uint64_t, std::uint64_t>{4, 4}));
    EXPECT_EQ(next_instruction_span(text, 5, {}), std::nullopt);
    const std::string file = dockerfile({"FROM a", "# c", "RUN <<EOF", "body", "EOF", "CMD x"});
    const auto instructions = parse_dockerfile_instructions(file);
    // With instructions, the span runs from the heredoc RUN's first line to its EOF terminator.
    EXPECT_EQ(next_instruction_span(file, 2, instructions), (std::pair<std::uint64_t, std::uint64_t>{3, 5}));
}

struct AttributeCase {
    std::string text;
    SuppressionAttributes attributes;
    std::string error;
};

TEST(SuppressionAttributes, ParseLeftToRight) {
    // Keys match in any case and come back lower-cased. Values may be single- or double-quoted,
    // with spaces kept, and a quoted value needs no space before the next key. A key with
    // characters such as `-` is malformed, and the first error ends parsing.
    const std::vector<AttributeCase> cases{
        {"", {}, ""},
        {"  \t ", {}, ""},
        {"reason=", {{"reason", ""}}, ""},
        {"reason='two words'", {{"reason", "two words"}}, ""},
        {"REASON=\"it's fine\"expires=2026-01-01", {{"reason", "it's fine"}, {"expires", "2026-01-01"}}, ""},
        {"reason=' padded '", {{"reason", " padded "}}, ""},
        {"x-y_z=1", {}, "Malformed suppression attribute; expected key=value"},
        {"reason='open", {}, "Unterminated quoted value for reason"},
        {"Expires=\"2026", {}, "Unterminated quoted value for expires"},
        {"reason=a REASON=b", {}, "Duplicate suppression attribute 'reason'"},
        {"reason=a =b", {}, "Malformed suppression attribute; expected key=value"},
    };
    for (const AttributeCase& c : cases) {
        const Result<SuppressionAttributes> result = parse_suppression_attributes(c.text);
        // An empty error string marks a case that must parse.
        if (c.error.empty()) {
            ASSERT_TRUE(result.ok()) << c.text << ": " << result.error().message();
            EXPECT_EQ(*result, c.attributes) << c.text;
        } else {
            ASSERT_FALSE(result.ok()) << c.text;
            EXPECT_EQ(result.error().message(), c.error) << c.text;
        }
    }
}

TEST(ExpiryDate, ReadsThreeSignedPieces) {
    // Pieces may be unpadded, and year 0 parses as a leap year. A wrong piece count or an embedded
    // space gives the message ending in "expected YYYY-MM-DD". A well-formed date with an
    // impossible month gives the shorter message.
    EXPECT_EQ(*parse_expiry_date("2026-1-5"), (CalendarDate{2026, 1, 5}));
    EXPECT_EQ(*parse_expiry_date("0000-02-29"), (CalendarDate{0, 2, 29}));
    EXPECT_EQ(parse_expiry_date("2026-01").error().message(),
              "Invalid suppression expiration '2026-01'; expected YYYY-MM-DD");
    EXPECT_EQ(parse_expiry_date("2026-01-01-01").error().message(),
              "Invalid suppression expiration '2026-01-01-01'; expected YYYY-MM-DD");
    EXPECT_EQ(parse_expiry_date("2026- 1-01").error().message(),
              "Invalid suppression expiration '2026- 1-01'; expected YYYY-MM-DD");
    EXPECT_EQ(parse_expiry_date("2026-13-01").error().message(), "Invalid suppression expiration '2026-13-01'");
    EXPECT_EQ(parse_expiry_date("2026-00-01").error().message(), "Invalid suppression expiration '2026-00-01'");
}

TEST(CalendarDates, DayCountsRoundTrip) {
    // Conversions must invert each other for counts on both sides of day zero, including negative
    // ones.
    for (std::int64_t days : {-719528LL, -1LL, 0LL, 59LL, 11016LL, 20619LL, 2932896LL}) {
        EXPECT_EQ(days_since_epoch(date_from_days_since_epoch(days)), days);
    }
    EXPECT_EQ(days_since_epoch({1970, 1, 1}), 0);
    // Day zero is asserted directly, and this date pins the count across a leap February.
    EXPECT_EQ(days_since_epoch({2000, 3, 1}), 11017);
    EXPECT_EQ(date_from_days_since_epoch(-1), (CalendarDate{1969, 12, 31}));
    // today_utc reads the real clock, so only a lower bound can be asserted.
    EXPECT_GE(today_utc().year, 2024);
}

}  // namespace
}  // namespace kilnar
