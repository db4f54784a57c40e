// RUN scripts as ShellCheck reads them: stage shells, the export prelude,
// the line map back to the Dockerfile, here-documents and skipped forms.
#include "shellcheck/run_script.hpp"

#include <gtest/gtest.h>

#include "parser/parser.hpp"

namespace kilnar {
namespace {

// Hands the same text to both the parser and run_scripts, since every line map offset indexes into
// that text.
std::vector<AnalysedRun> scripts_of(std::string_view text) {
    return run_scripts(text, parse_dockerfile_instructions(text));
}

// A compact view of one analysed RUN: shell, dialect, script text and the
// (line, column) of each script line.
struct Expected {
    std::string shell;
    bool ash = false;
    std::string script;
    // The 1-based (line, column) of each script line's first byte in the Dockerfile, one pair per
    // line map entry.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
};

struct WalkCase {
    std::string name;
    std::string dockerfile;
    // The analysed RUNs in file order; an empty list means no RUN is analysed.
    std::vector<Expected> runs;
};

void expect_walks(const std::vector<WalkCase>& cases) {
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<AnalysedRun> runs = scripts_of(c.dockerfile);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(runs[i].script.shell, c.runs[i].shell);
            EXPECT_EQ(runs[i].ash_dialect, c.runs[i].ash);
            EXPECT_EQ(runs[i].script.script, c.runs[i].script);
            std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
            for (const ScriptLine& line : runs[i].script.line_map) {
                lines.emplace_back(line.line, line.column);
                // Each entry's offset is where its line and column say.
                std::uint64_t feeds = 0;
                std::size_t last_feed = std::string::npos;
                for (std::size_t k = 0; k < line.offset; ++k) {
                    if (c.dockerfile[k] == '\n') ++feeds, last_feed = k;
                }
                EXPECT_EQ(line.line, feeds + 1);
                // Before the first line feed, the column is simply the offset plus one.
                EXPECT_EQ(line.column, last_feed == std::string::npos ? line.offset + 1 : line.offset - last_feed);
            }
            EXPECT_EQ(lines, c.runs[i].lines);
        }
    }
}

TEST(RunScripts, StageShellsAndDialects) {
    expect_walks({
        {"alpine is ash", "FROM alpine:3.19\nRUN [[ -f /x ]]\n", {{"sh", true, "[[ -f /x ]]", {{2, 5}}}}},
        {"busybox through a named stage in another case",
         "FROM --platform=$BUILDPLATFORM busybox:1.36 AS base\nFROM Base\nRUN a\n",
         {{"sh", true, "a", {{3, 5}}}}},
        {"node alpine variant is not ash", "FROM node:20-alpine\nRUN a\n", {{"sh", false, "a", {{2, 5}}}}},
        {"alpine/git is not ash", "FROM alpine/git\nRUN a\n", {{"sh", false, "a", {{2, 5}}}}},
        {"digest and registry port", "FROM reg:5000/library/alpine@sha256:abc\nRUN a\n", {{"sh", true, "a", {{2, 5}}}}},
        {"bash SHELL",
         "FROM debian\nSHELL [\"/bin/bash\", \"-o\", \"pipefail\", \"-c\"]\nRUN a\n",
         {{"bash", false, "a", {{3, 5}}}}},
        {"unsupported shells skip their stage only",
         "FROM w\nSHELL [\"pwsh\", \"-Command\"]\nRUN a\nFROM w\nSHELL [\"cmd\", \"/S\", \"/C\"]\nRUN b\nFROM x\nRUN c\n",
         {{"sh", false, "c", {{8, 5}}}}},
        {"shell-form SHELL is unsupported", "FROM a\nSHELL /bin/bash -c\nRUN a\n", {}},
        {"ash SHELL", "FROM debian\nSHELL [\"/bin/ash\", \"-c\"]\nRUN a\n", {{"sh", true, "a", {{3, 5}}}}},
        {"sh SHELL keeps the dialect",
         "FROM ubuntu\nSHELL [\"/bin/sh\", \"-c\"]\nRUN a\nFROM alpine\nSHELL [\"/bin/sh\", \"-c\"]\nRUN b\n",
         {{"sh", false, "a", {{3, 5}}}, {"sh", true, "b", {{6, 5}}}}},
        {"a stage's SHELL passes to FROM alias",
         "FROM debian AS builder\nSHELL [\"/bin/dash\", \"-c\"]\nFROM builder\nRUN a\n",
         {{"dash", false, "a", {{4, 5}}}}},
        {"ksh", "FROM a\nSHELL [\"ksh\", \"-c\"]\nRUN a\n", {{"ksh", false, "a", {{3, 5}}}}},
        {"RUN before FROM is sh", "RUN a\n", {{"sh", false, "a", {{1, 5}}}}},
        // Hadolint's shell pragma counts as a SHELL of its stage, from the next instruction on.
        {"shell pragmas",
         "FROM w\n# hadolint shell=powershell\nRUN a\nFROM alpine\n  #  hadolint shell=bash\n\nRUN b\n"
         "# hadolint shell=sh\nRUN c\n",
         {{"bash", false, "b", {{7, 5}}}, {"sh", false, "c", {{9, 5}}}}},
        {"a pragma is no pragma with other text",
         "FROM w\n# hadolint shell=pwsh now\nRUN a\n",
         {{"sh", false, "a", {{3, 5}}}}},
    });
}

