// DF066: Bash-only syntax in a stage without a SHELL instruction.
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::TextFindingCase;
using testing_util::run_check;

// Builds the expected DF066 message. The description goes in parentheses, and the tail depends on
// the stage. From scratch, it says no SHELL instruction is set; otherwise it says there is no
// explicit SHELL in this stage. For ("declare builtin", false), the result is "RUN uses
// bash-specific syntax (declare builtin) without an explicit SHELL in this stage".
std::string command_message(std::string_view description, bool from_scratch) {
    return "RUN uses bash-specific syntax (" + std::string(description) +
           (from_scratch ? ") but no SHELL instruction is set" : ") without an explicit SHELL in this stage");
}

// Each expected finding is identified by the text it should point at, such as "[[" or "${!",
// together with its message, rather than by a line and column.
auto at(std::string needle, std::string message) {
    return testing_util::finding_at(std::move(needle), std::move(message));
}

// Every case in this file runs the DF066 check at Warning severity. A case whose expectation is
// nullptr expects no finding at all.
void expect_cases(const std::vector<TextFindingCase>& cases) {
    testing_util::expect_finding_table(check_df066, "DF066", Severity::Warning, "", cases);
}

TEST(CheckDf066, BashOnlyConstructs) {
    const std::string brackets = command_message("double-bracket conditional", false);
    // A RUN before any FROM is still checked. Builtins count only at a command position, such as
    // the start of the script or after &&, so "echo declare" is silent. When one RUN holds several
    // constructs, a single finding is expected: the one earliest in the rule's table, not in the
    // text. So [[ wins over an earlier declare or ${!. &> counts only outside quotes and not after
    // a backslash, and &>> is reported at its &>.
    expect_cases({
        {"double brackets", dockerfile({"FROM debian", "RUN if [[ -f /x ]]; then echo y; fi"}), at("[[", brackets)},
        {"before any FROM", dockerfile({"RUN [[ -f /x ]]"}), at("[[", brackets)},
        {"source", dockerfile({"FROM debian", "RUN source /env"}),
         at("source", command_message("source builtin (use '.' in POSIX sh)", false))},
        {"declare", dockerfile({"FROM debian", "RUN declare -a a"}),
         at("declare", command_message("declare builtin", false))},
        {"mapfile after &&", dockerfile({"FROM debian", "RUN true && mapfile -t a < f"}),
         at("mapfile", command_message("mapfile builtin", false))},
        {"readarray in a heredoc line", dockerfile({"FROM debian", "RUN <<EOF", "set -e", "readarray -t a < f", "EOF"}),
         at("readarray", command_message("readarray builtin", false))},
        {"table order wins over text order", dockerfile({"FROM debian", "RUN declare x; [[ -f y ]]"}),
         at("[[", brackets)},
        {"not at a command position", dockerfile({"FROM debian", "RUN echo declare"}), nullptr},
        {"indirect expansion", dockerfile({"FROM debian", "RUN echo ${!name}"}),
         at("${!", command_message("indirect variable expansion", false))},
        {"a command row comes first", dockerfile({"FROM debian", "RUN echo ${!n} && [[ -n x ]]"}), at("[[", brackets)},
        {"combined redirection", dockerfile({"FROM debian", "RUN make &> build.log"}),
         at("&>", command_message("combined stdout/stderr redirection", false))},
        {"appending combined redirection", dockerfile({"FROM debian", "RUN make &>> build.log"}),
         at("&>", command_message("combined stdout/stderr redirection", false))},
        {"quoted &>", dockerfile({"FROM debian", "RUN echo '&>'"}), nullptr},
        {"escaped &>", dockerfile({"FROM debian", "RUN echo a \\&> b"}), nullptr},
        {"double-quoted &>", dockerfile({"FROM debian", "RUN echo \"a \\\" &> b\""}), nullptr},
        {"&> after a closed quote", dockerfile({"FROM debian", "RUN echo 'a' \"b\" &> c"}),
         at("&>", command_message("combined stdout/stderr redirection", false))},
        {"POSIX redirection", dockerfile({"FROM debian", "RUN cmd >log 2>&1"}), nullptr},
    });
}

