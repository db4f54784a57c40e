// DF057: pipes that can hide a failure while pipefail is off.
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::TextFindingCase;

constexpr std::string_view kBaseImage =
    "RUN with pipe relies on external base-image SHELL behavior \u2014 declare pipefail explicitly";
constexpr std::string_view kKnownShell =
    "RUN with pipe but no pipefail \u2014 failed commands in the pipe are silently ignored";
// The rule's long description. expect_cases passes it once for every table, while each row names
// only the short message it expects.
constexpr std::string_view kGribe =
    "This pipeline can hide a failure from an earlier command. Enable pipefail before the pipeline.";

// One finding on the `occurrence`-th "|" of the text.
auto pipe_at(std::size_t occurrence, std::string_view message) {
    // occurrence counts from zero over the "|" characters of the Dockerfile text, including those
    // in comments and quotes. In the marker-word row, the four RUNs before hold pipes 0 to 3, so
    // pipe_at(4, ...) names the pipe after $envx, which lacks the colon of $Env:.
    return testing_util::finding_at("|", std::string(message), occurrence);
}

// Every table runs through here with check_df057, the DF057 id and Warning severity. A row is a
// label, the Dockerfile text and the one expected finding, or nullptr where the file must give
// none.
void expect_cases(const std::vector<TextFindingCase>& cases) {
    testing_util::expect_finding_table(check_df057, "DF057", Severity::Warning, kGribe, cases);
}

// An exec-form SHELL decides by its options. -o pipefail, as two words or run together, clears the
// pipe, and so do PowerShell and cmd shells, whatever their path or case. PowerShell marker words
// in a RUN count only while no shell is declared, and a later SHELL replaces an earlier one.
TEST(DF057, TheStageShellDecides) {
    expect_cases({
        {"base image shell", dockerfile({"FROM alpine", "RUN curl -fsSL $URL | tar xz"}), pipe_at(0, kBaseImage)},
        {"before any FROM", dockerfile({"RUN a | b"}), pipe_at(0, kBaseImage)},
        {"declared shell without pipefail",
         dockerfile({"FROM alpine", "SHELL [\"/bin/ash\", \"-c\"]", "RUN curl -fsSL $URL | tar xz"}),
         pipe_at(0, kKnownShell)},
        {"declared with -o pipefail",
         dockerfile({"FROM a", "SHELL [\"/bin/bash\", \"-o\", \"pipefail\", \"-c\"]", "RUN a | b"}), nullptr},
        {"declared with -opipefail",
         dockerfile({"FROM a", "SHELL [\"/bin/bash\", \"-opipefail\", \"-c\"]", "RUN a | b"}), nullptr},
        {"an empty SHELL list", dockerfile({"FROM a", "SHELL []", "RUN a | b"}), pipe_at(0, kKnownShell)},
        {"shell form SHELL", dockerfile({"FROM a", "SHELL /bin/bash -o pipefail -c", "RUN a | b"}),
         pipe_at(0, kBaseImage)},
        {"scratch", dockerfile({"FROM scratch", "RUN a | b"}), pipe_at(0, kKnownShell)},
        {"inherited through an alias in another case",
         dockerfile({"FROM alpine AS base", "SHELL [\"/bin/ash\", \"-o\", \"pipefail\", \"-c\"]", "FROM Base",
                     "RUN a | b", "FROM other", "RUN c | d"}),
         pipe_at(1, kBaseImage)},
        {"PowerShell silences its stage only",
         dockerfile({"FROM w", "SHELL [\"powershell\", \"-Command\"]", "RUN a | b", "FROM w", "RUN c | d"}),
         pipe_at(1, kBaseImage)},
        {"cmd by full path",
         dockerfile({"FROM w", "SHELL [\"C:\\\\Windows\\\\System32\\\\CMD.EXE\", \"/S\", \"/C\"]", "RUN a | b"}),
         nullptr},
        // Hadolint's shell pragma declares the shell as SHELL would, from the next instruction on.
        {"a PowerShell pragma",
         dockerfile({"FROM w", "# hadolint shell=powershell", "RUN a | b", "FROM w", "RUN c | d"}),
         pipe_at(1, kBaseImage)},
        {"a pragma before FROM declares that FROM's stage",
         dockerfile({"FROM x", "RUN a | b", "# hadolint shell=pwsh", "FROM w", "RUN c | d"}), pipe_at(0, kBaseImage)},
        {"a bash pragma is a known shell", dockerfile({"FROM w", "# hadolint shell=bash", "RUN a | b"}),
         pipe_at(0, kKnownShell)},
        {"a pragma between continuation lines is no pragma",
         dockerfile({"FROM w", "RUN a \\", "# hadolint shell=powershell", "  | b"}), pipe_at(0, kBaseImage)},
        {"a later SHELL ends it",
         dockerfile({"FROM w", "SHELL [\"pwsh\", \"-c\"]", "RUN a | b", "SHELL [\"/bin/sh\", \"-c\"]", "RUN c | d"}),
         pipe_at(1, kKnownShell)},
        {"PowerShell marker words", dockerfile({"FROM w", "RUN Invoke-WebRequest -Uri $u | Out-File x"}), nullptr},
        {"each marker word in any case",
         dockerfile({"FROM w", "RUN INVOKE-RESTMETHOD u | a", "RUN invoke-x; Write-Host x | a", "RUN $Env:X | a",
                     "RUN $e; $ErrorActionPreference = 1; a | b", "RUN $envx | a"}),
         pipe_at(4, kBaseImage)},
        {"a RUN that starts PowerShell",
         dockerfile({"FROM w", "RUN powershell -Command Get-Content x | Select -First 1"}), nullptr},
        {"markers only matter without a declared shell",
         dockerfile({"FROM w", "SHELL [\"/bin/sh\", \"-c\"]", "RUN echo $env:X; a | b"}), pipe_at(0, kKnownShell)},
    });
}

