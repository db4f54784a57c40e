/*
 * Checks how a command is found at command position in shell scripts. There is a yes/no check over
 * a script, and a search that returns the span of the command word in the Dockerfile source. When
 * the search finds no invocation, it falls back to the instruction's own span. Cases cover
 * separators, subshells, `!`, shell keywords, wrappers, escaped line breaks, comment lines inside
 * continuations, the escape directive and here-documents.
 */
#include "rules/analysis/command_invocations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "common/random_text.hpp"
#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/script_masks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

using testing_util::instruction_at;

TEST(ScriptInvokesCommand, CommandPositions) {
    static const ShellCommand curl("curl");
    struct Case {
        std::string_view script;
        bool expected;
    };
    // Command position here means the very start, or after a separator, `(`, `!`, a line feed or a
    // keyword such as if or while. An argument, a longer word, other case, leading blanks or a
    // sudo or env prefix do not count.
    const Case cases[] = {
        {"set -e; curl -fsSL x", true},
        {"if curl x; then :; fi", true},
        {"curl", true},
        {"a &&curl x", true},
        {"a |\tcurl x", true},
        {"(curl x)", true},
        {"x\n   curl y", true},
        {"! curl x", true},
        {"while curl x; do :; done", true},
        {"echo curl", false},
        {"curlx", false},
        {"CURL x", false},
        {"  curl x", false},  // only "^" at the very start, without blanks
        {"xthen curl", false},
        {"sudo curl x", false},
        {"env A=1 curl x", false},
        {"PKGS=(\ncurl\n)", false},  // inside a multi-line array
        // An escaped line break joins two lines: no command starts after it.
        {"apk add \\\n  curl y", false},
        {"apk add \\\r\n  curl y", false},
        {"a && \\\n  curl y", true},
        {"echo \\\\\n  curl y", true},  // an escaped backslash, then a line feed
    };
    for (const Case& c : cases) EXPECT_EQ(script_invokes_command(c.script, curl), c.expected) << c.script;

    // The command word need not be a plain name: "[[" is found after if but not as an argument of
    // echo.
    static const ShellCommand brackets("[[");
    EXPECT_TRUE(script_invokes_command("if [[ -f x ]]; then :; fi", brackets));
    EXPECT_FALSE(script_invokes_command("echo [[", brackets));
}

struct SpanCase {
    std::string source;
    std::size_t start;
    std::string command;
    Span expected;
};

TEST(CommandInvocationSpan, FindsTheCommandWord) {
    const std::string two_lines = "FROM a\nRUN set -e \\\n  && apt-get update\n";
    // Span reads start byte, line and column, then end byte, line and column, with columns from 1
    // and the end exclusive. Unlike the check above, this search steps over sudo and its flags,
    // env with -i and assignments, a /usr/bin/env path and RUN flags, and it ignores case.
    const SpanCase cases[] = {
        {"RUN sudo apt-get update", 0, "sudo", Span{4, 1, 5, 8, 1, 9}},
        {"RUN sudo apt-get update", 0, "apt-get", Span{9, 1, 10, 16, 1, 17}},
        {"RUN sudo -E env -i DEBIAN_FRONTEND=noninteractive apt-get x", 0, "apt-get", Span{50, 1, 51, 57, 1, 58}},
        {"RUN /usr/bin/env A=1 apt-get x", 0, "apt-get", Span{21, 1, 22, 28, 1, 29}},
        {"RUN --mount=type=cache,target=/x apt-get x", 0, "apt-get", Span{33, 1, 34, 40, 1, 41}},
        {"run APT-GET x", 0, "apt-get", Span{4, 1, 5, 11, 1, 12}},  // case-insensitive
        // The leftmost invocation wins.
        {"RUN apt-get update && apt-get install", 0, "apt-get", Span{4, 1, 5, 11, 1, 12}},
        {"RUN echo x && apt-get y", 0, "apt-get", Span{14, 1, 15, 21, 1, 22}},
        {"RUN (cd x)&& make", 0, "make", Span{13, 1, 14, 17, 1, 18}},
        {two_lines, 7, "apt-get", Span{25, 3, 6, 32, 3, 13}},
    };
    for (const SpanCase& c : cases) {
        const Instruction instruction = instruction_at(c.source, c.start);
        EXPECT_EQ(command_invocation_span(c.source, instruction, ShellCommand(c.command)), c.expected)
            << c.source << " / " << c.command;
    }
}

// A continuation line starts a command only where the text before it, read
// as one line, does; a here-document's lines start commands.
TEST(CommandInvocationSpan, ContinuationLinesStartACommandOnlyAfterASeparator) {
    struct Case {
        std::string source;
        std::string command;
        testing_util::Location expected;  // of the command word
    };
    const Case cases[] = {
        {"RUN apk add --no-cache \\\n      go \\\n      git \\\n && GOPATH=/tmp/g go get example.com/tool\n",
         "go",
         {4, 19, 4, 21}},
        {"RUN apt-get install -y \\\n    sudo \\\n && sudo -u app make\n", "sudo", {3, 5, 3, 9}},
        {"RUN make && \\\n    go test ./...\n", "go", {2, 5, 2, 7}},
        {"RUN if true; then \\\n  go build; fi\n", "go", {2, 3, 2, 5}},
        // Comment and empty lines inside the continuation are left out.
        {"RUN apk add \\\n  # the compiler's package\n\n  go \\\n  && go build\n", "go", {5, 6, 5, 8}},
        {"RUN apk add \\\r\n  go \\\r\n  && go build\r\n", "go", {3, 6, 3, 8}},
        {"RUN apk add \\  \n  go \\\t\n  && go build\n", "go", {3, 6, 3, 8}},  // blanks after the escape
        {"# escape=`\nRUN apk add `\n  go `\n  && go build\n", "go", {4, 6, 4, 8}},
        // Here-document lines start commands, unless an escaped line break continues one.
        {"RUN <<EOF\ngo build\nEOF\n", "go", {2, 1, 2, 3}},
        {"RUN <<EOF\napk add \\\n  go\ngo build\nEOF\n", "go", {4, 1, 4, 3}},
        {"RUN <<A <<B\nx\nA\ngo build\nB\n", "go", {4, 1, 4, 3}},
        // Assignments may stand before the command word.
        {"RUN CGO_ENABLED=0 GOOS=linux go build\n", "go", {1, 30, 1, 32}},
    };
    for (const Case& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.source);
        ASSERT_FALSE(instructions.empty()) << c.source;
        const Span span = command_invocation_span(c.source, instructions.back(), ShellCommand(c.command));
        EXPECT_EQ((testing_util::Location{span.start_line, span.start_column, span.end_line, span.end_column}),
                  c.expected)
            << c.source;
    }
}

// The whole instruction span comes back when apt-get stands only as a continued package, an echo
// argument, a comment line, an array element or the start of a longer word.
TEST(CommandInvocationSpan, FallsBackToTheInstructionSpan) {
    const std::string cases[] = {
        "RUN apk add --no-cache \\\n  apt-get \\\n  git",  // a package at a line start
        "RUN echo apt-get",
        "RUN echo hi \\\n  # apt-get install x\n  && ls",
        "RUN PKGS=(\n  apt-get\n) && ls",
        "RUN apt-getter",
    };
    static const ShellCommand apt_get("apt-get");
    for (const std::string& source : cases) {
        const Instruction instruction = instruction_at(source, 0);
        EXPECT_EQ(command_invocation_span(source, instruction, apt_get), instruction.span) << source;
    }
}

}  // namespace
}  // namespace kilnar