TEST(RunScripts, WindowsStagesRunNoShellUnlessTheirShellIsOne) {
    expect_walks({
        {"Windows images",
         "FROM mcr.microsoft.com/windows/nanoserver:ltsc2022\nRUN setx PATH x\n"
         "FROM mcr.microsoft.com/windows:ltsc2019\nRUN a\nFROM mcr.microsoft.com/dotnet/sdk:8.0-nanoserver-ltsc2022\n"
         "RUN b\nFROM mongo:7-windowsservercore\nRUN c\n",
         {}},
        {"through the global build argument FROM names",
         "ARG X=1 BASE=mcr.microsoft.com/windows/servercore:ltsc2022\nFROM ${BASE} AS build\nRUN a\nFROM build\nRUN b\n",
         {}},
        {"a SHELL naming bash or sh brings the analysis back",
         "FROM mcr.microsoft.com/windows/servercore:ltsc2022\nSHELL [\"bash\", \"-c\"]\nRUN a\n"
         "FROM mcr.microsoft.com/windows/servercore:ltsc2022\n# hadolint shell=sh\nRUN b\n",
         {{"bash", false, "a", {{3, 5}}}, {"sh", false, "b", {{6, 5}}}}},
        // Controls: other images, also named through a build argument.
        {"not Windows",
         "ARG BASE=debian\nFROM $BASE\nRUN a\nFROM mcr.microsoft.com/dotnet/sdk:8.0\nRUN b\n",
         {{"sh", false, "a", {{3, 5}}}, {"sh", false, "b", {{5, 5}}}}},
    });
}

TEST(RunScripts, PreludeFromArgAndEnv) {
    // One export line per name, sorted by byte, taken from the stage's ARG and ENV instructions
    // before the RUN and from the stage it builds on. Invalid names are dropped, as are ARGs
    // before the first FROM.
    expect_walks({
        {"names in byte order",
         "FROM a\nARG VERSION\nENV PATH=/opt/bin:$PATH HOME=/root\nRUN x\n",
         {{"sh", false, "export HOME\nexport PATH\nexport VERSION\nx", {{4, 5}}}}},
        {"only valid names; legacy ENV form",
         "FROM a\nENV 1BAD=x GOOD=y\nENV MY_VAR value\nRUN x\n",
         {{"sh", false, "export GOOD\nexport MY_VAR\nx", {{4, 5}}}}},
        {"ARG before FROM is not declared in the stage", "ARG V=1\nFROM a\nRUN x\n", {{"sh", false, "x", {{3, 5}}}}},
        {"a stage built on a named stage inherits its names",
         "FROM a AS one\nARG ONE\nFROM one\nENV TWO=2\nRUN x\nFROM b\nRUN y\n",
         {{"sh", false, "export ONE\nexport TWO\nx", {{5, 5}}}, {"sh", false, "y", {{7, 5}}}}},
        {"every word of an ARG declares a name",
         "FROM a\nARG a b=set\nRUN x\n",
         {{"sh", false, "export a\nexport b\nx", {{3, 5}}}}},
        {"names declared after a RUN do not reach it",
         "FROM a\nRUN x\nARG LATE\nRUN y\n",
         {{"sh", false, "x", {{2, 5}}}, {"sh", false, "export LATE\ny", {{4, 5}}}}},
    });
    const std::vector<AnalysedRun> runs = scripts_of("FROM a\nARG A\nARG B\nRUN x\n");
    ASSERT_EQ(runs.size(), 1u);
    // prelude_lines counts the export lines placed ahead of the script, two here.
    EXPECT_EQ(runs[0].script.prelude_lines, 2u);
}

TEST(RunScripts, ShellFormTextAndLineMap) {
    // Continuation lines map to column 1, and comment lines inside them are left out. The script
    // starts right after the flags, here at the backslash in column 44. "RUN", two blanks, a tab
    // and a blank put "echo" at column 8, and the two bytes of "é" put "b" at byte column 12.
    expect_walks({
        {"continuations map to column 1",
         "FROM a\nRUN a \\\n    && b\n",
         {{"sh", false, "a \\\n    && b", {{2, 5}, {3, 1}}}}},
        {"comment lines inside a continuation are left out",
         "FROM a\nRUN a \\\n  # note\n  && b\n",
         {{"sh", false, "a \\\n  && b", {{2, 5}, {4, 1}}}}},
        {"the script starts after the flags",
         "FROM a\nRUN --mount=type=cache,target=/root/.cache \\\n  apt-get update\n",
         {{"sh", false, "\\\n  apt-get update", {{2, 44}, {3, 1}}}}},
        {"leading blanks are skipped", "FROM a\nRUN  \t echo hi\n", {{"sh", false, "echo hi", {{2, 8}}}}},
        {"carriage returns before line feeds are dropped, columns kept",
         "FROM a\r\nRUN a \\\r\n  && b\r\n",
         {{"sh", false, "a \\\n  && b", {{2, 5}, {3, 1}}}}},
        {"the last line without a line feed", "FROM a\nRUN a", {{"sh", false, "a", {{2, 5}}}}},
        {"a heredoc after other text is part of the shell form",
         "FROM a\nRUN cat <<EOF > /x\nhello\nEOF\n",
         {{"sh", false, "cat <<EOF > /x\nhello\nEOF", {{2, 5}, {3, 1}, {4, 1}}}}},
        {"non-ASCII text before the script keeps byte columns",
         "FROM a\nRUN --x=\xc3\xa9 b\n",
         {{"sh", false, "b", {{2, 12}}}}},
    });
}