// A shell takes the value of "o" from the next word whatever letters stand
// with it in the cluster, in a SHELL list as in a `set` command.
TEST(DF057, CombinedShortOptionsTurnPipefailOn) {
    // Builds a three-line Dockerfile around one SHELL exec list. Its RUN has a single pipe, so any
    // finding in this table is pipe_at(0, ...).
    const auto shell = [](std::string list) {
        return dockerfile({"FROM a", "SHELL [" + list + "]", "RUN curl x | tar xz"});
    };
    // The o in a cluster takes the next word as the option name. So -eo errexit leaves pipefail
    // off unless a later -o names pipefail. A cluster starting with + turns the option off, and
    // --noprofile is no cluster.
    expect_cases({
        {"-eo pipefail", shell(R"("/bin/bash", "-eo", "pipefail", "-c")"), nullptr},
        {"-euxo pipefail", shell(R"("/bin/bash", "-euxo", "pipefail", "-c")"), nullptr},
        {"o before other letters", shell(R"("bash", "-oe", "pipefail", "-c")"), nullptr},
        {"after a long option", shell(R"("bash", "--login", "-eo", "pipefail", "-c")"), nullptr},
        {"another option name first", shell(R"("bash", "-eo", "errexit", "-o", "pipefail", "-c")"), nullptr},
        // Controls: the cluster names another option, or none.
        {"a cluster naming another option", shell(R"("/bin/bash", "-eo", "errexit", "-c")"), pipe_at(0, kKnownShell)},
        {"a cluster without o", shell(R"("/bin/bash", "-eu", "pipefail", "-c")"), pipe_at(0, kKnownShell)},
        {"a long option is no cluster", shell(R"("/bin/bash", "--noprofile", "pipefail", "-c")"),
         pipe_at(0, kKnownShell)},
        {"turned off with +o", shell(R"("/bin/bash", "+eo", "pipefail", "-c")"), pipe_at(0, kKnownShell)},
        {"set with a cluster", dockerfile({"FROM a", "RUN set -euxo pipefail && curl x | tar xz"}), nullptr},
        {"set with a cluster turning it off",
         dockerfile(
             {"FROM a", R"(SHELL ["/bin/bash", "-o", "pipefail", "-c"])", "RUN set +xo pipefail; curl x | tar xz"}),
         pipe_at(0, kKnownShell)},
        {"bash -eo pipefail -c", dockerfile({"FROM a", "RUN bash -eo pipefail -c 'curl x | tar xz'"}), nullptr},
    });
}

