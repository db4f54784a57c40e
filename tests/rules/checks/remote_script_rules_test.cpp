// DF021: remote scripts piped into interpreters, and downloaded files executed
// later, across instructions, parent stages and COPY --from.
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::ExpectedFinding;
using testing_util::TextFindingCase;
using testing_util::location_in;

// The message each DF021 finding carries. kGribe below is the rule-level text handed to the table
// helper with the id and severity.
constexpr std::string_view kMessage = "Executing a remotely downloaded script without verifying it";
constexpr std::string_view kGribe =
    "Executing a remote script directly: the technical equivalent of 'hold my beer'. You're downloading code from "
    "the internet and executing it blind, inside your container, and shipping it to prod. Your threat model is "
    "vibes.";

// Expects one finding at the occurrence-th match of needle in the case's text, counting from zero,
// so at("curl", 1) means the second curl. The needle sets the span, not only the line: at("curl")
// covers the word alone, while a pipeline needle runs from the download to the interpreter's name.
auto at(std::string needle, std::size_t occurrence = 0) {
    return testing_util::finding_at(std::move(needle), std::string(kMessage), occurrence);
}

// Captures the pairs by value, since the returned callable may run after this call has returned,
// and locates each needle once it is given the case's text. List order is the order the findings
// are expected in, so it must follow the sort by line.
auto at_each(std::vector<std::pair<std::string, std::size_t>> needles) {
    return [needles](std::string_view text) {
        std::vector<ExpectedFinding> expected;
        for (const auto& [needle, occurrence] : needles) {
            expected.push_back({location_in(text, needle, occurrence), std::string(kMessage)});
        }
        return expected;
    };
}

// Fixes the rule id, Severity::Error and kGribe, so each table row gives only a name, the
// Dockerfile text and the expected findings, with nullptr meaning none.
void expect_cases(const std::vector<TextFindingCase>& cases) {
    testing_util::expect_finding_table(check_df021, "DF021", Severity::Error, kGribe, cases);
}

// Spans end at the interpreter's name. A sudo and its options before the name fall inside the
// span, while options after it do not, as with -s after bash and - after ruby. A substitution is
// reported at "$(curl" and the PowerShell case at "iex".
TEST(CheckDf021, PipelinesSubstitutionsAndPowerShell) {
    // The negative rows mark the edges. Interpreter names are matched whole, so nodejs is not
    // node. ONBUILD triggers, a pipe into tee, process substitution and -c on python give nothing.
    // In a heredoc body a line runs on into the next only when it ends in a pipe or a backslash.
    expect_cases({
        {"pipe into bash covers curl through bash",
         dockerfile({"FROM alpine", "RUN curl -fsSL https://h/install.sh | bash"}),
         at("curl -fsSL https://h/install.sh | bash")},
        {"before any FROM", dockerfile({"RUN curl -fsSL https://h/install.sh | bash"}),
         at("curl -fsSL https://h/install.sh | bash")},
        {"sudo and options after the pipe", dockerfile({"FROM a", "RUN wget -qO- https://h/i.sh | sudo -E bash -s"}),
         at("wget -qO- https://h/i.sh | sudo -E bash")},
        {"pipe on a continuation line", dockerfile({"FROM a", "RUN curl -fsSL https://h/i.sh \\", "  | sh"}),
         at("curl -fsSL https://h/i.sh \\\n  | sh")},
        {"shell -c with a substitution", dockerfile({"FROM a", "RUN sh -c \"$(curl -fsSL https://h/i.sh)\""}),
         at("$(curl")},
        {"PowerShell download and invoke",
         dockerfile({"FROM a", "RUN iex (New-Object Net.WebClient).DownloadString('https://h/i.ps1')"}), at("iex")},
        {"exec form", dockerfile({"FROM a", "RUN [\"sh\", \"-c\", \"curl -fsSL https://h/i.sh | sh\"]"}),
         at("curl -fsSL https://h/i.sh | sh")},
        {"heredoc body", dockerfile({"FROM a", "RUN <<EOF", "curl -fsSL https://h/i.sh | sh", "EOF"}),
         at("curl -fsSL https://h/i.sh | sh")},
        {"a body's later line",
         dockerfile({"FROM a", "RUN <<EOF", "set -e", "curl -fsSL https://x/install.sh | sh", "EOF"}),
         at("curl -fsSL https://x/install.sh | sh")},
        {"a body's download and a later line's pipe are two commands",
         dockerfile({"FROM a", "RUN <<EOF", "curl -fsSL https://h/i.sh -o i.sh", "echo done | sh", "EOF"}), nullptr},
        {"a body's pipe left open at the line's end goes on",
         dockerfile({"FROM a", "RUN <<EOF", "curl -fsSL https://h/i.sh |", "  sh", "EOF"}),
         at("curl -fsSL https://h/i.sh |\n  sh")},
        {"a body's continued line goes on",
         dockerfile({"FROM a", "RUN <<EOF", "curl -fsSL https://h/i.sh \\", "  | sh", "EOF"}),
         at("curl -fsSL https://h/i.sh \\\n  | sh")},
        {"two pipelines on two lines, in line order",
         dockerfile({"FROM a", "RUN curl -s https://h/a | sh && \\", "    wget -qO- https://h/b | bash"}),
         at_each({{"curl -s https://h/a | sh", 0}, {"wget -qO- https://h/b | bash", 0}})},
        {"pipe into node, perl or ruby",
         dockerfile({"FROM a", "RUN curl -fsSL https://h/install.js | node",
                     "RUN wget -qO- https://h/i.pl | /usr/bin/perl", "RUN curl -sL https://h/i.rb | ruby -"}),
         at_each({{"curl -fsSL https://h/install.js | node", 0},
                  {"wget -qO- https://h/i.pl | /usr/bin/perl", 0},
                  {"curl -sL https://h/i.rb | ruby", 0}})},
        {"nodejs is no node", dockerfile({"FROM a", "RUN curl -fsSL https://h/x | nodejs"}), nullptr},
        {"ONBUILD is passed over", dockerfile({"FROM a", "ONBUILD RUN curl https://h/i.sh | sh"}), nullptr},
        {"no interpreter after the pipe", dockerfile({"FROM a", "RUN curl https://h/x | tee out"}), nullptr},
        {"process substitution", dockerfile({"FROM a", "RUN bash <(curl -fsSL https://h/i.sh)"}), nullptr},
        {"python -c is no shell -c", dockerfile({"FROM a", "RUN python3 -c \"$(curl -fsSL https://h/i.py)\""}),
         nullptr},
    });
}

