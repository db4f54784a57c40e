/*
 * Tests the DF071 check, which turns the Dockerfile parser's own diagnostics and the shapes the
 * builder refuses into findings. The table tests feed line lists through `expect_finding_cases`
 * with a shared default severity and gribe, while the loop tests build text with `after_from` and
 * `text_of` and check each finding's message, location, severity and gribe directly.
 * `RefusedShape` and `Said` pair every refused instruction with a valid twin and pick the severity
 * and gribe the finding must carry. The last tests pin the order of findings: parser diagnostics
 * first, then refusals, with only the first refusal of each instruction reported.
 */
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

// Default gribe for DF071 findings that come from the parser; the refusal shapes marked
// `Said::Parser` expect it too.
constexpr std::string_view kGribe =
    "The Dockerfile parser could not interpret this reliably; fix the syntax before trusting downstream lint results.";

// The level of a parser diagnostic is its own: unknown keywords are errors
// only under the default front end.
TEST(DF071, ParserDiagnosticsInTheParsersOrder) {
    // Locations read as start line, start column, end line, end column, with the end one past the
    // last character: "FROBNICATE x" has 12 characters, so its span ends at column 13… no wait, it
    // ends at 11, covering only the keyword, while a continuation error covers the whole line.
    const FindingCase cases[] = {
        {{"FROM alpine", "RUN echo hi"}, {}},
        {{}, {{Location{1, 1, 1, 1}, "Dockerfile contains no instructions"}}},
        {{"FROM a", "FROBNICATE x"}, {{Location{2, 1, 2, 11}, "unknown Dockerfile instruction FROBNICATE"}}},
        {{"# syntax=example/frontend:1", "FROM a", "FROBNICATE x"},
         {{Location{3, 1, 3, 11}, "unknown Dockerfile instruction FROBNICATE", Severity::Warning}}},
        {{"# escape=x", "RUN"},
         {{Location{1, 1, 1, 11}, "invalid escape token \"x\"; expected ` or \\"},
          {Location{2, 1, 2, 4}, "RUN requires arguments", Severity::Warning}}},
        // What the builder accepts is a warning: an empty RUN, a continuation
        // at the end of the file; an empty COPY stays an error.
        {{"FROM a", "RUN echo hi \\"}, {{Location{2, 1, 2, 14}, "unterminated line continuation", Severity::Warning}}},
        {{"FROM a", "COPY"}, {{Location{2, 1, 2, 5}, "COPY requires arguments"}}},
    };
    // Error is only the default: a case that names `Severity::Warning` overrides it, so the same
    // rule reports both levels.
    expect_finding_cases({check_df071, "DF071", Severity::Error, kGribe}, cases);
}

// The check reads the source text it is given, not the parsed instruction list, so an empty list
// still yields the parser's diagnostic.
TEST(DF071, IgnoresTheInstructionListItIsGiven) {
    const std::string source = "FROM a\nRUN x \\  \n  && y\n";
    const auto findings = check_df071({}, source);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Warning);
    EXPECT_EQ(findings[0].message, "line continuation has trailing whitespace after the escape character");
    // "RUN x \" plus two spaces is nine characters, so the span runs from column 1 to column 10,
    // one past the end.
    EXPECT_EQ(location_of(findings[0]), (Location{2, 1, 2, 10}));
}

// Gribe for refusals the builder stops on, selected by `Said::Builder`.
constexpr std::string_view kRefusedGribe =
    "The builder refuses this before it runs a single step. Cheaper to hear it from a linter than from a red CI "
    "build.";
// Gribe for the host-port mapping in EXPOSE, the one shape here the builder only warns about;
// selected by `Said::BuilderWarning`.
constexpr std::string_view kIgnoredGribe =
    "EXPOSE documents a port of the container; publishing it on the host is docker run -p's job. The builder "
    "ignores the mapping today and means to refuse it.";

// Selects the expected severity and gribe in the loop: Builder gives Error with `kRefusedGribe`,
// Parser gives Error with `kGribe`, and BuilderWarning gives Warning with `kIgnoredGribe`.
enum class Said { Builder, Parser, BuilderWarning };