// A pipeline whose status is the test hides no failure: the test is its purpose.
TEST(DF057, APipelineWhoseStatusIsTheTest) {
    // A pipeline counts as tested when it is the condition of if, elif, while or until, is negated
    // with !, or ends in grep -q, test or [ just before && or ||. It stays untested when grep ends
    // the RUN or comes before ;, when grep is not last, when the pipe sits in an if body or after
    // the condition, or when it sits inside a $(...) in a condition.
    expect_cases({
        {"if", dockerfile({"FROM a", "RUN if ldd x | grep -q 'not found'; then exit 1; fi"}), nullptr},
        {"elif", dockerfile({"FROM a", "RUN if a; then :; elif ldd x | grep -q y; then exit 1; fi"}), nullptr},
        {"while", dockerfile({"FROM a", "RUN while pgrep x | wc -l; do sleep 1; done"}), nullptr},
        {"until", dockerfile({"FROM a", "RUN until curl -s u | jq -e .ok; do sleep 1; done"}), nullptr},
        {"negated", dockerfile({"FROM a", "RUN ! ldd x | grep -q 'not found'"}), nullptr},
        {"a later pipe of the same condition", dockerfile({"FROM a", "RUN if a | b | c; then :; fi"}), nullptr},
        {"after && in a condition", dockerfile({"FROM a", "RUN if [ -f x ] && ldd x | grep -q y; then :; fi"}),
         nullptr},
        {"into grep before &&", dockerfile({"FROM a", "RUN ldd x | grep -q 'not found' && exit 1"}), nullptr},
        {"into grep before ||", dockerfile({"FROM a", "RUN ldd x | grep -q ok || exit 1"}), nullptr},
        {"into test", dockerfile({"FROM a", "RUN a | test -n x && b"}), nullptr},
        {"into [", dockerfile({"FROM a", "RUN a | [ -n x ] || b"}), nullptr},
        {"the last command decides", dockerfile({"FROM a", "RUN a | sort | grep -q x && b"}), nullptr},
        {"in a group", dockerfile({"FROM a", "RUN ( ldd x | grep -q y && exit 1 ) ; :"}), nullptr},
        // Controls: the status is not tested, or not by that pipeline.
        {"into grep at the end", dockerfile({"FROM a", "RUN ldd x | grep -q y"}), pipe_at(0, kBaseImage)},
        {"into grep before ;", dockerfile({"FROM a", "RUN ldd x | grep -q y; exit 1"}), pipe_at(0, kBaseImage)},
        {"grep not last", dockerfile({"FROM a", "RUN a | grep x | sort && b"}), pipe_at(0, kBaseImage)},
        {"a pipe in the body of an if", dockerfile({"FROM a", "RUN if a; then curl x | tar xz; fi"}),
         pipe_at(0, kBaseImage)},
        {"a pipe after the condition's command", dockerfile({"FROM a", "RUN if a; then :; fi; curl x | tar xz"}),
         pipe_at(0, kBaseImage)},
        {"a pipe after a background command", dockerfile({"FROM a", "RUN if a & curl x | tar xz; then :; fi"}),
         pipe_at(0, kBaseImage)},
        {"grep closing a group before &&", dockerfile({"FROM a", "RUN ( a | sort ) | grep x && b"}),
         pipe_at(0, kBaseImage)},
        {"a substitution in a condition", dockerfile({"FROM a", "RUN if [ $(curl u | wc -l) = 1 ]; then :; fi"}),
         pipe_at(0, kBaseImage)},
        {"a grep in a comment", dockerfile({"FROM a", "RUN a | b # | grep && c"}), pipe_at(0, kBaseImage)},
    });
}