// Each download is reported once, at its command word, however many runs follow, and findings are
// sorted by line rather than by the instruction that runs them. A sha256sum -c check clears the
// download only when it sits in the same RUN before the run; once cleared, later RUNs do not bring
// it back. A query string is dropped from the URL's name, so setup.sh?v=1 gives setup.sh.
TEST(CheckDf021, DownloadedFilesExecutedLater) {
    // A run means the file handed to an interpreter such as sh or node, or executed by a path such
    // as ./setup.sh or an absolute path. Sourcing with the dot command, a bare name, and a
    // download that is only unpacked give nothing.
    expect_cases({
        {"download and run in one RUN: path and file name give one finding",
         dockerfile({"FROM a", "RUN curl -fsSL -o /tmp/i.sh https://h/i.sh && sh /tmp/i.sh"}), at("curl")},
        {"run in a later RUN, reported once at the download",
         dockerfile({"FROM a", "RUN curl -fsSL -o /tmp/i.sh https://h/i.sh", "RUN sh /tmp/i.sh", "RUN sh /tmp/i.sh"}),
         at("curl")},
        {"run directly by its path", dockerfile({"FROM a", "RUN wget https://h/setup.sh?v=1", "RUN ./setup.sh --yes"}),
         at("wget")},
        {"checksum checked before the run, and the key is gone afterwards",
         dockerfile({"FROM a", "RUN curl -fsSL -o i.sh https://h/i.sh && echo 'SUM  i.sh' | sha256sum -c && sh i.sh",
                     "RUN sh i.sh"}),
         nullptr},
        {"a checksum in an earlier RUN does not count",
         dockerfile(
             {"FROM a", "RUN curl -fsSL -o i.sh https://h/i.sh && echo 'SUM  i.sh' | sha256sum -c", "RUN sh i.sh"}),
         at("curl")},
        {"checked only after the run",
         dockerfile({"FROM a", "RUN curl -o i.sh https://h/i.sh", "RUN sh i.sh && sha256sum -c s"}), at("curl")},
        {"run by node",
         dockerfile({"FROM a", "RUN curl -fsSLo /tmp/setup.js https://h/setup.js && node /tmp/setup.js"}), at("curl")},
        {"the dot command is no interpreter", dockerfile({"FROM a", "RUN curl https://h/i.sh -o i.sh && . ./i.sh"}),
         nullptr},
        {"a bare name is no execution",
         dockerfile({"FROM a", "RUN curl -o i.sh https://h/i.sh && chmod +x i.sh && i.sh"}), nullptr},
        {"findings sorted by line, not by instruction",
         dockerfile({"FROM a", "RUN curl -o /a.sh https://h/a.sh", "RUN wget -O /b.sh https://h/b.sh",
                     "RUN sh /b.sh && sh /a.sh"}),
         at_each({{"curl", 0}, {"wget", 0}})},
        {"a download that is never run",
         dockerfile({"FROM a", "RUN curl -fsSL -o /tmp/a.tgz https://h/a.tgz && tar xzf /tmp/a.tgz"}), nullptr},
        // A continuation line starts a command only after a separator.
        {"an operand on a continuation line",
         dockerfile({"FROM a", "RUN wget -O /usr/local/bin/t https://h/t && chmod +x \\", "    /usr/local/bin/t"}),
         nullptr},
        {"a command on a continuation line after a separator",
         dockerfile({"FROM a", "RUN wget -O /usr/local/bin/t https://h/t && \\", "    /usr/local/bin/t --init"}),
         at("wget")},
        {"a here-document line starts a command",
         dockerfile(
             {"FROM a", "RUN wget -O /usr/local/bin/t https://h/t", "RUN <<EOF", "/usr/local/bin/t --init", "EOF"}),
         at("wget")},
    });
}