// Docker continues a line whose escape is followed by blanks; the shell
// would read an escaped blank and end the line there.
TEST(RunScripts, BlanksAfterAContinuationEscapeAreDropped) {
    expect_walks({
        {"blanks and tabs",
         "FROM a\nRUN a \\  \n  && b \\\t\n  && c\n",
         {{"sh", false, "a \\\n  && b \\\n  && c", {{2, 5}, {3, 1}, {4, 1}}}}},
        {"with a carriage return",
         "FROM a\r\nRUN a \\ \r\n  && b\r\n",
         {{"sh", false, "a \\\n  && b", {{2, 5}, {3, 1}}}}},
        {"an escaped backslash is no escape", "FROM a\nRUN echo a\\\\ \n", {{"sh", false, "echo a\\\\ ", {{2, 5}}}}},
        {"here-document lines stay as written",
         "FROM a\nRUN cat <<EOF > /x\nhello \\ \nEOF\n",
         {{"sh", false, "cat <<EOF > /x\nhello \\ \nEOF", {{2, 5}, {3, 1}, {4, 1}}}}},
    });
}

// The script is the body alone, with its final line feed, and has one map entry per body line,
// starting on the line after RUN. With <<- the leading tabs are stripped and columns point past
// them, so two tabs give column 3. The prelude goes before the body and adds no map entries.
TEST(RunScripts, HeredocForm) {
    expect_walks({
        {"the body with one entry per line",
         "FROM a\nRUN <<EOF\nset -e\necho a\necho b\nEOF\n",
         {{"sh", false, "set -e\necho a\necho b\n", {{3, 1}, {4, 1}, {5, 1}}}}},
        {"<<- entries point past the tabs",
         "FROM a\nRUN <<-EOF\n\techo a\n\t\techo b\n\tEOF\n",
         {{"sh", false, "echo a\necho b\n", {{3, 2}, {4, 3}}}}},
        {"a program before the operator is still the heredoc form",
         "FROM a\nRUN python3 <<EOF\nprint(1)\nEOF\n",
         {{"sh", false, "print(1)\n", {{3, 1}}}}},
        {"the prelude goes before the body",
         "FROM a\nARG X\nRUN <<EOF\necho $X\nEOF\n",
         {{"sh", false, "export X\necho $X\n", {{4, 1}}}}},
    });
}

TEST(RunScripts, FormsThatAreNotAnalysed) {
    // Each of these forms yields no analysed RUN at all.
    expect_walks({
        {"empty heredoc body", "FROM a\nRUN <<EOF\nEOF\n", {}},
        {"nothing after the keyword", "FROM a\nRUN\n", {}},
        {"exec form", "FROM a\nRUN [\"sh\", \"-c\", \"x\"]\n", {}},
        {"ONBUILD RUN", "FROM a\nONBUILD RUN x\n", {}},
    });
}

TEST(RunScripts, VariableNames) {
    // A valid name starts with an ASCII letter or underscore and continues with letters, digits or
    // underscores; the empty string and the two bytes of "é" fail.
    EXPECT_TRUE(is_shell_variable_name("_a1"));
    EXPECT_TRUE(is_shell_variable_name("PATH"));
    EXPECT_FALSE(is_shell_variable_name(""));
    EXPECT_FALSE(is_shell_variable_name("1A"));
    EXPECT_FALSE(is_shell_variable_name("A-B"));
    EXPECT_FALSE(is_shell_variable_name("\xc3\xa9"));
    EXPECT_EQ(format_export_lines({}), "");
    // Each name becomes "export NAME" and a line feed, so an empty list gives an empty string, and
    // appending adds lines after the existing text.
    EXPECT_EQ(format_export_lines({"A", "B"}), "export A\nexport B\n");
    std::string prelude = "export A\n";
    append_export_lines(prelude, {"C"});
    EXPECT_EQ(prelude, "export A\nexport C\n");
}

TEST(RunScripts, TheWalkStopsWhenAsked) {
    const std::string text = "FROM a\nRUN a\nRUN b\nRUN c\n";
    std::vector<std::uint64_t> lines;
    walk_run_scripts(text, parse_dockerfile_instructions(text), [&](AnalysedRun run) {
        // run.line is the Dockerfile line of the RUN keyword, 2 and 3 here.
        lines.push_back(run.line);
        return lines.size() < 2;
    });
    EXPECT_EQ(lines, (std::vector<std::uint64_t>{2, 3}));
}

}  // namespace
}  // namespace kilnar