// A shape the builder refuses, the one finding it gives at the text `at`
// covers, and a valid twin that stays clean. Both follow a first line
// "FROM alpine"; `at` is looked for on the second line.
struct RefusedShape {
    // Lines after the leading FROM; may span several lines, as with a here-document.
    std::initializer_list<std::string_view> refused;
    std::string_view at;
    std::string_view message;
    // A near variant that must yield no finding at all, which shows the check does not fire on the
    // instruction as such.
    std::initializer_list<std::string_view> twin;
    Said said = Said::Builder;
};

std::vector<std::string_view> after_from(std::initializer_list<std::string_view> lines) {
    std::vector<std::string_view> all = {"FROM alpine"};
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
}

// Every line, the last included, ends in a newline; an empty list gives an empty string.
std::string text_of(const std::vector<std::string_view>& lines) {
    std::string text;
    for (std::string_view line : lines) (text += line) += '\n';
    return text;
}

// Each shape must give exactly one finding, so a check that also reported a second fault of the
// same instruction would fail here.
TEST(DF071, EveryShapeTheBuilderRefusesAndItsValidTwin) {
    const RefusedShape shapes[] = {
        // Arguments.
        {{"COPY onlyone"},
         "COPY",
         "COPY requires at least two arguments \u2014 a source and a destination",
         {"COPY a b"}},
        {{"ADD onlyone"}, "ADD", "ADD requires at least two arguments \u2014 a source and a destination", {"ADD a b"}},
        {{"COPY [\"onlyone\"]"},
         "COPY",
         "COPY requires at least two arguments \u2014 a source and a destination",
         {"COPY [\"a b\", \"c\"]"}},
        {{"COPY --from=build onlyone"},
         "COPY",
         "COPY requires at least two arguments \u2014 a source and a destination",
         {"COPY -- a b"}},
        {{"FROM alpine AS 1bad!"},
         "1bad!",
         "invalid build stage name '1bad!' \u2014 a name starts with a letter and holds only letters, digits, '-', "
         "'_' and '.'",
         {"FROM alpine AS Build-2_x.y"}},
        {{"FROM alpine AS"},
         "FROM",
         "FROM requires either one or three arguments \u2014 an image, or an image, AS and a name",
         {"FROM alpine as build"}},
        {{"FROM alpine as x y"},
         "FROM",
         "FROM requires either one or three arguments \u2014 an image, or an image, AS and a name",
         {"FROM --platform=$BUILDPLATFORM alpine AS x"}},
        {{"FROM alpine AS build # the builder"},
         "FROM",
         "FROM requires either one or three arguments \u2014 an image, or an image, AS and a name",
         {"FROM alpine AS ${STAGE}"}},  // known at build time only
        // Flags.
        {{"COPY --bogus=1 a b"},
         "--bogus=1",
         "unknown COPY flag --bogus",
         {"COPY --parents --exclude=*.md --exclude=*.txt --chmod=644 --chown=1:1 --link=false --from=build a b"}},
        {{"COPY --FROM=build a b"}, "--FROM=build", "unknown COPY flag --FROM", {"COPY --from=build a b"}},
        {{"RUN --mnt=type=cache,target=/x true"},
         "--mnt=type=cache,target=/x",
         "unknown RUN flag --mnt",
         {"RUN --mount=type=cache,target=/x --mount=type=secret,id=s --network=none --security=insecure "
          "--device=gpu true"}},
        {{"ADD --from=build a b"},
         "--from=build",
         "unknown ADD flag --from",
         {"ADD --checksum=sha256:0 --keep-git-dir --unpack --link --chown=a --chmod=600 --exclude=x a /b/"}},
        {{"WORKDIR --x /a"}, "--x", "unknown WORKDIR flag --x", {"WORKDIR /a"}},
        {{"USER --x 1000"}, "--x", "unknown USER flag --x", {"USER 1000:1000"}},
        {{"COPY --from=a --from=b x y"}, "--from=b", "COPY flag --from is given more than once", {"COPY --from=a x y"}},
        {{"COPY --link --link=true a b"},
         "--link=true",
         "COPY flag --link is given more than once",
         {"COPY --link a b"}},
        {{"COPY --from a b"}, "--from", "COPY flag --from requires a value", {"COPY --from= a b"}},
        {{"FROM --platform alpine"},
         "--platform",
         "FROM flag --platform requires a value",
         {"FROM --platform=linux/amd64 alpine"}},
        {{"COPY --link=yes a b"},
         "--link=yes",
         "COPY flag --link takes true or false, not 'yes'",
         {"COPY --link=TRUE a b"}},
        {{"COPY --link= a b"}, "--link=", "COPY flag --link requires a value after '='", {"COPY --link=$LINK a b"}},
        // HEALTHCHECK.
        {{"HEALTHCHECK --interva=30s CMD x"},
         "--interva=30s",
         "unknown HEALTHCHECK flag --interva",
         {"HEALTHCHECK --interval=30s --timeout=3s --start-period=1m --start-interval=5s --retries=3 CMD x"}},
        {{"HEALTHCHECK --interval=500us CMD x"},
         "--interval=500us",
         "HEALTHCHECK --interval value '500us' is less than 1ms \u2014 only 0 stands for the default",
         {"HEALTHCHECK --interval=0s CMD x"}},
        {{"HEALTHCHECK --timeout=-1s CMD x"},
         "--timeout=-1s",
         "HEALTHCHECK --timeout value '-1s' is less than 1ms \u2014 only 0 stands for the default",
         {"HEALTHCHECK --timeout= CMD x"}},
        {{"HEALTHCHECK --interval=30 CMD x"},
         "--interval=30",
         "HEALTHCHECK --interval value '30' has no unit \u2014 write it like 30s, 1m30s or 500ms",
         {"HEALTHCHECK --interval=1.5m CMD x"}},
        {{"HEALTHCHECK --start-period=2sec CMD x"},
         "--start-period=2sec",
         "HEALTHCHECK --start-period value '2sec' has an unknown unit \u2014 write it like 30s, 1m30s or 500ms",
         {"HEALTHCHECK --start-period=1h2m3s4ms5us6ns CMD x"}},
        {{"HEALTHCHECK --start-interval=soon CMD x"},
         "--start-interval=soon",
         "HEALTHCHECK --start-interval value 'soon' is not a duration \u2014 write it like 30s, 1m30s or 500ms",
         {"HEALTHCHECK --start-interval=${EVERY} CMD x"}},
        {{"HEALTHCHECK --retries=-1 CMD x"},
         "--retries=-1",
         "HEALTHCHECK --retries value '-1' cannot be negative",
         {"HEALTHCHECK --retries=-0 CMD x"}},
        {{"HEALTHCHECK --retries=3.5 CMD x"},
         "--retries=3.5",
         "HEALTHCHECK --retries value '3.5' is not a 32-bit whole number",
         {"HEALTHCHECK --retries=+2147483647 CMD x"}},
        {{"HEALTHCHECK --retries=2147483648 CMD x"},
         "--retries=2147483648",
         "HEALTHCHECK --retries value '2147483648' is not a 32-bit whole number",
         {"HEALTHCHECK --retries= CMD x"}},
        {{"HEALTHCHECK NONE x"},
         "HEALTHCHECK",
         "HEALTHCHECK NONE takes no arguments",
         {"HEALTHCHECK --interva=1 none"}},  // NONE reads no flags
        {{"HEALTHCHECK CMD"},
         "HEALTHCHECK",
         "HEALTHCHECK CMD requires a command",
         {"HEALTHCHECK CMD [\"curl\", \"-f\", \"http://localhost/\"]"}},
        {{"HEALTHCHECK --interval=1s CMD [ ]"},
         "HEALTHCHECK",
         "HEALTHCHECK CMD requires a command",
         {"HEALTHCHECK cmd curl -f localhost"}},
        {{"HEALTHCHECK FOO x"}, "FOO", "unknown HEALTHCHECK type 'FOO' \u2014 use CMD or NONE", {"HEALTHCHECK CMD x"}},
        {{"HEALTHCHECK --interval=1s"},
         "HEALTHCHECK",
         "HEALTHCHECK requires a type \u2014 CMD or NONE",
         {"HEALTHCHECK NONE"}},
        // EXPOSE.
        {{"EXPOSE abc"}, "abc", "invalid EXPOSE port 'abc'", {"EXPOSE 80/udp 8000-8010"}},
        {{"EXPOSE 80/sctpx"},
         "80/sctpx",
         "invalid EXPOSE protocol 'sctpx' \u2014 use tcp, udp or sctp",
         {"EXPOSE 80/SCTP 443/"}},
        {{"EXPOSE 80-"}, "80-", "invalid EXPOSE port '80-'", {"EXPOSE 80-80 ${PORT} \"$A:$B\""}},
        {{"EXPOSE 8010-8000"}, "8010-8000", "invalid EXPOSE port '8010-8000'", {"EXPOSE 70000"}},  // DF040's
        {{"EXPOSE 80 /tcp"}, "/tcp", "EXPOSE '/tcp' names no port", {"EXPOSE 80 443/tcp"}},
        {{"EXPOSE 80:80"},
         "80:80",
         "EXPOSE should not define an IP address or host port, found '80:80' \u2014 the builder ignores it",
         {"EXPOSE 80"},
         Said::BuilderWarning},
        {{"EXPOSE 127.0.0.1:80:80"},
         "127.0.0.1:80:80",
         "EXPOSE should not define an IP address or host port, found '127.0.0.1:80:80' \u2014 the builder ignores "
         "it",
         {"EXPOSE 80/tcp"},
         Said::BuilderWarning},
        // Names and values.
        {{"VOLUME \"\""}, "\"\"", "VOLUME path cannot be an empty string", {"VOLUME /data \"/var/log\" $EMPTY"}},
        {{"VOLUME [\"/data\", \" \"]"}, "VOLUME", "VOLUME path cannot be an empty string", {"VOLUME [\"/data\"]"}},
        {{"ARG =x"}, "=x", "ARG names cannot be blank", {"ARG --x=1 x="}},  // ARG drops its flags unread
        {{"ENV =x"}, "=x", "ENV names cannot be blank", {"ENV x="}},
        {{"LABEL a=1 =x"}, "=x", "LABEL names cannot be blank", {"LABEL a=1 \"b c\"=x"}},
        {{"ENV A"}, "ENV", "ENV must have two arguments \u2014 a name and a value", {"ENV A \"\""}},
        {{"ENV A=1 B"}, "B", "ENV word 'B' must be of the form name=value", {"ENV A=1 B=2"}},
        {{"COPY a <<EOF", "body", "EOF"},
         "<<EOF",
         "COPY cannot take a here-document as its destination",
         {"COPY <<EOF /dst", "body", "EOF"}},
        // What the parser already reports.
        {{"STOPSIGNAL"}, "STOPSIGNAL", "STOPSIGNAL requires arguments", {"STOPSIGNAL --x SIGTERM"}, Said::Parser},
        {{"WORKDIR"}, "WORKDIR", "WORKDIR requires arguments", {"WORKDIR /app"}, Said::Parser},
        {{"MAINTAINER"}, "MAINTAINER", "MAINTAINER requires arguments", {"MAINTAINER me"}, Said::Parser},
        {{"ONBUILD"}, "ONBUILD", "ONBUILD requires arguments", {"ONBUILD COPY --bogus onlyone"}, Said::Parser},
        {{"SHELL /bin/sh -c"},
         "/bin/sh",
         "SHELL requires JSON array syntax",
         {"SHELL [\"/bin/sh\", \"-c\"]"},
         Said::Parser},
    };
    // An ASSERT inside the loop ends the whole test at the first shape that yields other than one
    // finding; `<< text` prints which input did.
    for (const RefusedShape& shape : shapes) {
        const std::vector<std::string_view> lines = after_from(shape.refused);
        const std::string text = text_of(lines);
        const std::vector<Finding> findings = run_check(check_df071, text);
        ASSERT_EQ(findings.size(), 1u) << text;
        const Finding& finding = findings[0];
        EXPECT_EQ(finding.rule, "DF071") << text;
        EXPECT_EQ(finding.message, shape.message) << text;
        // Compares spans rather than the line alone, so a finding anchored to the keyword instead
        // of the offending flag or port fails.
        EXPECT_EQ(location_of(finding), location_on_line(lines, At{2, shape.at})) << text;
        // Only BuilderWarning shapes expect Warning; parser-reported shapes are errors here just
        // like refusals.
        EXPECT_EQ(finding.severity, shape.said == Said::BuilderWarning ? Severity::Warning : Severity::Error) << text;
        // Nested conditional maps `said` to the gribe: Parser, then BuilderWarning, with Builder
        // as the fall-through.
        EXPECT_EQ(finding.gribe, shape.said == Said::Parser           ? kGribe
                                 : shape.said == Said::BuilderWarning ? kIgnoredGribe
                                                                      : kRefusedGribe)
            << text;
        // The twin also follows "FROM alpine", so it differs from the refused text only in the
        // shape itself.
        const std::string twin = text_of(after_from(shape.twin));
        // Any finding at all fails the twin, not just a repeat of the shape's message.
        EXPECT_TRUE(run_check(check_df071, twin).empty()) << twin;
    }
}

