#include <gtest/gtest.h>

#include <span>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::expect_finding_cases;
using testing_util::ExpectedFinding;
using testing_util::FindingCase;
using testing_util::line_only;

ExpectedFinding outside_workdir(std::uint64_t line, std::string_view destination) {
    const std::string d(destination);
    return {line_only(line), "COPY to relative destination '" + d + "' relies on the base image WORKDIR",
            Severity::Info,
            "COPY to '" + d +
                "' inherits an external base image's working directory. Set WORKDIR explicitly if that dependency is "
                "unintended."};
}

ExpectedFinding no_workdir(std::uint64_t line, std::string_view destination) {
    const std::string d(destination);
    return {line_only(line), "COPY to relative destination '" + d + "' but no WORKDIR has been set", std::nullopt,
            "COPY to '" + d + "' with no WORKDIR set. Set WORKDIR explicitly before using relative paths."};
}

TEST(DF063, RelativeCopyDestinationWithoutWorkdir) {
    const FindingCase cases[] = {
        {{"FROM ubuntu", "COPY app.py app/", "COPY b ./b"}, {outside_workdir(2, "app/")}},
        {{"FROM ubuntu", "WORKDIR /srv", "COPY app.py app/"}, {}},
        // The last COPY reads c:\\app in the Dockerfile (an escaped backslash): its value is c:\app.
        {{"FROM ubuntu", "COPY app.py /app/", "COPY x $HOME/x", "COPY x C:/app", "COPY x c:\\\\app"}, {}},
        {{"FROM ubuntu", "COPY x \"/app\"", "COPY [\"x\", \"/y\"]", "COPY x ' /quoted'"}, {}},
        {{"FROM scratch", "COPY a a", "COPY b b"}, {no_workdir(2, "a"), no_workdir(3, "b")}},
        {{"FROM ubuntu AS base", "WORKDIR /w", "FROM base", "COPY x ."}, {}},
        {{"FROM ubuntu AS base", "WORKDIR /w", "FROM base", "COPY x .", "FROM ubuntu", "COPY y ."},
         {outside_workdir(6, ".")}},
        {{"FROM scratch AS s", "FROM s", "COPY a a"}, {no_workdir(3, "a")}},
        // Aliases compare after full lower-casing, the image word too.
        {{"FROM ubuntu AS ÄRGER", "WORKDIR /w", "FROM ärger", "COPY x ."}, {}},
        {{"FROM ubuntu", "COPY a .", "FROM ubuntu", "COPY b ."}, {outside_workdir(2, "."), outside_workdir(4, ".")}},
        // The message shows the destination as written (its quotes removed by the parser).
        {{"FROM ubuntu", "COPY --chown=app a \"my dir\""}, {outside_workdir(2, "my dir")}},
        {{"FROM ubuntu", "COPY [\"a\", \"rel\"]"}, {outside_workdir(2, "rel")}},
        {{"FROM ubuntu", "COPY --from=build"}, {}},
        {{"FROM ubuntu", "ADD a rel"}, {}},
        // Before any FROM, and after a FROM without an image, no stage state exists.
        {{"COPY a rel"}, {outside_workdir(1, "rel")}},
        {{"FROM scratch", "FROM --platform=linux/amd64", "COPY a rel", "COPY b rel2"}, {outside_workdir(3, "rel")}},
    };
    expect_finding_cases({check_df063, "DF063", Severity::Warning, {}}, cases);
}

constexpr std::string_view kWorkdirGribe =
    "A relative WORKDIR? You're setting your working directory relative to... what, exactly? Hope? Dreams? Use an "
    "absolute path like a grown-up.";

ExpectedFinding relative_workdir(std::uint64_t line, std::string_view shown) {
    return {line_only(line), "WORKDIR '" + std::string(shown) + "' is relative \u2014 use an absolute path"};
}

TEST(DF009, RelativeWorkdir) {
    const FindingCase cases[] = {
        {{"WORKDIR app"}, {relative_workdir(1, "app")}},
        {{"WORKDIR /app", "WORKDIR \"/app\"", "WORKDIR $HOME/app", "WORKDIR C:/app", "WORKDIR C:\\app"}, {}},
        {{"WORKDIR \" '/app' \""}, {}},  // quotes and blanks peeled twice
        {{"WORKDIR \"app\""}, {relative_workdir(1, "\"app\"")}},
        {{"WORKDIR ./app", "WORKDIR ~/app", "WORKDIR C:app"},
         {relative_workdir(1, "./app"), relative_workdir(2, "~/app"), relative_workdir(3, "C:app")}},
        {{"WORKDIR", "WORKDIR \"\""}, {relative_workdir(1, ""), relative_workdir(2, "\"\"")}},
        {{"FROM a", "RUN x", "WORKDIR \\", "  app"}, {relative_workdir(3, "app")}},
    };
    expect_finding_cases({check_df009, "DF009", Severity::Warning, kWorkdirGribe}, cases);
}

