// DF035 (curl without --fail), DF056 (wget without a progress option), DF058
// (both downloaders) and DF060 (interactive or host-level commands).
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::TextFindingCase;
using testing_util::run_check;

// Shared by curl_at and the table so every expected DF035 finding carries the same message.
constexpr std::string_view kCurlMessage = "curl without --fail \u2014 HTTP errors won't cause the RUN step to fail";
constexpr std::string_view kCurlGribe =
    "curl without --fail means a 404 or 500 response silently succeeds. Your build will happily continue after "
    "downloading an error page and treating it as a binary. Add --fail and save yourself a 2am debugging session.";

// Locates the expected finding at the occurrence-th "curl" in the text, counting from 0, so a case
// can skip an earlier "curl" that is not the command.
auto curl_at(std::size_t occurrence = 0) {
    return testing_util::finding_at("curl", std::string(kCurlMessage), occurrence);
}

TEST(CheckDf035, CurlWithoutFailOption) {
    testing_util::expect_finding_table(
        check_df035, "DF035", Severity::Info, kCurlGribe,
        {
            {"no fail option", dockerfile({"FROM a", "RUN curl -sSL https://h/a.tgz -o a.tgz"}), curl_at()},
            {"located at curl on a continuation line",
             dockerfile({"FROM a", "RUN set -e; \\", "    curl -sSL https://h/a.tgz -o a.tgz"}), curl_at()},
            {"curl after sudo is no invocation", dockerfile({"FROM a", "RUN sudo curl -sSL https://h/a.tgz -o a.tgz"}),
             nullptr},
            {"heredoc body", dockerfile({"FROM a", "RUN <<EOF", "curl -sSL https://h/a -o a", "EOF"}), curl_at()},
            {"-fsSL", dockerfile({"FROM a", "RUN curl -fsSL https://h/a.tgz -o a.tgz"}), nullptr},
            {"--fail", dockerfile({"FROM a", "RUN curl --fail -sSL https://h/a"}), nullptr},
            {"--fail-with-body", dockerfile({"FROM a", "RUN curl --fail-with-body https://h/a"}), nullptr},
            {"f inside a cluster", dockerfile({"FROM a", "RUN curl -sSLf https://h/a"}), nullptr},
            {"separate -f", dockerfile({"FROM a", "RUN curl -sS -L -f https://h/a"}), nullptr},
            {"f of another command", dockerfile({"FROM a", "RUN curl -sSL https://h/a -o out && tar -xf a"}), nullptr},
            {"upper-case F does not count", dockerfile({"FROM a", "RUN curl -sSF x=1 https://h/a"}), curl_at()},
            {"no URL scheme", dockerfile({"FROM a", "RUN curl -sSL $URL -o a"}), nullptr},
            {"piped into a shell: the remote-script check's",
             dockerfile({"FROM a", "RUN curl -sSL https://h/i.sh | sh"}), nullptr},
            {"downloaded and run", dockerfile({"FROM a", "RUN curl -sSL -o i.sh https://h/i.sh && bash i.sh"}),
             nullptr},
            {"a download without a file name runs nothing",
             dockerfile({"FROM a", "RUN curl -sSL https://h/ && python3 app.py"}), curl_at()},
            {"curl after a directory is no command position",
             dockerfile({"FROM a", "RUN echo https://h && /usr/bin/curl https://h"}), nullptr},
            // A word at the start of a continuation line is no command unless the line before ends in one.
            {"curl as a package on a continuation line",
             dockerfile({"FROM a", "RUN apk add \\", "      curl \\", " && curl -sSL https://h/a -o a"}), curl_at(1)},
            {"exec form", dockerfile({"FROM a", "RUN [\"curl\", \"https://h/a\"]"}), nullptr},
            {"ONBUILD", dockerfile({"FROM a", "ONBUILD RUN curl https://h/a"}), nullptr},
        });
}

// wget counterpart of kCurlMessage, shared by both wget tables.
constexpr std::string_view kWgetMessage = "wget without --progress flag produces verbose progress output in build logs";
constexpr std::string_view kWgetGribe =
    "wget without --progress=dot:giga will spam your build logs with a progress bar that looks great locally and "
    "fills 50MB of CI log storage. Use --progress=dot:giga or -q to stay quiet.";