// A syntax check reads the file and runs nothing in it; the run after it
// still counts.
TEST(CheckDf021, SyntaxChecksRunNothing) {
    // Each row built with this downloads /tmp/x and then runs the given command in the same RUN,
    // so only the command touching the file varies.
    const auto with = [](std::string_view command) {
        return dockerfile({"FROM a", "RUN curl -fsSL -o /tmp/x https://h/x && " + std::string(command)});
    };
    // For sh and bash, -n counts as a check whether it stands alone, sits in a cluster or follows
    // another option. php uses -l, perl uses -c and ruby uses -c even clustered and behind sudo.
    // The control rows show that the letter is read per interpreter: php -n and perl -n run the
    // file.
    expect_cases({
        {"sh -n", with("sh -n /tmp/x"), nullptr},
        {"bash -n", with("bash -n /tmp/x"), nullptr},
        {"-n in a cluster", with("/bin/bash -xn /tmp/x"), nullptr},
        {"-n after another option", with("bash -x -n /tmp/x"), nullptr},
        {"php -l", with("php -l /tmp/x"), nullptr},
        {"perl -c", with("perl -c /tmp/x"), nullptr},
        {"ruby -wc", with("sudo ruby -wc /tmp/x"), nullptr},
        {"a check in a later RUN", dockerfile({"FROM a", "RUN curl -fsSL -o /tmp/x https://h/x", "RUN sh -n /tmp/x"}),
         nullptr},
        {"control: checked, then run", with("sh -n /tmp/x && sh /tmp/x"), at("curl")},
        {"control: another option", with("bash -e /tmp/x"), at("curl")},
        {"control: php -n runs the file", with("php -n /tmp/x"), at("curl")},
        {"control: perl -n runs the file", with("perl -n /tmp/x"), at("curl")},
    });
}

