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

TEST(DF008, CdInRun) {
    const ExpectedFinding cd_at_2{line_only(2), "Using 'cd' in RUN \u2014 prefer WORKDIR instruction"};
    const FindingCase cases[] = {
        {{"FROM a", "RUN cd /tmp && make"}, {cd_at_2}},
        {{"FROM a", "RUN make && cd /a && cd /b"}, {cd_at_2}},
        {{"FROM a", "RUN echo cd /tmp"}, {cd_at_2}},
        {{"FROM a", "RUN make && \\", "  cd src && make"}, {cd_at_2}},
        {{"FROM a", "RUN cd"}, {}},
        {{"FROM a", "RUN cd;"}, {}},
        {{"FROM a", "RUN cd && ls"}, {}},
        {{"FROM a", "RUN CD /tmp"}, {}},
        {{"FROM a", "RUN abcd /tmp"}, {}},
        {{"FROM a", "WORKDIR /a", "CMD cd /tmp"}, {}},
    };
    expect_finding_cases({check_df008, "DF008", Severity::Info,
                          "`cd` in a RUN instruction: not wrong, but every new RUN starts fresh anyway, so you're "
                          "cosplaying as a shell script when you should be writing a Dockerfile. WORKDIR is your "
                          "friend."},
                         cases);
}

// A cd whose directory the RUN cannot end in is no working directory: in a
// subshell, or into a directory the script leaves or removes again.
TEST(DF008, CdThatTheScriptUndoesIsNotReported) {
    const ExpectedFinding cd_at_2{line_only(2), "Using 'cd' in RUN \u2014 prefer WORKDIR instruction"};
    struct Case {
        std::string_view run;
        bool reported;
    };
    const Case cases[] = {
        {"RUN (cd /src && make) && make check", false},
        {"RUN ( cd /src; make )", false},
        {"RUN v=\"$(cd /src && git describe)\" && echo $v", false},
        {"RUN cd /src && make && cd -", false},
        {"RUN cd /src && make && cd /", false},
        {"RUN cd build && cmake .. && make && cd ..", false},
        {"RUN cd /usr/src/py && make install && cd / && rm -rf /usr/src/py", false},
        {"RUN cd /tmp/b && make install && rm -rf /tmp/b", false},
        {"RUN cd \"$dir\" && make && rm -rf \"$dir\"", false},
        {"RUN cd /tmp/b/src && make && rm -rf /tmp/b/", false},  // a directory above it
        {"RUN cd /tmp/b && make && rm -rf /tmp/*", false},
        // Controls: the script still stands in a directory it entered.
        {"RUN cd /src && make", true},
        {"RUN (cd /a && make) && cd /b && make", true},
        {"RUN cd /a && cd /b && cd -", true},                  // back in /a
        {"RUN cd / && tar xf /x.tar", true},                   // "/" entered, not left
        {"RUN cd /tmp/b && make && rm -rf /tmp/b/obj", true},  // only below it
        {"RUN rm -rf /tmp/b && cd /tmp/b", true},              // removed before the cd
        {"RUN cd build && cmake . && cd ../out", true},
        {"RUN echo \"(cd /x)\" && cd /y && make", true},  // quoted parentheses open nothing
        {"RUN cd /src && make && cd - && cd /etc", true},
    };
    const testing_util::RuleUnderTest df008{check_df008, "DF008", Severity::Info, {}};
    for (const Case& c : cases) {
        testing_util::expect_findings(df008, testing_util::dockerfile({"FROM a", c.run}),
                                      c.reported ? std::vector<ExpectedFinding>{cd_at_2}
                                                 : std::vector<ExpectedFinding>{});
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