TEST(CheckDf056, WgetWithoutProgressOption) {
    // A lambda rather than a constant because each table row takes its own expectation.
    const auto wget_at = [] { return testing_util::finding_at("wget", std::string(kWgetMessage)); };
    testing_util::expect_finding_table(
        check_df056, "DF056", Severity::Info, kWgetGribe,
        {
            {"no progress option", dockerfile({"FROM a", "RUN wget https://h/a.tgz"}), wget_at()},
            {"-q", dockerfile({"FROM a", "RUN wget -q https://h/a.tgz"}), nullptr},
            {"-qO-", dockerfile({"FROM a", "RUN wget -qO- https://h/a.tgz > a"}), nullptr},
            {"-q of another command", dockerfile({"FROM a", "RUN apt-get -qq update && wget https://h/a"}), nullptr},
            {"-q in a cluster", dockerfile({"FROM a", "RUN wget -nvq https://h/a"}), nullptr},
            {"--quiet", dockerfile({"FROM a", "RUN wget --quiet https://h/a"}), nullptr},
            // Only a short-option word of its own counts, not "-q" inside a longer word.
            {"-q inside another word",
             dockerfile({"FROM a", "RUN arch=\"$(dpkg-architecture --query DEB_BUILD_GNU_TYPE)\" && wget https://h/a"}),
             wget_at()},
            {"-q inside a path", dockerfile({"FROM a", "RUN wget -O /tmp/x-q https://h/a"}), wget_at()},
            {"--progress", dockerfile({"FROM a", "RUN wget --progress=dot:giga https://h/a.tgz"}), nullptr},
            {"-nv", dockerfile({"FROM a", "RUN wget -nv https://h/a"}), nullptr},
            {"--no-verbose", dockerfile({"FROM a", "RUN wget --no-verbose https://h/a"}), nullptr},
            {"-nv glued to more is no option word", dockerfile({"FROM a", "RUN wget -nvx https://h/a"}), wget_at()},
            {"no URL scheme", dockerfile({"FROM a", "RUN wget $URL"}), nullptr},
            {"piped into a shell", dockerfile({"FROM a", "RUN wget -O- https://h/i.sh | sh"}), nullptr},
            {"a download without a file name runs nothing",
             dockerfile({"FROM a", "RUN wget https://h/ && python3 app.py"}), wget_at()},
        });
}

// BusyBox's wget has no progress option and prints a few lines: only GNU
// Wget is reported, which an Alpine or BusyBox stage has once it installs it.
TEST(CheckDf056, BusyBoxWgetIsNotReported) {
    // Locates the finding at the first "wget https" and spans four columns, so it covers the
    // command word and not an earlier "wget" in an apk add package list.
    const auto only_wget_word = [](std::string_view text) {
        std::vector<testing_util::ExpectedFinding> expected;
        const testing_util::Location at = testing_util::location_in(text, "wget https");
        expected.push_back({{at.line, at.column, at.line, at.column + 4}, std::string(kWgetMessage)});
        return expected;
    };
    // Alpine and BusyBox images, variants and stages built on them are exempt until apk add
    // installs the package named exactly wget, with or without a version constraint or quotes,
    // earlier or in the same RUN. The exemption holds for wget2-doc, for apk info, for a wget
    // after the apk command ends, and for wget as the value of --root; global options before add
    // do not hide the install. A later stage on another image starts over.
    testing_util::expect_finding_table(
        check_df056, "DF056", Severity::Info, kWgetGribe,
        {
            {"alpine", dockerfile({"FROM alpine:3.20", "RUN wget https://h/a.tgz"}), nullptr},
            {"busybox from a registry", dockerfile({"FROM docker.io/library/busybox:1.36", "RUN wget https://h/a"}),
             nullptr},
            {"an Alpine variant", dockerfile({"FROM node:20-alpine", "RUN wget https://h/a.tgz"}), nullptr},
            {"a stage built on an Alpine stage",
             dockerfile({"FROM python:3.12-alpine3.20 AS base", "FROM base", "RUN wget https://h/a"}), nullptr},
            {"control: GNU Wget installed earlier",
             dockerfile({"FROM alpine", "RUN apk add --no-cache wget", "RUN wget https://h/a.tgz"}), only_wget_word},
            {"control: GNU Wget installed in the same RUN",
             dockerfile({"FROM alpine", "RUN apk add --no-cache ca-certificates wget=1.24.5-r0 && wget https://h/a"}),
             only_wget_word},
            {"control: a Debian image", dockerfile({"FROM debian:12", "RUN wget https://h/a.tgz"}), only_wget_word},
            {"control: the next stage starts over",
             dockerfile({"FROM alpine AS a", "FROM debian:12", "RUN wget https://h/a.tgz"}), only_wget_word},
            {"another package whose name holds wget",
             dockerfile({"FROM alpine", "RUN apk add wget2-doc && wget https://h/a"}), nullptr},
            {"control: global options before add",
             dockerfile({"FROM alpine", "RUN apk -X https://r/main --no-cache add curl wget", "RUN wget https://h/a"}),
             only_wget_word},
            {"control: a quoted constraint",
             dockerfile({"FROM alpine", "RUN apk add 'wget>=1.21' && wget https://h/a"}), only_wget_word},
            {"wget named by another apk subcommand",
             dockerfile({"FROM alpine", "RUN apk info wget && apk add curl && wget https://h/a"}), nullptr},
            {"wget after the apk add's command",
             dockerfile({"FROM alpine", "RUN apk add curl; echo wget && wget https://h/a"}), nullptr},
            {"wget as the value of a global option",
             dockerfile({"FROM alpine", "RUN apk --root wget add curl && wget https://h/a"}), nullptr},
        });
}