// A set command counts only when it runs as its own command before the pipe, in the same RUN. A
// later set +o turns pipefail off again; in a declared pipefail shell that brings the known-shell
// message. `set -o pipefail | cat` is itself the pipeline, so it guards nothing.
TEST(DF057, SetCommandsInTheScript) {
    // Within one set command the first pipefail word decides, so `set -o pipefail +o pipefail`
    // leaves it on. The same two options as separate set commands leave it off, and the pipe is
    // flagged.
    expect_cases({
        {"set -o pipefail before", dockerfile({"FROM a", "RUN set -o pipefail && curl x | tar xz"}), nullptr},
        {"combined options", dockerfile({"FROM a", "RUN set -euxo pipefail; curl x | tar xz"}), nullptr},
        {"set after the pipe", dockerfile({"FROM a", "RUN curl x | tar xz; set -o pipefail"}), pipe_at(0, kBaseImage)},
        {"turned off again", dockerfile({"FROM a", "RUN set -o pipefail; set +o pipefail; curl x | tar xz"}),
         pipe_at(0, kBaseImage)},
        {"first decision wins", dockerfile({"FROM a", "RUN set -o pipefail +o pipefail; curl x | tar xz"}), nullptr},
        {"another option first", dockerfile({"FROM a", "RUN set -o errexit -o pipefail; curl x | tar xz"}), nullptr},
        {"set directly before the pipe does not count", dockerfile({"FROM a", "RUN set -o pipefail | cat"}),
         pipe_at(0, kBaseImage)},
        {"only for its own RUN", dockerfile({"FROM a", "RUN set -o pipefail", "RUN curl x | tar xz"}),
         pipe_at(0, kBaseImage)},
        {"turned off in a declared pipefail shell",
         dockerfile({"FROM a", "SHELL [\"/bin/bash\", \"-o\", \"pipefail\", \"-c\"]", "RUN set +o pipefail; a | b"}),
         pipe_at(0, kKnownShell)},
    });
}