// A relative WORKDIR after an absolute one of the same stage, or of the
// earlier stage it is built on, resolves against a directory the file names.
TEST(DF009, RelativeAfterAnAbsoluteWorkdirOfTheStage) {
    const FindingCase cases[] = {
        {{"FROM a", "WORKDIR /src", "WORKDIR app"}, {}},
        {{"FROM a", "WORKDIR $HOME", "WORKDIR \"app\""}, {}},
        {{"FROM a AS build", "WORKDIR /src", "FROM Build", "WORKDIR app"}, {}},
        // Controls: before the absolute one, in a new stage, after a relative one only.
        {{"FROM a", "WORKDIR app", "WORKDIR /src"}, {relative_workdir(2, "app")}},
        {{"FROM a", "WORKDIR /src", "FROM b", "WORKDIR app"}, {relative_workdir(4, "app")}},
        {{"FROM a AS build", "WORKDIR /src", "FROM build", "FROM a", "WORKDIR app"}, {relative_workdir(5, "app")}},
        {{"FROM a", "WORKDIR app", "WORKDIR sub"}, {relative_workdir(2, "app"), relative_workdir(3, "sub")}},
        {{"FROM a", "WORKDIR /src", "FROM", "WORKDIR app"}, {relative_workdir(4, "app")}},
    };
    expect_finding_cases({check_df009, "DF009", Severity::Warning, kWorkdirGribe}, cases);
}

const testing_util::RuleUnderTest kDf008{
    check_df008, "DF008", Severity::Info,
    "`cd` in a RUN instruction: not wrong, but every new RUN starts fresh anyway, so you're cosplaying as a shell "
    "script when you should be writing a Dockerfile. WORKDIR is your friend."};

ExpectedFinding cd_at(std::uint64_t line) {
    return {line_only(line), "Using 'cd' in RUN \u2014 prefer WORKDIR instruction"};
}

// A cd is reported when its effect is lost (the RUN's last command) or
// repeated (an earlier RUN of the stage ended in the same directory); a cd
// that the RUN's later commands use is how a script builds.
TEST(DF008, CdWhoseEffectIsLostOrRepeated) {
    const FindingCase cases[] = {
        // Used by the commands after it.
        {{"FROM a", "RUN mkdir -p /usr/src; cd /usr/src; curl -o php.tar.xz https://example.com/php.tar.xz"}, {}},
        {{"FROM a", "RUN cd /tmp && make"}, {}},
        {{"FROM a", "RUN cd /a && make", "RUN cd /b && make"}, {}},
        // Lost: the last command.
        {{"FROM a", "RUN cd /tmp"}, {cd_at(2)}},
        {{"FROM a", "RUN make && cd /a"}, {cd_at(2)}},
        {{"FROM a", "RUN make && \\", "  cd src;  "}, {cd_at(2)}},
        {{"FROM a", "RUN sh -c 'make && cd /x'"}, {cd_at(2)}},
        // Repeated: two RUNs of one stage in the same directory, however the
        // variable naming it is written.
        {{"FROM a", "RUN cd /src && make", "RUN echo x", "RUN cd /src/ && make install"}, {cd_at(4)}},
        {{"FROM a", "RUN cd \"$t\" && make", "RUN cd ${t} && make install", "RUN cd $t && make test"},
         {cd_at(3), cd_at(4)}},
        {{"FROM a", "RUN cd /src && make", "WORKDIR /w", "RUN cd /src && make install"}, {cd_at(4)}},
        // Another stage, or a relative directory after a WORKDIR moved it.
        {{"FROM a", "RUN cd /src && make", "FROM a", "RUN cd /src && make install"}, {}},
        {{"FROM a", "RUN cd src && make", "WORKDIR /w", "RUN cd src && make install"}, {}},
        {{"FROM a", "RUN cd ${t}x && make", "RUN cd $t && make install"}, {}},
        // No cd command: quoted text, an argument, another word.
        {{"FROM a", "RUN grep -F 'cd jemalloc' Makefile && make", "RUN grep -F 'cd jemalloc' Makefile"}, {}},
        {{"FROM a", "RUN echo cd /tmp", "RUN echo cd /tmp"}, {}},
        {{"FROM a", "RUN cd"}, {}},
        {{"FROM a", "RUN cd;"}, {}},
        {{"FROM a", "RUN cd && ls"}, {}},
        {{"FROM a", "RUN CD /tmp"}, {}},
        {{"FROM a", "RUN abcd /tmp"}, {}},
        {{"FROM a", "WORKDIR /a", "CMD cd /tmp"}, {}},
    };
    expect_finding_cases(kDf008, cases);
}