TEST(CheckDf058, BothDownloadersInOneFile) {
    const std::string message = "Both wget and curl are used \u2014 pick one and use it consistently";
    const std::string gribe =
        "You're using both wget and curl in the same Dockerfile. They do the same thing. Pick one. Commit to it. Your "
        "image doesn't need two download tools any more than it needs two fire extinguishers.";
    // Each text must give exactly one finding at the default Location, marking it as about the
    // whole file; the two downloaders may sit in different stages or a heredoc.
    for (const std::string& text : {
             dockerfile({"FROM a", "RUN wget https://h/a", "RUN curl https://h/b"}),
             dockerfile({"FROM a", "RUN curl -fsSL https://h/a && wget https://h/b"}),
             dockerfile({"FROM a", "RUN curl x", "FROM b", "RUN <<EOF", "wget y", "EOF"}),
         }) {
        const std::vector<Finding> findings = run_check(check_df058, text);
        ASSERT_EQ(findings.size(), 1u) << text;
        EXPECT_EQ(findings[0].rule, "DF058");
        EXPECT_EQ(findings[0].severity, Severity::Info);
        EXPECT_EQ(testing_util::location_of(findings[0]), testing_util::Location{}) << "a finding about the whole file";
        EXPECT_EQ(findings[0].message, message);
        EXPECT_EQ(findings[0].gribe, gribe);
    }
    // Only curl, wget and curl as package names, and a wget in exec form, must all give nothing.
    for (const std::string& text : {
             dockerfile({"FROM a", "RUN curl https://h/a", "RUN curl https://h/b"}),
             dockerfile({"FROM a", "RUN apt-get install -y curl wget"}),
             dockerfile({"FROM a", "RUN [\"wget\", \"x\"]", "RUN curl y"}),
         }) {
        EXPECT_TRUE(run_check(check_df058, text).empty()) << text;
    }
}

TEST(CheckDf060, InteractiveAndHostCommands) {
    // The message names the command, so the expected finding is built per command; occurrence
    // skips an earlier word such as a package name.
    const auto command_at = [](std::string command, std::size_t occurrence = 0) {
        return testing_util::finding_at(command, "Command '" + command + "' makes little sense inside a container",
                                        occurrence);
    };
    // The table passes an empty gribe; the gribe names the command, so it is checked on its own
    // for htop below. service is exempt when a client of the same server appears, systemctl when
    // it only configures units, and only the first flagged command in list order is reported.
    testing_util::expect_finding_table(
        check_df060, "DF060", Severity::Info, "",
        {
            {"service", dockerfile({"FROM a", "RUN service nginx start"}), command_at("service")},
            {"database initialisation", dockerfile({"FROM a", "RUN service postgresql start && psql -c 'select 1'"}),
             nullptr},
            {"the server's own name counts as its client", dockerfile({"FROM a", "RUN service mysql start"}), nullptr},
            {"a server without a client", dockerfile({"FROM a", "RUN service redis start && redis-cli ping"}),
             command_at("service")},
            {"unit configuration", dockerfile({"FROM a", "RUN systemctl enable docker"}), nullptr},
            {"unit configuration with options", dockerfile({"FROM a", "RUN systemctl --now --quiet mask x"}), nullptr},
            {"starting a unit", dockerfile({"FROM a", "RUN systemctl start docker"}), command_at("systemctl")},
            {"exemption looks at the whole script",
             dockerfile({"FROM a", "RUN systemctl enable nginx && systemctl start nginx"}), nullptr},
            {"an exempted command does not stop the scan",
             dockerfile({"FROM a", "RUN systemctl enable x && mount /dev/sda /mnt"}), command_at("mount")},
            {"a package name", dockerfile({"FROM a", "RUN apt-get install -y vim"}), nullptr},
            {"ssh-keygen", dockerfile({"FROM a", "RUN ssh-keygen -A"}), nullptr},
            {"first command of the list only", dockerfile({"FROM a", "RUN vim -c q && top -b"}), command_at("vim")},
            {"list order, not text order", dockerfile({"FROM a", "RUN top -b && vim -c q"}), command_at("vim")},
            {"after sudo", dockerfile({"FROM a", "RUN sudo reboot"}), nullptr},
            {"located past a package of that name on a continuation line",
             dockerfile({"FROM a", "RUN apt-get install -y \\", "      vim \\", " && vim -c q"}), command_at("vim", 1)},
        });
    // A bare htop still yields one finding whose gribe quotes the command in backticks.
    const std::vector<Finding> findings = run_check(check_df060, dockerfile({"FROM a", "RUN htop"}));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].gribe,
              "`htop` in a Dockerfile: you're running a command that assumes a full interactive OS environment inside "
              "a container. It doesn't apply here. Containers are not VMs.");
}

}  // namespace
}  // namespace kilnar