TEST(CheckDf066, ShellsThatAreDeclaredOrExplicit) {
    const std::string brackets = command_message("double-bracket conditional", false);
    expect_cases({
        {"any SHELL silences the stage", dockerfile({"FROM debian", "SHELL [\"/bin/sh\", \"-c\"]", "RUN [[ -f x ]]"}),
         nullptr},
        {"even in shell form", dockerfile({"FROM debian", "SHELL /bin/sh -c", "RUN [[ -f x ]]"}), nullptr},
        {"inherited through an alias",
         dockerfile({"FROM debian AS base", "SHELL [\"/bin/bash\", \"-c\"]", "FROM base", "RUN [[ -f x ]]"}), nullptr},
        {"a new stage from an outside image starts over",
         dockerfile({"FROM debian", "SHELL [\"/bin/bash\", \"-c\"]", "FROM debian", "RUN [[ -f x ]]"}),
         at("[[", brackets)},
        // Hadolint's shell pragma declares the stage's shell as SHELL would.
        {"a shell pragma", dockerfile({"FROM debian", "# hadolint shell=bash", "RUN [[ -f x ]]"}), nullptr},
        {"a shell pragma after the RUN", dockerfile({"FROM debian", "RUN [[ -f x ]]", "# hadolint shell=bash"}),
         at("[[", brackets)},
        {"an ignore pragma declares no shell",
         dockerfile({"FROM debian", "# hadolint ignore=DL4006", "RUN [[ -f x ]]"}), at("[[", brackets)},
        {"bash -c argument", dockerfile({"FROM debian", "RUN bash -c 'source /etc/profile && mapfile -t a < f'"}),
         nullptr},
        {"bash -lc by path", dockerfile({"FROM debian", "RUN /bin/bash -lc '[[ -f x ]]'"}), nullptr},
        {"bash --command", dockerfile({"FROM debian", "RUN bash --norc --command \"declare -a x\""}), nullptr},
        {"sh -c: the brackets follow a quote", dockerfile({"FROM debian", "RUN sh -c '[[ -f x ]]'"}), nullptr},
        {"only the argument is masked", dockerfile({"FROM debian", "RUN bash -c 'source x' && [[ -f y ]]"}),
         at("[[", brackets)},
        {"a script ends the options", dockerfile({"FROM debian", "RUN bash -x script.sh && [[ -f y ]]"}),
         at("[[", brackets)},
        {"bash shebang heredoc", dockerfile({"FROM debian", "RUN <<EOF", "#!/usr/bin/env bash", "declare -a x", "EOF"}),
         nullptr},
        {"sh shebang heredoc", dockerfile({"FROM debian", "RUN <<EOF", "#!/bin/sh", "declare -a x", "EOF"}),
         at("declare", command_message("declare builtin", false))},
    });
}

TEST(CheckDf066, BusyBoxAndScratchStages) {
    // The cases show that alpine and busybox images accept [[, source and &> but not declare.
    // These images are recognized through a library/ prefix, a registry port and a digest, but
    // alpine/git and myalpine do not count. The flag passes through an alias whose case differs. A
    // scratch stage, directly or through an alias, switches the message to the scratch wording.
    expect_cases({
        {"alpine understands [[ and source", dockerfile({"FROM alpine:3.20", "RUN [[ -f x ]] && source y"}), nullptr},
        {"but not declare", dockerfile({"FROM alpine:3.20", "RUN declare -a a"}),
         at("declare", command_message("declare builtin", false))},
        {"busybox and &>", dockerfile({"FROM library/busybox", "RUN echo hi &> /dev/null"}), nullptr},
        {"registry with port and digest", dockerfile({"FROM registry:5000/alpine@sha256:abc", "RUN source y"}),
         nullptr},
        {"alpine/git is no alpine", dockerfile({"FROM alpine/git", "RUN source y"}),
         at("source", command_message("source builtin (use '.' in POSIX sh)", false))},
        {"myalpine", dockerfile({"FROM myalpine", "RUN [[ x ]]"}),
         at("[[", command_message("double-bracket conditional", false))},
        {"the flag is inherited", dockerfile({"FROM busybox AS b", "FROM B", "RUN source y"}), nullptr},
        {"scratch wording", dockerfile({"FROM scratch", "RUN source /env"}),
         at("source", command_message("source builtin (use '.' in POSIX sh)", true))},
        {"scratch through an alias", dockerfile({"FROM scratch AS s", "FROM s", "RUN echo ${!x}"}),
         at("${!", command_message("indirect variable expansion", true))},
    });
}

TEST(CheckDf066, HugeAliasBeforeManyInstructions) {
    // A 1 MiB alias is carried across 20,000 RUN instructions before the second stage looks it up.
    // The busybox flag must still arrive, so source yields no finding.
    const std::string alias(1 << 20, 'b');
    std::string text = "FROM busybox AS " + alias + "\n";
    for (int i = 0; i < 20000; ++i) text += "RUN x\n";
    text += "FROM " + alias + "\nRUN source y\n";
    EXPECT_TRUE(run_check(check_df066, text).empty());
}

TEST(CheckDf066, GribeTexts) {
    // Returns the gribe of the single finding, or a marker string. Any count other than one then
    // fails the comparison with a readable value.
    const auto gribe_of = [](const std::string& text) {
        const std::vector<Finding> findings = run_check(check_df066, text);
        return findings.size() == 1 ? findings[0].gribe : std::string("no single finding");
    };
    // Each construct has its own gribe. The [[ text speaks of base-image metadata, while a scratch
    // stage's text says there is no Bash SHELL and names the exact SHELL line to add.
    EXPECT_EQ(gribe_of(dockerfile({"FROM debian", "RUN if [[ -f /x ]]; then echo y; fi"})),
              "'[[' requires Bash, but shell behavior currently depends on external base-image metadata. Declare the "
              "Bash SHELL explicitly.");
    EXPECT_EQ(gribe_of(dockerfile({"FROM scratch", "RUN source /env"})),
              "'source' is bash syntax, but this stage has no Bash SHELL. Set `SHELL [\"/bin/bash\", \"-c\"]` before "
              "this RUN.");
    EXPECT_EQ(gribe_of(dockerfile({"FROM debian", "RUN echo ${!x}"})),
              "'${!' is bash syntax. Set an explicit Bash SHELL before using it.");
    // For &>, the gribe offers the POSIX form >file 2>&1 instead of naming Bash.
    EXPECT_EQ(gribe_of(dockerfile({"FROM debian", "RUN a &> b"})),
              "'&>' is not portable POSIX redirection. Declare a shell that supports it, or use `>file 2>&1`.");
}

}  // namespace
}  // namespace kilnar
