#include <gtest/gtest.h>

#include <span>

#include "common/rule_test_util.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using testing_util::line_only;
using testing_util::Location;
using testing_util::location_of;
using testing_util::run_check;

struct Expected {
    Location location;
    Severity severity = Severity::Info;
    std::string message;
    std::string gribe;

    friend bool operator==(const Expected&, const Expected&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Expected& e) {
        return out << e.location << " " << severity_label(e.severity) << " \"" << e.message << "\" / \"" << e.gribe
                   << "\"";
    }
};

struct Case {
    std::initializer_list<std::string_view> lines;
    std::vector<Expected> expected;
};

void expect_cases(RuleCheck check, std::string_view rule, std::span<const Case> cases) {
    for (const Case& c : cases) {
        const std::string text = dockerfile(c.lines);
        std::vector<Expected> actual;
        for (const Finding& finding : run_check(check, text)) {
            EXPECT_EQ(finding.rule, rule) << text;
            actual.push_back({location_of(finding), finding.severity, finding.message.str(), finding.gribe.str()});
        }
        EXPECT_EQ(actual, c.expected) << text;
    }
}

Expected outside_workdir(std::uint64_t line, std::string_view destination) {
    const std::string d(destination);
    return {line_only(line), Severity::Info,
            "COPY to relative destination '" + d + "' relies on the base image WORKDIR",
            "COPY to '" + d +
                "' inherits an external base image's working directory. Set WORKDIR explicitly if that dependency is "
                "unintended."};
}

Expected no_workdir(std::uint64_t line, std::string_view destination) {
    const std::string d(destination);
    return {line_only(line), Severity::Warning, "COPY to relative destination '" + d + "' but no WORKDIR has been set",
            "COPY to '" + d + "' with no WORKDIR set. Set WORKDIR explicitly before using relative paths."};
}

TEST(DF063, RelativeCopyDestinationWithoutWorkdir) {
    const Case cases[] = {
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
    expect_cases(check_df063, "DF063", cases);
}

constexpr std::string_view kWorkdirGribe =
    "A relative WORKDIR? You're setting your working directory relative to... what, exactly? Hope? Dreams? Use an "
    "absolute path like a grown-up.";

Expected relative_workdir(std::uint64_t line, std::string_view shown) {
    return {line_only(line), Severity::Warning,
            "WORKDIR '" + std::string(shown) + "' is relative \u2014 use an absolute path", std::string(kWorkdirGribe)};
}

TEST(DF009, RelativeWorkdir) {
    const Case cases[] = {
        {{"WORKDIR app"}, {relative_workdir(1, "app")}},
        {{"WORKDIR /app", "WORKDIR \"/app\"", "WORKDIR $HOME/app", "WORKDIR C:/app", "WORKDIR C:\\app"}, {}},
        {{"WORKDIR \" '/app' \""}, {}},  // quotes and blanks peeled twice
        {{"WORKDIR \"app\""}, {relative_workdir(1, "\"app\"")}},
        {{"WORKDIR ./app", "WORKDIR ~/app", "WORKDIR C:app"},
         {relative_workdir(1, "./app"), relative_workdir(2, "~/app"), relative_workdir(3, "C:app")}},
        {{"WORKDIR", "WORKDIR \"\""}, {relative_workdir(1, ""), relative_workdir(2, "\"\"")}},
        {{"FROM a", "RUN x", "WORKDIR \\", "  app"}, {relative_workdir(3, "app")}},
    };
    expect_cases(check_df009, "DF009", cases);
}

TEST(DF008, CdInRun) {
    const Expected cd_at_2{line_only(2), Severity::Info, "Using 'cd' in RUN \u2014 prefer WORKDIR instruction",
                           "`cd` in a RUN instruction: not wrong, but every new RUN starts fresh anyway, so you're "
                           "cosplaying as a shell script when you should be writing a Dockerfile. WORKDIR is your "
                           "friend."};
    const Case cases[] = {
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
    expect_cases(check_df008, "DF008", cases);
}

const Expected kNoDontWriteBytecode{
    {}, Severity::Info, "PYTHONDONTWRITEBYTECODE not set \u2014 Python will write .pyc files to the image",
    "Python is quietly writing .pyc bytecode files all over your image. Set PYTHONDONTWRITEBYTECODE=1 and stop "
    "Python from hoarding compiled cache files in your container like a digital hoarder."};
const Expected kNoUnbuffered{
    {}, Severity::Info, "PYTHONUNBUFFERED not set \u2014 Python output may not appear in logs",
    "PYTHONUNBUFFERED not set? Your Python app is buffering stdout, meaning logs disappear into the void and you "
    "won't see output until the buffer flushes \u2014 which is never, because your container crashed. Set "
    "PYTHONUNBUFFERED=1."};

TEST(DF032, PythonImageEnvironment) {
    const Case cases[] = {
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
    expect_cases(check_df032, "DF032", cases);
}

}  // namespace
}  // namespace kilnar