// A "|" is judged only as shell text. It is ignored inside quotes, after a backslash, in an
// exec-form list, in a case pattern, in a comment starting a word, in a heredoc body, or as half
// of ||. A $(...) reopens shell text inside double quotes, |& is judged like |, and # inside a
// word starts no comment.
TEST(DF057, QuotesCommentsAndCasePatterns) {
    // In the last continuation row, echo a | cat counts as a harmless pipeline, so the finding
    // goes to pipe 1 on the third line. A RUN flag such as --mount does not hide the pipe after
    // it.
    expect_cases({
        {"first unguarded pipe of several", dockerfile({"FROM a", "RUN a | b | c"}), pipe_at(0, kBaseImage)},
        {"single quotes", dockerfile({"FROM a", "RUN printf 'a | b'"}), nullptr},
        {"double quotes", dockerfile({"FROM a", "RUN printf \"a | b\""}), nullptr},
        {"escaped pipe", dockerfile({"FROM a", "RUN printf a \\| b"}), nullptr},
        {"exec form", dockerfile({"FROM a", "RUN [\"sh\", \"-c\", \"a | b\"]"}), nullptr},
        {"substitution inside double quotes", dockerfile({"FROM a", "RUN V=\"$(curl -s u | jq -r .v)\" && echo $V"}),
         pipe_at(0, kBaseImage)},
        {"quoted pipe inside a substitution", dockerfile({"FROM a", "RUN V=\"$(printf '%s|' a)\""}), nullptr},
        {"case patterns", dockerfile({"FROM a", "RUN case $x in a|b) echo hit;; esac"}), nullptr},
        {"case patterns after ;;", dockerfile({"FROM a", "RUN case $x in a) :;; b|c) :;; esac"}), nullptr},
        {"a pipe in a case item's commands", dockerfile({"FROM a", "RUN case $x in a) cat f | sort;; esac"}),
         pipe_at(0, kBaseImage)},
        {"after esac it is a pipe again", dockerfile({"FROM a", "RUN case $x in a) :;; esac; a | b"}),
         pipe_at(0, kBaseImage)},
        {"|| is no pipe", dockerfile({"FROM a", "RUN a || b"}), nullptr},
        {"|& is judged as a pipe", dockerfile({"FROM a", "RUN a |& b"}), pipe_at(0, kBaseImage)},
        {"comment", dockerfile({"FROM a", "RUN make # a | b"}), nullptr},
        {"# inside a word", dockerfile({"FROM a", "RUN make#x | b"}), pipe_at(0, kBaseImage)},
        {"pipe on a continuation line", dockerfile({"FROM a", "RUN curl -fsSL x \\", "    | tar xz"}),
         pipe_at(0, kBaseImage)},
        // Each start in the run of "a" matches most of the script before the
        // continuation differs: the search for the script must stay linear.
        {"pipe on a continuation line after a long repeated word",
         dockerfile({"FROM a", "RUN " + std::string(5000, 'a') + " \\", "    | tar xz"}), pipe_at(0, kBaseImage)},
        {"second pipe on a continuation line",
         dockerfile({"FROM a", "RUN echo a | cat && \\", "    curl -fsSL x \\", "    | tar xz"}),
         pipe_at(1, kBaseImage)},
        {"heredoc bodies are not scanned", dockerfile({"FROM a", "RUN <<EOF", "a | b", "EOF"}), nullptr},
        {"a flag before the script", dockerfile({"FROM a", "RUN --mount=type=cache,target=/c a | b"}),
         pipe_at(0, kBaseImage)},
    });
}

// A substitution of a harmless command exempts only the pipes inside it
// while it is open: one already closed says nothing about a later pipe.
TEST(DF057, OnlyAnOpenSubstitutionExemptsItsPipes) {
    // A pipe is exempt only while the innermost substitution open at it runs uname, dpkg
    // --print-architecture or readlink -f. make -s does not exempt its pipe, even with a closed
    // uname substitution among its arguments. A closed harmless substitution leaves a later pipe
    // in plain text flagged.
    expect_cases({
        {"closed before the pipe",
         dockerfile(
             {"FROM a", "RUN set -eu; arch=\"$(uname -m)\"; curl -s https://example.com/t-$arch.tgz | tar xz -C /opt"}),
         pipe_at(0, kBaseImage)},
        {"closed, unquoted", dockerfile({"FROM a", "RUN A=$(uname -m) && curl x | tar x"}), pipe_at(0, kBaseImage)},
        // Before, the finding moved on to the pipe after the next substitution.
        {"the first pipe, not the one after a later substitution",
         dockerfile({"FROM a", "RUN A=$(dpkg --print-architecture); curl x | tar x; B=$(cat f); c | d"}),
         pipe_at(0, kBaseImage)},
        {"open at the pipe", dockerfile({"FROM a", "RUN A=$(dpkg --print-architecture | cut -d- -f1)"}), nullptr},
        {"open at the pipe, in double quotes", dockerfile({"FROM a", "RUN A=\"$(readlink -f x | xargs dirname)\""}),
         nullptr},
        {"the pipe after the open one", dockerfile({"FROM a", "RUN A=\"$(uname -m | tr a b)\"; c | d"}),
         pipe_at(1, kBaseImage)},
        // Substitutions nest: the innermost one open at the pipe counts.
        {"an inner substitution closed before the pipe",
         dockerfile({"FROM a", "RUN A=\"$(uname -m $(echo x) | tr a b)\""}), nullptr},
        {"an inner harmless substitution closed before the pipe",
         dockerfile({"FROM a", "RUN A=\"$(make -s $(uname -m) | tail -1)\""}), pipe_at(0, kBaseImage)},
        {"a harmless substitution open inside another",
         dockerfile({"FROM a", "RUN A=\"$(basename $(readlink -f x | head -1))\""}), nullptr},
    });
}