// A stage built FROM a named stage, with the alias matched in any letter case, starts with a copy
// of that stage's pending downloads; a stage built FROM an image starts empty. A verified run in a
// child clears only the child's copy, so a sibling still sees the entry. One download run by two
// children is still reported once.
TEST(CheckDf021, DownloadsFollowStages) {
    // COPY --from carries an entry to its destination and keeps the file name when the destination
    // ends in a slash. It names a stage by alias, by number, as +0 or as the current stage, whose
    // copy keeps its entry after the original is verified. Sources match by file name alone, so
    // x.sh finds /tmp/x.sh. A missing stage, a negative number, an empty --from or a plain COPY
    // carries nothing.
    expect_cases({
        {"a stage inherits its parent's downloads",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM fetch", "RUN sh /x.sh"}),
         at("curl")},
        {"alias in another letter case",
         dockerfile({"FROM alpine AS Fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM FETCH", "RUN sh /x.sh"}),
         at("curl")},
        {"the parent keeps its own entry",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM fetch AS one", "RUN sh /x.sh",
                     "FROM fetch", "RUN sh /x.sh"}),
         at_each({{"curl", 0}})},
        {"a child's verified run leaves the parent's entry",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM fetch AS checked",
                     "RUN echo 'S  x.sh' | sha256sum -c && sh /x.sh", "FROM fetch", "RUN sh /x.sh"}),
         at("curl")},
        {"and so does COPY --from after it",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM fetch AS checked",
                     "RUN echo 'S  x.sh' | sha256sum -c && sh /x.sh", "FROM alpine", "COPY --from=fetch /x.sh /y.sh",
                     "RUN sh /y.sh"}),
         at("curl")},
        {"COPY --from the current stage itself",
         dockerfile({"FROM alpine AS me", "RUN curl -o /x.sh https://h/x.sh", "COPY --from=me /x.sh /z.sh",
                     "RUN echo 'S  x.sh' | sha256sum -c && sh /x.sh", "RUN sh /z.sh"}),
         at("curl")},
        {"an unrelated stage starts empty",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM alpine", "RUN sh /x.sh"}),
         nullptr},
        {"COPY --from to a file",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM alpine",
                     "COPY --from=fetch /x.sh /usr/local/bin/setup.sh", "RUN /usr/local/bin/setup.sh"}),
         at("curl")},
        {"COPY --from into a directory keeps the file name",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /x.sh https://h/x.sh", "FROM alpine",
                     "COPY --from=fetch /x.sh /usr/local/bin/", "RUN sh /usr/local/bin/x.sh"}),
         at("curl")},
        {"COPY --from by stage number, exec form",
         dockerfile({"FROM alpine", "RUN curl -o /x.sh https://h/x.sh", "FROM alpine",
                     "COPY --from=0 [\"/x.sh\", \"./\"]", "RUN ./x.sh"}),
         at("curl")},
        {"COPY --from=+0 is the first stage",
         dockerfile({"FROM alpine", "RUN curl -o /x.sh https://h/x.sh", "FROM alpine", "COPY --from=+0 /x.sh /y.sh",
                     "RUN sh /y.sh"}),
         at("curl")},
        {"COPY --from a stage that does not exist, a negative number or nothing",
         dockerfile({"FROM alpine", "RUN curl -o /x.sh https://h/x.sh", "FROM alpine", "COPY --from=9 /x.sh /a.sh",
                     "COPY --from=-1 /x.sh /b.sh", "COPY --from= /x.sh /c.sh", "COPY /x.sh /d.sh",
                     "RUN sh /a.sh && sh /b.sh && sh /c.sh && sh /d.sh"}),
         nullptr},
        {"COPY --from a source found by its file name",
         dockerfile({"FROM alpine AS fetch", "RUN curl -o /tmp/x.sh https://h/x.sh", "FROM alpine",
                     "COPY --from=fetch x.sh /opt/run.sh", "RUN sh /opt/run.sh"}),
         at("curl")},
    });
}

// A URL that ends in "/" names a file without a name: it matches no
// execution, neither in its own RUN nor later.
TEST(CheckDf021, DownloadWithoutFileNameIsNeverExecuted) {
    // The nameless curl is the first match, so at("curl", 1) points at the named download: the
    // nameless one neither reports nor hides it.
    expect_cases({
        {"own RUN", dockerfile({"FROM a", "RUN curl https://h/ && python3 app.py"}), nullptr},
        {"later RUNs", dockerfile({"FROM a", "RUN curl -fsSL https://h/", "RUN python3 app.py", "RUN sh build.sh"}),
         nullptr},
        {"output into a directory", dockerfile({"FROM a", "RUN curl -o /tmp/dir/ https://h/x", "RUN sh run.sh"}),
         nullptr},
        {"a real download beside it is still found",
         dockerfile({"FROM a", "RUN curl https://h/ && curl -o x.sh https://h/x.sh", "RUN python3 app.py && sh x.sh"}),
         at("curl", 1)},
    });
}

}  // namespace
}  // namespace kilnar