// The builder stops at the first refusal of an instruction; a host mapping
// only warns, so it does not stop it. The file's other instructions are
// judged on their own.
TEST(DF071, FirstRefusalOfEachInstruction) {
    const std::string text = "FROM alpine AS 1\nCOPY --x --y onlyone\nEXPOSE 1:2 abc 80/x\nCOPY --y a b\n";
    std::vector<std::string> messages;
    // Compares messages only, in the order the check returns them, so both content and order are
    // checked.
    for (const Finding& finding : run_check(check_df071, text)) messages.push_back(finding.message.str());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "invalid build stage name '1' \u2014 a name starts with a letter and holds only letters, "
                            "digits, '-', '_' and '.'",
                            "COPY requires at least two arguments \u2014 a source and a destination",
                            "EXPOSE should not define an IP address or host port, found '1:2' \u2014 the builder "
                            "ignores it",
                            "invalid EXPOSE port 'abc'",
                            "unknown COPY flag --y",
                        }));
}

// Parser diagnostics come first, then the refusals, each in file order.
TEST(DF071, DiagnosticsBeforeRefusals) {
    const std::string text = "FROM alpine\nCOPY onlyone\nFROBNICATE x\n";
    const std::vector<Finding> findings = run_check(check_df071, text);
    ASSERT_EQ(findings.size(), 2u);
    // The line-3 diagnostic comes first, which shows parser diagnostics precede refusals
    // regardless of line number.
    EXPECT_EQ(findings[0].message, "unknown Dockerfile instruction FROBNICATE");
    // The second finding is the COPY refusal, identified by its line number.
    EXPECT_EQ(findings[1].line, 2u);
}

// Calls the conversion directly, without any source text, to check the mapping for each diagnostic
// and that input order is kept.
TEST(DF071, DiagnosticsConvertedInOrder) {
    // The trailing flag decides severity: false becomes Warning and true becomes Error, as the
    // expectations below check.
    const std::vector<ParseDiagnostic> diagnostics = {
        {"first", "P009", Span{0, 1, 1, 1, 1, 2}, false},
        {"second", "P004", Span{2, 2, 3, 4, 3, 1}, true},
    };
    const auto converted = parse_diagnostic_findings(diagnostics);
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].severity, Severity::Warning);
    // Pins the location the conversion derives from the second diagnostic's span; the span's
    // fields and the location's fields are not in one-to-one order.
    EXPECT_EQ(location_of(converted[1]), (Location{2, 3, 3, 1}));
    EXPECT_EQ(converted[1].severity, Severity::Error);
}

}  // namespace
}  // namespace kilnar
