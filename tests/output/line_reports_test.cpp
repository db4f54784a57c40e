/*
 * Tests the line-oriented reports that format_findings builds (terminal, compact and Github
 * annotations), the escaping of control characters by visible_controls, the run-level notes,
 * printing to a stream and the colour decision. The helpers finding and report build a Finding
 * field by field and unwrap format_findings' Result. The fixture three holds one finding per
 * severity, each with fewer position parts than the last. The colour decision is process-wide, so
 * tests that fix it with set_color_decision reset it to std::nullopt before they end.
 */
#include "output/line_reports.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/json_report.hpp"
#include "output/style.hpp"

namespace kilnar {
namespace {

// Builds a Finding through its named fields. The end position defaults to 0, which the reports
// below treat as not given: a Github annotation then has no endLine or endColumn.
Finding finding(std::string rule, Severity severity, std::uint64_t line, std::uint64_t column, std::string message,
                std::string gribe, std::uint64_t end_line = 0, std::uint64_t end_column = 0) {
    Finding f;
    f.rule = std::move(rule);
    f.severity = severity;
    f.line = line;
    f.column = column;
    f.end_line = end_line;
    f.end_column = end_column;
    f.message = std::move(message);
    f.gribe = std::move(gribe);
    return f;
}

// Passes the file and findings to format_findings as a view. A failed Result is recorded as a test
// failure and turned into an empty string, so the caller's comparison fails instead of
// dereferencing an error. The defaults give plain output with no overrides and no baseline.
std::string report(std::string_view file, const std::vector<Finding>& findings, OutputFormat format,
                   bool no_gribe = false, const MessageOverrideSet& overrides = {}, bool color = false,
                   const BaselineTally* tally = nullptr) {
    Result<std::string> text = format_findings({file, findings}, format, no_gribe, overrides, color, tally);
    EXPECT_TRUE(text.ok());
    return text.ok() ? *text : std::string();
}

// Indent of the "at" line and of the commentary lines under each finding's heading in the terminal
// report.
const std::string pad = "             ";  // 13 blanks

const std::vector<Finding> three = {
    finding("DF001", Severity::Error, 3, 1, "Pin the image", "Latest is a mood.", 3, 20),
    finding("DF014", Severity::Warning, 5, 0, "Use WORKDIR", "cd is temporary."),
    finding("DF033", Severity::Info, 0, 0, "No ignore file", "Everything ships."),
};

// Without findings the terminal report is only the pass line, and no_gribe leaves it unchanged.
// With colour, the check mark and the sentence get separate SGR sequences, each closed by a reset.
TEST(TerminalReport, FileWithoutFindings) {
    const std::string plain = "\n  \u2713 Dockerfile passed with no issues. Impressive restraint.\n\n";
    EXPECT_EQ(report("Dockerfile", {}, OutputFormat::Terminal), plain);
    EXPECT_EQ(report("Dockerfile", {}, OutputFormat::Terminal, true), plain);
    EXPECT_EQ(report("Dockerfile", {}, OutputFormat::Terminal, false, {}, true),
              "\n  \x1b[1;32m\u2713\x1b[0m \x1b[32mDockerfile passed with no issues. Impressive restraint.\x1b[0m\n\n");
}

// Labels are padded to five characters ("WARN ", "INFO ") so the rule brackets line up. The
// verdict follows the worst severity shown, here the error's skull line.
TEST(TerminalReport, FindingsWithoutColour) {
    const std::string expected = "  ERROR [DF001]  Pin the image\n" + pad + "at Dockerfile:3:1\n" + pad +
                                 "\U0001F4AC \"Latest is a mood.\"\n\n"
                                 "  WARN  [DF014]  Use WORKDIR\n" +
                                 pad + "at Dockerfile:5\n" + pad +
                                 "\U0001F4AC \"cd is temporary.\"\n\n"
                                 "  INFO  [DF033]  No ignore file\n" +
                                 pad + "at Dockerfile\n" + pad +
                                 "\U0001F4AC \"Everything ships.\"\n\n"
                                 "  Summary: 1 error(s), 1 warning(s), 1 info(s)\n"
                                 "\n  \U0001F480 This Dockerfile is a liability. Fix the errors.\n\n";
    EXPECT_EQ(report("Dockerfile", three, OutputFormat::Terminal), expected);
}

// The label's padding sits inside the coloured span, before the reset. With a warning as the worst
// finding the verdict is the thinking-face line. Every summary count is coloured, zeros included.
TEST(TerminalReport, FindingsWithColour) {
    const std::vector<Finding> one{finding("DF014", Severity::Warning, 5, 2, "Use WORKDIR", "cd is temporary.")};
    const std::string expected =
        "  \x1b[1;33mWARN \x1b[0m [\x1b[2mDF014\x1b[0m]  \x1b[1mUse WORKDIR\x1b[0m\n" + pad +
        "at \x1b[2mapp/Dockerfile:5:2\x1b[0m\n" + pad +
        "\x1b[2m\U0001F4AC\x1b[0m \x1b[2;3m\"cd is temporary.\"\x1b[0m\n\n"
        "  \x1b[1mSummary:\x1b[0m \x1b[1;31m0\x1b[0m error(s), \x1b[1;33m1\x1b[0m warning(s), \x1b[36m0\x1b[0m info(s)\n"
        "\n  \x1b[1m\U0001F914\x1b[0m Could be worse. Could also be much better.\n\n";
    EXPECT_EQ(report("app/Dockerfile", one, OutputFormat::Terminal, false, {}, true), expected);
}

TEST(TerminalReport, NoGribeDropsBalloonsAndQuip) {
    const std::vector<Finding> infos{finding("DF033", Severity::Info, 0, 7, "No ignore file", "Everything ships.")};
    EXPECT_EQ(report("-", infos, OutputFormat::Terminal, true),
              "  INFO  [DF033]  No ignore file\n" + pad + "at -\n\n  Summary: 0 error(s), 0 warning(s), 1 info(s)\n\n");
    EXPECT_NE(report("-", infos, OutputFormat::Terminal)
                  .find("\U0001F4DD Only informational findings. You're almost competent.\n"),
              std::string::npos);
}

// Five infos and two errors are counted per severity. The skull verdict is chosen because an error
// is present, though infos outnumber errors.
TEST(TerminalReport, SummaryCountsEverySeverity) {
    std::vector<Finding> findings;
    for (int i = 0; i < 5; ++i) findings.push_back(finding("DF033", Severity::Info, 1, 1, "m", "g"));
    findings.push_back(finding("DF001", Severity::Error, 2, 1, "m", "g"));
    findings.push_back(finding("DF001", Severity::Error, 3, 1, "m", "g"));
    const std::string text = report("Dockerfile", findings, OutputFormat::Terminal);
    EXPECT_NE(text.find("  Summary: 2 error(s), 0 warning(s), 5 info(s)\n"), std::string::npos);
    EXPECT_NE(text.find("\U0001F480"), std::string::npos);
}

// The summary's three counts stay those of the findings shown, one per severity. The tally adds ";
// N new, M accepted", and its worst_new, not the findings, picks the verdict.
TEST(TerminalReport, WithABaselineCountsNewAndAcceptedAndJudgesTheNewOnly) {
    const std::string counts = "  Summary: 1 error(s), 1 warning(s), 1 info(s)";
    // The error is accepted: the verdict is on the warning.
    const BaselineTally warning_new{.fresh = 1, .accepted = 2, .worst_new = Severity::Warning};
    std::string text = report("Dockerfile", three, OutputFormat::Terminal, false, {}, false, &warning_new);
    EXPECT_NE(text.find(counts + "; 1 new, 2 accepted\n\n  \U0001F914 Could be worse."), std::string::npos) << text;
    // Findings shown under --only-new are all new; the accepted were left out.
    const BaselineTally hidden{.fresh = 3, .accepted = 30, .worst_new = Severity::Error};
    text = report("Dockerfile", three, OutputFormat::Terminal, false, {}, false, &hidden);
    EXPECT_NE(text.find(counts + "; 3 new, 30 accepted\n\n  \U0001F480 This Dockerfile"), std::string::npos) << text;
    // With fresh 0 the verdict is the nothing-new line even though an error is shown. worst_new is
    // left at its default.
    const BaselineTally none_new{.fresh = 0, .accepted = 3};
    text = report("Dockerfile", three, OutputFormat::Terminal, false, {}, false, &none_new);
    EXPECT_TRUE(text.ends_with(counts + "; 0 new, 3 accepted\n\n  \U0001F4DD Nothing new since the baseline. The old "
                                        "debts are still on the books.\n\n"))
        << text;
    // no_gribe drops that verdict but keeps the baseline counts in the summary.
    text = report("Dockerfile", three, OutputFormat::Terminal, true, {}, false, &none_new);
    EXPECT_TRUE(text.ends_with(counts + "; 0 new, 3 accepted\n\n")) << text;
    // The other formats have no summary.
    EXPECT_EQ(report("Dockerfile", three, OutputFormat::Compact, false, {}, false, &none_new),
              report("Dockerfile", three, OutputFormat::Compact));
}

// Overrides only DF001, with a template using every placeholder these tests show and an optional
// help text. The mode decides how the template's text meets the gribe.
MessageOverrideSet overrides_with(MessageMode mode, std::optional<std::string> help = std::nullopt) {
    MessageOverrideSet set;
    set.mode = mode;
    set.rules["DF001"] = {"Rule {rule} at {file}:{line} ({severity}): {default_message}", std::move(help)};
    return set;
}

TEST(TerminalReport, OverridesShapeTheCommentaryNotTheFindingLine) {
    const std::vector<Finding> one{finding("df001", Severity::Info, 0, 0, "Pin it", "Gribe.")};
    const std::string head = "  INFO  [df001]  Pin it\n" + pad + "at D\n";
    const std::string custom = "Rule df001 at D:0 (INFO): Pin it";
    const std::string tail = "\n  Summary: 0 error(s), 0 warning(s), 1 info(s)\n";
    struct Case {
        MessageMode mode;
        bool no_gribe;
        std::string commentary;
    };
    // Message puts the template's text where the gribe would be, in a balloon unless no_gribe is
    // set. Replace prints it plain even with gribes on. Append keeps the gribe's balloon and adds
    // the template's below it; with no_gribe only the template's text is left.
    const std::vector<Case> cases{
        {MessageMode::Message, false, pad + "\U0001F4AC \"" + custom + "\"\n"},
        {MessageMode::Message, true, pad + custom + "\n"},
        {MessageMode::Replace, false, pad + custom + "\n"},
        {MessageMode::Append, false, pad + "\U0001F4AC \"Gribe.\"\n" + pad + "\U0001F4AC \"" + custom + "\"\n"},
        {MessageMode::Append, true, pad + custom + "\n"},
    };
    for (const Case& c : cases) {
        const std::string text = report("D", one, OutputFormat::Terminal, c.no_gribe, overrides_with(c.mode));
        // Only the prefix through the summary is compared, so the verdict after it is not checked.
        // The stream message names the failing case.
        EXPECT_EQ(text.substr(0, head.size() + c.commentary.size() + tail.size()), head + c.commentary + tail)
            << message_mode_name(c.mode) << " no_gribe=" << c.no_gribe;
    }
    // With a help text and colour, a dimmed "Help:" line follows the template's dim italic
    // commentary.
    const std::string with_help = report("D", one, OutputFormat::Terminal, false,
                                         overrides_with(MessageMode::Append, "https://example.test/x"), true);
    EXPECT_NE(with_help.find("\x1b[2;3m\"" + custom + "\"\x1b[0m\n" + pad +
                             "\x1b[2mHelp:\x1b[0m \x1b[2mhttps://example.test/x\x1b[0m\n\n"),
              std::string::npos);
    EXPECT_EQ(report("D", one, OutputFormat::Github, false, overrides_with(MessageMode::Replace)),
              "::notice file=D,title=[df001] Pin it::Gribe.\n");
}

// An annotation's title is "[rule] message" and its data is the gribe. With no_gribe the message
// is repeated as the data. No findings give no output at all, not an empty line.
TEST(GithubReport, OneAnnotationPerFinding) {
    EXPECT_EQ(
        report("Dockerfile", {three[0]}, OutputFormat::Github),
        "::error file=Dockerfile,line=3,col=1,endLine=3,endColumn=20,title=[DF001] Pin the image::Latest is a mood.\n");
    EXPECT_EQ(
        report("Dockerfile", {three[0]}, OutputFormat::Github, true),
        "::error file=Dockerfile,line=3,col=1,endLine=3,endColumn=20,title=[DF001] Pin the image::Pin the image\n");
    EXPECT_EQ(report("Dockerfile", {}, OutputFormat::Github), "");
}

TEST(GithubReport, EachPositionPartStandsAlone) {
    const std::vector<Finding> findings{finding("DF002", Severity::Warning, 0, 4, "m", "g"),
                                        finding("DF002", Severity::Info, 2, 0, "m", "g", 3, 0)};
    EXPECT_EQ(report("a", findings, OutputFormat::Github),
              "::warning file=a,col=4,title=[DF002] m::g\n::notice file=a,line=2,endLine=3,title=[DF002] m::g\n");
}

// Property values percent-encode %, CR, LF, ":" and ","; the data after "::" encodes only %, CR
// and LF, so its colon and comma stay. Other controls become visible \x escapes. Colour is asked
// for, yet no SGR sequence appears in this format.
TEST(GithubReport, EscapesPropertiesAndData) {
    const std::vector<Finding> one{finding("DF001", Severity::Error, 1, 0, "a:b,c 100%\r\nd", "x:y,z 5%\r\n\x1b[2J")};
    EXPECT_EQ(report("dir,1/Dockerfile:x%", one, OutputFormat::Github, false, {}, true),
              "::error file=dir%2C1/Dockerfile%3Ax%25,line=1,title=[DF001] a%3Ab%2Cc 100%25%0D%0Ad::x:y,z 5%25%0D%0A"
              "\\x1b[2J\n");  // other controls shown as the terminal report shows them
}

// Compact is the file, the non-zero position parts, the label, the rule and the message,
// colon-separated up to the label. Colour touches only the label, and no findings give an empty
// string.
TEST(CompactReport, OneLinePerFinding) {
    EXPECT_EQ(report("Dockerfile", three, OutputFormat::Compact, false),
              "Dockerfile:3:1:ERROR [DF001] Pin the image\n"
              "Dockerfile:5:WARN [DF014] Use WORKDIR\n"
              "Dockerfile:INFO [DF033] No ignore file\n");
    EXPECT_EQ(report("Dockerfile", {three[2]}, OutputFormat::Compact, false, {}, true),
              "Dockerfile:\x1b[36mINFO\x1b[0m [DF033] No ignore file\n");
    EXPECT_EQ(report("Dockerfile", {}, OutputFormat::Compact), "");
}

// Without a mode set, the template's text is joined to the message with an em dash. Append gives
// the same line even with no_gribe, and Replace keeps only the template's text. The help text
// never shows in this format.
TEST(CompactReport, OverridesJoinOrReplaceTheMessage) {
    const std::vector<Finding> one{finding("DF001", Severity::Error, 7, 2, "M", "G")};
    MessageOverrideSet set;
    set.rules["DF001"] = {"C{line}", "https://example.test"};
    EXPECT_EQ(report("f", one, OutputFormat::Compact, false, set), "f:7:2:ERROR [DF001] M \u2014 C7\n");
    set.mode = MessageMode::Append;
    EXPECT_EQ(report("f", one, OutputFormat::Compact, true, set), "f:7:2:ERROR [DF001] M \u2014 C7\n");
    set.mode = MessageMode::Replace;
    EXPECT_EQ(report("f", one, OutputFormat::Compact, false, set), "f:7:2:ERROR [DF001] C7\n");
}

// Texts from a hostile build file must not reach the terminal as control
// sequences, nor start a line of their own; a tab stays as it is.
TEST(TerminalSafety, ControlCharactersFromFindingsAreWrittenVisibly) {
    // The message holds ESC, tab, CR, DEL and the two-byte U+009B; the gribe holds BEL and LF. In
    // the heading each becomes a \xNN escape except the tab, with U+009B shown as one \x9b for its
    // code point. In the quoted gribe the line feed is escaped too.
    const std::vector<Finding> one{finding("DF001", Severity::Error, 1, 1, "a\x1b[2Jb\tc\rd\x7f\u009b", "g\x07\nh")};
    const std::string terminal = report("x\x1b]0;t\x07", one, OutputFormat::Terminal);
    // With colour off no raw ESC byte may remain anywhere, the file name's OSC sequence included.
    EXPECT_EQ(terminal.find('\x1b'), std::string::npos);
    EXPECT_NE(terminal.find("  ERROR [DF001]  a\\x1b[2Jb\tc\\x0dd\\x7f\\x9b\n"), std::string::npos);
    EXPECT_NE(terminal.find("at x\\x1b]0;t\\x07:1:1\n"), std::string::npos);
    EXPECT_NE(terminal.find("\"g\\x07\\x0ah\""), std::string::npos);

    // With colour on, the only raw ESC bytes are the report's own sequences around the label.
    // Those from the file name and the message are escaped.
    const std::string compact = report("x\x1b", one, OutputFormat::Compact, false, {}, true);
    EXPECT_EQ(compact, "x\\x1b:1:1:\x1b[1;31mERROR\x1b[0m [DF001] a\\x1b[2Jb\tc\\x0dd\\x7f\\x9b\n");

    // Text that reaches a template through {default_message} is escaped as well.
    MessageOverrideSet set;
    set.rules["DF001"] = {"see {default_message}", std::nullopt};
    EXPECT_EQ(report("f", one, OutputFormat::Compact, false, set).find('\x1b'), std::string::npos);
}

// A file name holds any byte but "/" and NUL. In a one-line format its line
// feed must not start a line of its own (a forged finding or workflow
// command); the GitHub format keeps its own escapes for "%", CR and LF and
// shows the other controls as the terminal report does.
TEST(TerminalSafety, FileNamesStayOnTheirLineInCompactAndGithub) {
    const std::vector<Finding> one{finding("DF001", Severity::Error, 1, 1, "m\x1b[1m,%:", "g\x07\r\n::x")};
    // An OSC 8 hyperlink sequence, placed in the file name ahead of a line feed and a forged
    // workflow command.
    const std::string osc8_link = "\x1b]8;;https://example.test\x1b\\Docker\x1b]8;;\x1b\\file";
    // In compact output the line feed becomes \x0a, so "::error::x" stays inside the file name on
    // the one finding line.
    EXPECT_EQ(report(osc8_link + "\n::error::x", one, OutputFormat::Compact),
              "\\x1b]8;;https://example.test\\x1b\\Docker\\x1b]8;;\\x1b\\file\\x0a::error::x:1:1:ERROR [DF001] "
              "m\\x1b[1m,%:\n");
    // In the file property the tab is kept; %, CR, LF, comma and colon are percent-encoded; BEL
    // and DEL become \x escapes. The message's ESC is escaped in the title. The gribe's "::"
    // survives because data encodes only %, CR and LF.
    EXPECT_EQ(report("a\x07\tb%\r\n,:\x7f", one, OutputFormat::Github),
              "::error file=a\\x07\tb%25%0D%0A%2C%3A\\x7f,line=1,col=1,title=[DF001] m\\x1b[1m%2C%25%3A::"
              "g\\x07%0D%0A::x\n");
}

TEST(TerminalSafety, VisibleControls) {
    // Printable UTF-8, tab and line feed pass unchanged by default. NUL is escaped, which needs
    // the length-given string. The C1 control U+0085 is escaped while U+00A0 is kept. Invalid
    // bytes such as 0xff and a lone 0x9b are escaped one byte each.
    EXPECT_EQ(visible_controls("plain \u00e9 \U0001F4AC\ttab\n"), "plain \u00e9 \U0001F4AC\ttab\n");
    EXPECT_EQ(visible_controls(std::string("a\0b", 3)), "a\\x00b");
    EXPECT_EQ(visible_controls("\u0085\u00a0"), "\\x85\u00a0");
    EXPECT_EQ(visible_controls("bad \xff\x9b byte"), "bad \\xff\\x9b byte");
    // Where a text must stay on one line, its line feeds show too; tabs stay.
    EXPECT_EQ(visible_controls("a\tb\nc\r\n", LineFeeds::Visible), "a\tb\\x0ac\\x0d\\x0a");
    // Appended after what the text holds: plain runs between special bytes
    // whole, a valid multi-byte character kept, a broken one escaped.
    std::string out = "> ";
    // 0xc3 followed by "c" is an incomplete lead byte, so only it is escaped and the "c" is kept.
    // The é before it is whole and stays.
    append_visible_controls(out,
                            "a\x01\u00e9b\xc3"
                            "c\x1b");
    EXPECT_EQ(out, "> a\\x01\u00e9b\\xc3c\\x1b");
    // Plain texts are screened sixteen bytes at a time: a control found in
    // any block, and in the bytes after the last whole block.
    const std::string plain(40, 'x');
    for (const std::size_t at : {0, 15, 16, 31, 32, 39}) {
        for (const char control : {'\x7f', '\x1b', '\r'}) {
            std::string text = plain;
            text[at] = control;
            std::string expected = plain;
            // The expected escape is the byte in lower-case two-digit hex, for DEL "\x7f".
            expected.replace(at, 1, fmt::format("\\x{:02x}", static_cast<unsigned char>(control)));
            EXPECT_EQ(visible_controls(text), expected) << at;
        }
    }
}

TEST(TerminalNotes, NoNewFindingsAndRunSummary) {
    // format_no_new_findings takes a file count and the colour flag. format_run_summary takes
    // files, findings and colour, then an optional baseline tally and an optional severity split.
    EXPECT_EQ(format_no_new_findings(18, false), "\n  \u2713 18 file(s) have no new findings since the baseline.\n\n");
    EXPECT_EQ(format_no_new_findings(1, true),
              "\n  \x1b[1;32m\u2713\x1b[0m \x1b[32m1 file(s) have no new findings since the baseline.\x1b[0m\n\n");
    EXPECT_EQ(format_run_summary(3, 12, false), "  - Linted 3 file(s), 12 total finding(s)\n\n");
    EXPECT_EQ(format_run_summary(0, 0, true), "  \x1b[2m-\x1b[0m Linted 0 file(s), 0 total finding(s)\n\n");
    // Split by severity across the run.
    const SeverityCounts severities{.errors = 1, .warnings = 2, .infos = 9};
    EXPECT_EQ(format_run_summary(3, 12, false, nullptr, &severities),
              "  - Linted 3 file(s), 12 total finding(s): 1 error(s), 2 warning(s), 9 info(s)\n\n");
    // With a baseline: every finding of the run, whether printed or not.
    const BaselineTally tally{.fresh = 2, .accepted = 30};
    // With a tally the count printed is fresh plus accepted, 2 + 30 = 32, every finding of the
    // run. The word "total" is dropped.
    EXPECT_EQ(format_run_summary(3, 2, false, &tally), "  - Linted 3 file(s), 32 finding(s): 2 new, 30 accepted\n\n");
}

TEST(PrintFindings, WritesTheBytesToTheStreamAndRefusesSarif) {
    // Colour is fixed off first, so the compact line has no SGR whatever the terminal.
    // print_run_summary, which takes no colour flag, follows the same decision; it is reset at the
    // end.
    set_color_decision(false);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const std::vector<Finding> one{three[1]};
    // The view takes one default digest per finding.
    const std::vector<Sha256Digest> prints(1);
    const ReportView view{"Dockerfile", one, prints};
    ASSERT_TRUE(print_findings(view, OutputFormat::Compact, false, {}, nullptr, out).ok());
    print_run_summary(1, 1, nullptr, out);
    // Asked for JSON, it prints the one file's report object.
    ASSERT_TRUE(print_findings(view, OutputFormat::Json, true, {}, nullptr, out).ok());
    // SARIF is refused with a failed Result and writes nothing, since the expected bytes end with
    // the JSON report.
    EXPECT_FALSE(print_findings({"Dockerfile", {}}, OutputFormat::Sarif, false, {}, nullptr, out).ok());
    std::rewind(out);
    std::string written(4096, '\0');
    // Reads back at most 4096 bytes and trims the buffer to the count fread returned.
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    set_color_decision(std::nullopt);
    EXPECT_EQ(written, "Dockerfile:5:WARN [DF014] Use WORKDIR\n  - Linted 1 file(s), 1 total finding(s)\n\n" +
                           render_json_report(view));
}

TEST(ColorDecision, EnvironmentAndTerminal) {
    struct Case {
        ColorEnvironment environment;
        bool color;
    };
    // A clicolor_force of "1" forces colour over no_color, clicolor "0" and a pipe, but "0" forces
    // nothing. A non-empty no_color turns colour off on a terminal, while an empty one is ignored.
    // clicolor "0" turns it off on a terminal, but "1" does not turn it on without one.
    const std::vector<Case> cases{
        {{.stdout_is_terminal = true}, true},
        {{.stdout_is_terminal = false}, false},
        {{.clicolor_force = "1", .no_color = "1", .clicolor = "0"}, true},
        {{.clicolor_force = "0", .stdout_is_terminal = true}, true},
        {{.clicolor_force = "0", .no_color = "1", .stdout_is_terminal = true}, false},
        {{.no_color = "1", .stdout_is_terminal = true}, false},
        {{.no_color = "", .stdout_is_terminal = true}, true},
        {{.clicolor = "0", .stdout_is_terminal = true}, false},
        {{.clicolor = "1", .stdout_is_terminal = false}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // decide_color with only the environment behaves as ColorChoice::Auto. The stream message
        // is the case's index.
        EXPECT_EQ(decide_color(cases[i].environment), cases[i].color) << i;
        EXPECT_EQ(decide_color(ColorChoice::Auto, cases[i].environment), cases[i].color) << i;
        // The option wins over every variable and the terminal.
        EXPECT_TRUE(decide_color(ColorChoice::Always, cases[i].environment)) << i;
        EXPECT_FALSE(decide_color(ColorChoice::Never, cases[i].environment)) << i;
    }
}

TEST(ColorDecision, TakenOnceAndResettable) {
    // A fixed decision drives the marker helpers: with colour each marker is wrapped in SGR and a
    // reset, without it the bare character is returned.
    set_color_decision(true);
    EXPECT_EQ(error_marker(), "\x1b[1;31mx\x1b[0m");
    EXPECT_EQ(warning_marker(), "\x1b[33m!\x1b[0m");
    EXPECT_EQ(success_marker(), "\x1b[1;32m\u2713\x1b[0m");
    set_color_decision(false);
    EXPECT_EQ(error_marker(), "x");
    // After a reset to nullopt, the next color_enabled decides from the environment and keeps that
    // answer, so a second call agrees. choose_color then replaces it either way.
    set_color_decision(std::nullopt);
    const bool first = color_enabled();
    EXPECT_EQ(color_enabled(), first);
    choose_color(ColorChoice::Always);
    EXPECT_TRUE(color_enabled());
    choose_color(ColorChoice::Never);
    EXPECT_FALSE(color_enabled());
    // Cleared again so the forced Never does not reach later tests.
    set_color_decision(std::nullopt);
}

}  // namespace
}  // namespace kilnar