// A cd whose directory the RUN cannot end in is no working directory: in a
// subshell, or into a directory the script leaves or removes again. Each
// script is run twice, so a directory it ends in is repeated.
TEST(DF008, CdThatTheScriptUndoesIsNotReported) {
    enum class Reported { None, Repeated, LostAndRepeated };
    struct Case {
        std::string_view run;
        Reported reported;
    };
    const Case cases[] = {
        {"RUN (cd /src && make) && make check", Reported::None},
        {"RUN ( cd /src; make )", Reported::None},
        {"RUN v=\"$(cd /src && git describe)\" && echo $v", Reported::None},
        {"RUN cd /src && make && cd -", Reported::None},
        {"RUN cd /src && make && cd /", Reported::None},
        {"RUN cd build && cmake .. && make && cd ..", Reported::None},
        {"RUN cd /usr/src/py && make install && cd / && rm -rf /usr/src/py", Reported::None},
        {"RUN cd /tmp/b && make install && rm -rf /tmp/b", Reported::None},
        {"RUN cd \"$dir\" && make && rm -rf \"$dir\"", Reported::None},
        {"RUN cd \"$dir\" && make && rm -rf ${dir}", Reported::None},
        {"RUN cd ${dir}/src && make && rm -rf \"$dir\"", Reported::None},
        {"RUN cd /tmp/b/src && make && rm -rf /tmp/b/", Reported::None},  // a directory above it
        {"RUN cd /tmp/b && make && rm -rf /tmp/*", Reported::None},
        // Controls: the script still stands in a directory it entered.
        {"RUN cd /src && make", Reported::Repeated},
        {"RUN (cd /a && make) && cd /b && make", Reported::Repeated},
        {"RUN cd /a && cd /b && cd -", Reported::LostAndRepeated},           // back in /a
        {"RUN cd / && tar xf /x.tar", Reported::Repeated},                   // "/" entered, not left
        {"RUN cd /tmp/b && make && rm -rf /tmp/b/obj", Reported::Repeated},  // only below it
        {"RUN rm -rf /tmp/b && cd /tmp/b", Reported::LostAndRepeated},       // removed before the cd
        {"RUN cd build && cmake . && cd ../out", Reported::LostAndRepeated},
        {"RUN echo \"(cd /x)\" && cd /y && make", Reported::Repeated},  // quoted parentheses open nothing
        {"RUN cd /src && make && cd - && cd /etc", Reported::LostAndRepeated},
        {"RUN cd \"${dir}\" && make && rm -rf ${dir}x", Reported::Repeated},
    };
    for (const Case& c : cases) {
        std::vector<ExpectedFinding> expected;
        if (c.reported == Reported::LostAndRepeated) expected.push_back(cd_at(2));
        if (c.reported != Reported::None) expected.push_back(cd_at(3));
        testing_util::expect_findings(kDf008, testing_util::dockerfile({"FROM a", c.run, c.run}), expected);
    }
}

const ExpectedFinding kNoDontWriteBytecode{
    {},
    "PYTHONDONTWRITEBYTECODE not set \u2014 Python will write .pyc files to the image",
    std::nullopt,
    "Python is quietly writing .pyc bytecode files all over your image. Set PYTHONDONTWRITEBYTECODE=1 and stop "
    "Python from hoarding compiled cache files in your container like a digital hoarder."};
const ExpectedFinding kNoUnbuffered{
    {},
    "PYTHONUNBUFFERED not set \u2014 Python output may not appear in logs",
    std::nullopt,
    "PYTHONUNBUFFERED not set? Your Python app is buffering stdout, meaning logs disappear into the void and you "
    "won't see output until the buffer flushes \u2014 which is never, because your container crashed. Set "
    "PYTHONUNBUFFERED=1."};

TEST(DF032, PythonImageEnvironment) {
    const FindingCase cases[] = {
        {{"FROM python:3.12-slim"}, {kNoDontWriteBytecode, kNoUnbuffered}},
        {{"FROM python:3.12-slim", "ENV PYTHONDONTWRITEBYTECODE=1"}, {kNoUnbuffered}},
        {{"FROM python:3.12-slim", "ENV PYTHONUNBUFFERED=0 PYTHONDONTWRITEBYTECODE=0"}, {}},
        {{"FROM python:3", "ENV PYTHONUNBUFFERED 1", "FROM python:3", "ENV A=PYTHONDONTWRITEBYTECODE"}, {}},
        {{"FROM python:3", "ARG PYTHONDONTWRITEBYTECODE=1", "ARG PYTHONUNBUFFERED=1"},
         {kNoDontWriteBytecode, kNoUnbuffered}},
        {{"FROM python:3", "ENV pythonunbuffered=1 PYTHONDONTWRITEBYTECODE=1"}, {kNoUnbuffered}},
        {{"FROM ubuntu AS python-build"}, {kNoDontWriteBytecode, kNoUnbuffered}},
        {{"FROM ubuntu", "FROM python:3.12"}, {}},
        {{"FROM Python:3"}, {kNoDontWriteBytecode, kNoUnbuffered}},
        {{"FROM registry.example/team/PYTHON-base"}, {kNoDontWriteBytecode, kNoUnbuffered}},
        {{"ENV X=python", "RUN python -V"}, {}},
    };
    expect_finding_cases({check_df032, "DF032", Severity::Info, {}}, cases);
}

}  // namespace
}  // namespace kilnar