// Comment lines inside a continued RUN are no shell text: an apostrophe in
// one must not send the finding to another pipe.
TEST(DF057, CommentLinesDoNotMoveTheFinding) {
    // The text search counts the "|" inside the second row's comment line as pipe 0, so the
    // finding on the real pipe is pipe_at(1). In the first row, the apostrophe in don't must not
    // open a quote that would hide the next line's pipe.
    expect_cases({
        {"an apostrophe in a comment line",
         dockerfile({"FROM a", "RUN set -e \\", "# we don't verify here", " && curl -fsSL x | tar xz \\",
                     " && curl -fsSL y | tar xz"}),
         pipe_at(0, kBaseImage)},
        {"a pipe in a comment line",
         dockerfile({"FROM a", "RUN set -e \\", "# was: curl y | tar xz", " && curl -fsSL x | tar xz"}),
         pipe_at(1, kBaseImage)},
    });
}

// Harmless pipelines include those started by yes, echo (after assignments too) or an echo-only
// group, pip freeze, find into head and ls -v into tail. Pipes into sha256sum -c or shasum -c are
// harmless too, even across a continuation. A group holding another command, like make, is
// flagged.
TEST(DF057, HarmlessPipelines) {
    // curl piped into sh gives no DF057 finding; the label leaves it to the remote-script check.
    // In the last row the download names no file, so the later sh build.sh | tee log is still
    // judged and flagged.
    expect_cases({
        {"yes", dockerfile({"FROM a", "RUN yes | apt-get install x"}), nullptr},
        {"echo into debconf", dockerfile({"FROM a", "RUN echo y | debconf-set-selections"}), nullptr},
        {"echo in an if", dockerfile({"FROM a", "RUN if echo $v | grep -q 1; then :; fi"}), nullptr},
        {"assignments before echo", dockerfile({"FROM a", "RUN A=1 B=2 echo $v | grep x"}), nullptr},
        {"into sha256sum", dockerfile({"FROM a", "RUN cat f | sha256sum -c"}), nullptr},
        {"into a continued shasum", dockerfile({"FROM a", "RUN cat f | \\", "    shasum -a 256 -c"}), nullptr},
        {"pip freeze", dockerfile({"FROM a", "RUN pip freeze | grep x"}), nullptr},
        {"echo group", dockerfile({"FROM a", "RUN { echo a; echo b; } | tee f"}), nullptr},
        {"group with another command", dockerfile({"FROM a", "RUN { echo a; make; } | tee f"}), pipe_at(0, kBaseImage)},
        {"a pipe inside an uname substitution", dockerfile({"FROM a", "RUN A=$(uname -m | tr a-z A-Z) && make"}),
         nullptr},
        {"find into head", dockerfile({"FROM a", "RUN find / -name x | head -1"}), nullptr},
        {"ls -v into tail", dockerfile({"FROM a", "RUN ls -v /x | tail -n 1"}), nullptr},
        {"a download that is executed: the remote-script check's",
         dockerfile({"FROM a", "RUN curl -fsSL https://h/i.sh | sh"}), nullptr},
        {"a download without a file name executes nothing",
         dockerfile({"FROM a", "RUN curl -fsSL https://h/ -o /tmp/ && sh build.sh | tee log"}), pipe_at(0, kBaseImage)},
    });
}

}  // namespace
}  // namespace kilnar
