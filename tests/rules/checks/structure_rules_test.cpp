#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

// The gribe quotes the count, so the table leaves it to the test.
TEST(DF003, LongRunsOfRunInstructions) {
    const auto merge = [](std::uint64_t line, int count) {
        return ExpectedFinding{line_only(line),
                               fmt::format("{} consecutive RUN instructions could be merged into one", count)};
    };
    const FindingCase cases[] = {
        {{"FROM a", "RUN 1", "RUN 2", "RUN 3", "RUN 4"}, {merge(2, 4)}},
        {{"RUN 1", "RUN 2", "RUN 3", "RUN 4", "RUN 5", "COPY . ."}, {merge(1, 5)}},
        // Runs broken by FROM or by another instruction, or too short, give nothing.
        {{"RUN 1", "RUN 2", "RUN 3", "RUN 4", "FROM b"}, {}},
        {{"RUN 1", "RUN 2", "RUN 3", "ENV A=1", "RUN 4", "RUN 5", "RUN 6"}, {}},
        // Comments and continuation lines do not break a run; the count is per instruction.
        {{"FROM a", "RUN 1 \\", "  && 2", "# note", "RUN 3", "RUN 4", "run 5", "ENV X=1", "RUN a", "RUN b", "RUN c",
          "RUN d"},
         {merge(2, 4), merge(9, 4)}},
    };
    expect_finding_cases({check_df003, "DF003", Severity::Info, {}}, cases);

    const auto four = run_check(check_df003, dockerfile({"FROM a", "RUN 1", "RUN 2", "RUN 3", "RUN 4"}));
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].gribe,
              "4 separate RUN layers? Your image is basically an onion \u2014 except nobody's crying because it's "
              "beautiful; they're crying because it takes 10 minutes to pull.");
    const auto five = run_check(check_df003, dockerfile({"RUN 1", "RUN 2", "RUN 3", "RUN 4", "RUN 5", "COPY . ."}));
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].gribe,
              "5 separate RUN layers? Your image has more layers than a mid-2000s emo band. Combine them with && and "
              "save everyone's bandwidth.");
}

// Reported only when the single stage builds an artifact and its final
// command runs that artifact, not the toolchain or runtime it is built on.
TEST(DF011, SingleStageOnHeavyImage) {
    const auto heavy = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line),
                               "Single-stage build with a heavy build image \u2014 consider multi-stage builds"};
    };
    const FindingCase cases[] = {
        {{"# c", "FROM golang:1.22", "RUN go build -o /usr/local/bin/app .", "CMD [\"app\"]"}, {heavy(2)}},
        {{"FROM rust:1.77", "RUN cargo build --release", "CMD [\"./target/release/app\"]"}, {heavy(1)}},
        {{"FROM maven:3-eclipse-temurin-21", "RUN mvn -B -DskipTests package",
          "CMD [\"java\", \"-jar\", \"target/app.jar\"]"},
         {heavy(1)}},
        {{"FROM node:20", "RUN npm ci && npm run build", "CMD [\"node\", \"dist/main.js\"]"}, {heavy(1)}},
        {{"FROM gcc:13", "RUN ./configure && make install", "ENTRYPOINT [\"tini\", \"--\", \"/usr/local/bin/tool\"]"},
         {heavy(1)}},
        {{"FROM mcr.microsoft.com/dotnet/sdk:8.0", "RUN dotnet publish -c Release -o out",
          "ENTRYPOINT [\"dotnet\", \"out/app.dll\"]"},
         {heavy(1)}},
        {{"FROM mynodeapp", "RUN make", "CMD ./app"}, {heavy(1)}},
        {{"FROM alpine AS rusty", "RUN cargo build", "CMD [\"sh\", \"-c\", \"exec ./app\"]"}, {heavy(1)}},
        {{"FROM python:3.9", "RUN apt-get install -y make && CFLAGS=-O2 make -j4", "CMD [\"/app/run.sh\"]"},
         {heavy(1)}},
        // Runs the runtime or toolchain it is built on.
        {{"FROM python:3.12-slim", "RUN pip install b2==4.0.1", "ENTRYPOINT [\"b2\"]"}, {}},
        {{"FROM golang:1.22", "RUN go build ./...", "CMD [\"go\", \"run\", \".\"]"}, {}},
        {{"FROM node:20", "RUN npm run build", "CMD [\"npm\", \"start\"]"}, {}},
        {{"FROM python:3.12", "RUN make", "CMD [\"python\", \"app.py\"]"}, {}},
        {{"FROM maven:3", "RUN mvn package", "CMD [\"mvn\", \"spring-boot:run\"]"}, {}},
        {{"FROM mcr.microsoft.com/dotnet/sdk:8.0", "RUN dotnet publish", "CMD [\"dotnet\", \"run\"]"}, {}},
        {{"FROM node:20", "RUN npm run build", "CMD [\"node\"]"}, {}},
        // Builds nothing, or runs nothing of its own.
        {{"FROM golang:1.22", "COPY app /usr/local/bin/app", "CMD [\"app\"]"}, {}},
        {{"FROM node:20", "RUN npm run lint", "CMD [\"node\", \"server.js\"]"}, {}},
        {{"FROM golang:1.22", "RUN go build -o /usr/local/bin/app ."}, {}},
        {{"FROM node:20", "RUN npm run build", "FROM alpine", "CMD [\"./app\"]"}, {}},
        {{"FROM alpine", "RUN make", "CMD [\"./app\"]"}, {}},
        // A build tool's name that is no command's program.
        {{"FROM python:3.9-slim", "RUN python make-data.py", "CMD [\"/seed/generate-votes.sh\"]"}, {}},
        {{"FROM python:3.9", "RUN apt-get install -y make gcc", "CMD [\"/app/run.sh\"]"}, {}},
        {{"RUN golang"}, {}},
    };
    expect_finding_cases({check_df011, "DF011", Severity::Info, {}}, cases);
}

// Only a port the file exposes shows a service that wants a health check.
TEST(DF012, ServicesWithoutHealthcheck) {
    const ExpectedFinding missing{Location{}, "No HEALTHCHECK defined"};
    const FindingCase cases[] = {
        {{"FROM a", "RUN x"}, {}},
        {{"FROM a", "EXPOSE 80"}, {missing}},
        {{"FROM a", "EXPOSE 8080", "CMD [\"app\"]"}, {missing}},
        {{"HEALTHCHECK NONE", "FROM a", "EXPOSE 80", "CMD x"}, {}},
        // Inherited from a stage of the same file.
        {{"FROM a AS base", "HEALTHCHECK CMD curl -f localhost", "FROM base", "EXPOSE 80", "CMD [\"app\"]"}, {}},
        // No port: a CLI, a keep-alive, a builder that prints its usage.
        {{"FROM a", "CMD x"}, {}},
        {{"FROM python:3.12-slim", "RUN pip install b2==4.0.1", "ENTRYPOINT [\"b2\"]", "CMD [\"--help\"]"}, {}},
        {{"FROM a", "CMD [\"sleep\", \"infinity\"]"}, {}},
        {{"FROM a", "CMD tail -f /dev/null"}, {}},
        {{"FROM a", "CMD $STI_SCRIPTS_PATH/usage"}, {}},
        {{"FROM a", "ENTRYPOINT x"}, {}},
        {{}, {}},
    };
    expect_finding_cases({check_df012, "DF012", Severity::Info, {}}, cases);
}

// Only a final command that starts a server shows a service that listens on
// a port; a server named in an argument, a client or a script of another
// name is none.
TEST(DF022, ServicesWithoutExpose) {
    const ExpectedFinding missing{Location{},
                                  "No EXPOSE instruction \u2014 consider documenting which ports this service uses"};
    const FindingCase cases[] = {
        {{"FROM a", "CMD [\"nginx\", \"-g\", \"daemon off;\"]"}, {missing}},
        {{"FROM a", "CMD nginx -g 'daemon off;'"}, {missing}},
        {{"FROM a", "CMD [\"httpd-foreground\"]"}, {missing}},
        {{"FROM a", "CMD [\"/usr/local/bin/gunicorn\", \"-b\", \":8000\", \"app:app\"]"}, {missing}},
        {{"FROM a", "CMD [\"python\", \"-m\", \"uvicorn\", \"main:app\"]"}, {missing}},
        {{"FROM a", "CMD [\"python3\", \"-m\", \"http.server\"]"}, {missing}},
        {{"FROM a", "CMD [\"node\", \"dist/server.js\"]"}, {missing}},
        {{"FROM a", "CMD [\"java\", \"-Xmx1g\", \"-jar\", \"/app.jar\"]"}, {missing}},
        {{"FROM a", "CMD [\"python\", \"manage.py\", \"runserver\", \"0.0.0.0:8000\"]"}, {missing}},
        {{"FROM a", "CMD [\"./server\"]"}, {missing}},
        {{"FROM a", "CMD [\"npx\", \"serve\", \"-s\", \"build\"]"}, {missing}},
        {{"FROM a", "CMD [\"flask\", \"run\", \"--host=0.0.0.0\"]"}, {missing}},
        {{"FROM a", "CMD [\"bundle\", \"exec\", \"puma\"]"}, {missing}},
        {{"FROM a", "CMD [\"php-fpm8.2\", \"-F\"]"}, {missing}},
        {{"FROM a", "ENTRYPOINT [\"zkServer.sh\", \"start-foreground\"]"}, {missing}},
        {{"FROM a", "ENTRYPOINT [\"radiusd\"]", "CMD [\"-f\"]"}, {missing}},
        // Behind an init, an entrypoint script, a shell, gosu, env or exec.
        {{"FROM a", "ENTRYPOINT [\"docker-entrypoint.sh\"]", "CMD [\"postgres\"]"}, {missing}},
        {{"FROM a", "ENTRYPOINT [\"tini\", \"--\"]", "CMD [\"gosu\", \"redis\", \"redis-server\"]"}, {missing}},
        {{"FROM a", "CMD [\"sh\", \"-c\", \"env PORT=80 exec gunicorn app:app\"]"}, {missing}},
        {{"FROM a", "CMD set -e; ./migrate && exec uvicorn main:app"}, {missing}},
        {{"FROM a AS base", "CMD [\"nginx\"]", "FROM base", "COPY site /usr/share/nginx/html"}, {missing}},
        {{"FROM a", "ENTRYPOINT [\"x\"]", "EXPOSE 80", "CMD [\"nginx\"]"}, {}},
        // No server: a CLI, a keep-alive, a usage text, a client, a script.
        {{"FROM a", "ENTRYPOINT [\"b2\"]", "CMD [\"--help\"]"}, {}},
        {{"FROM a", "CMD [\"sleep\", \"infinity\"]"}, {}},
        {{"FROM a", "CMD tail -f /dev/null"}, {}},
        {{"FROM a", "CMD $STI_SCRIPTS_PATH/usage"}, {}},
        {{"FROM a", "CMD [\"psql\", \"-U\", \"postgres\"]"}, {}},
        {{"FROM a", "CMD [\"echo\", \"see\", \"/etc/nginx\"]"}, {}},
        {{"FROM a", "CMD [\"node\", \"index.js\"]"}, {}},
        {{"FROM a", "CMD [\"java\", \"-version\"]"}, {}},
        {{"FROM a", "CMD [\"bash\"]"}, {}},
        // The final stage's command decides; a shell-form ENTRYPOINT drops the CMD.
        {{"FROM a AS web", "CMD [\"nginx\"]", "FROM a", "CMD [\"app\"]"}, {}},
        {{"FROM a", "ENTRYPOINT app", "CMD [\"nginx\"]"}, {}},
        {{"FROM a", "RUN x"}, {}},
    };
    expect_finding_cases({check_df022, "DF022", Severity::Info, {}}, cases);
}

// An image whose final command only opens a shell or an interactive prompt
// is a base or toolchain image: it is asked for no health check even when it
// exposes a port. An image that runs a program keeps the finding.
TEST(DF012, ImagesThatOpenAPromptAreNoServices) {
    struct Case {
        std::initializer_list<std::string_view> lines;
        bool service;
    };
    const Case cases[] = {
        {{"FROM a", "CMD [\"node\"]"}, false},
        {{"FROM a", "CMD [\"python3\"]"}, false},
        {{"FROM a", "CMD [\"python3.12\"]"}, false},
        {{"FROM a", "CMD [\"/bin/bash\"]"}, false},
        {{"FROM a", "CMD [\"sh\"]"}, false},
        {{"FROM a", "CMD bash"}, false},
        {{"FROM a", "CMD [\"bash\", \"-l\"]"}, false},
        {{"FROM a", "CMD [\"irb\"]"}, false},
        {{"FROM a", "CMD [\"php\", \"-a\"]"}, false},
        {{"FROM a", "CMD [\"jshell\"]"}, false},
        {{"FROM a", "ENTRYPOINT [\"docker-entrypoint.sh\"]", "CMD [\"node\"]"}, false},
        {{"FROM a", "ENTRYPOINT [\"/usr/bin/tini\", \"--\", \"docker-php-entrypoint\"]", "CMD [\"php\", \"-a\"]"},
         false},
        {{"FROM a", "ENTRYPOINT [\"bash\"]"}, false},
        {{"FROM a AS base", "CMD [\"python3\"]", "FROM base", "RUN pip install x"}, false},
        // Controls: a program runs, or the prompt is not the final command.
        {{"FROM a", "CMD [\"node\", \"/app/server.js\"]"}, true},
        {{"FROM a", "CMD [\"python3\", \"-m\", \"http.server\"]"}, true},
        {{"FROM a", "CMD [\"sh\", \"-c\", \"exec app\"]"}, true},
        {{"FROM a", "CMD bash -c app"}, true},
        {{"FROM a", "CMD bash; app"}, true},
        {{"FROM a", "CMD [\"php\"]"}, true},
        {{"FROM a", "CMD [\"postgres\"]", "ENTRYPOINT [\"docker-entrypoint.sh\"]"}, true},
        {{"FROM a", "ENTRYPOINT [\"python3\"]", "CMD [\"app.py\"]"}, true},
        {{"FROM a", "ENTRYPOINT app", "CMD [\"bash\"]"}, true},  // a shell-form ENTRYPOINT ignores the CMD
        {{"FROM a AS dev", "CMD [\"bash\"]", "FROM a", "CMD [\"app\"]"}, true},
        {{"FROM a AS base", "CMD [\"bash\"]", "FROM base", "ENTRYPOINT [\"app\"]"}, true},  // the CMD is dropped
        {{"FROM a", "ENTRYPOINT [\"entrypoint.sh\"]", "CMD [\"bash\"]", "FROM b", "CMD [\"app\"]"}, true},
    };
    const ExpectedFinding no_healthcheck{Location{}, "No HEALTHCHECK defined"};
    for (const Case& c : cases) {
        expect_findings({check_df012, "DF012", Severity::Info, {}}, dockerfile(c.lines) + "EXPOSE 8080\n",
                        c.service ? std::vector<ExpectedFinding>{no_healthcheck} : std::vector<ExpectedFinding>{});
    }
}

TEST(DF037, FirstInstructionMustBeFromOrArg) {
    const auto before_from = [](std::uint64_t line, std::string_view keyword) {
        return ExpectedFinding{
            line_only(line),
            fmt::format("'{}' before FROM \u2014 Dockerfile must begin with FROM, ARG, or a comment", keyword)};
    };
    const FindingCase cases[] = {
        {{"# syntax=docker/dockerfile:1", "", "RUN echo"}, {before_from(3, "RUN")}},
        {{"from alpine"}, {}},
        {{"ARG V", "FROM a"}, {}},
        {{"# only a comment"}, {}},
        {{"frobnicate x"}, {before_from(1, "FROBNICATE")}},
    };
    expect_finding_cases({check_df037, "DF037", Severity::Error, {}}, cases);
}

TEST(DF038, RepeatedCmdPerStage) {
    const auto repeated = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line), "Multiple CMD instructions \u2014 only the last one takes effect"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "CMD x", "FROM b", "CMD y"}, {}},
        {{"CMD x", "CMD y", "FROM a", "CMD z"}, {repeated(2)}},
        {{"FROM a", "CMD 1", "RUN x", "CMD 2", "CMD 3"}, {repeated(4), repeated(5)}},
    };
    expect_finding_cases({check_df038, "DF038", Severity::Warning, {}}, cases);
}

TEST(DF039, RepeatedEntrypointPerStage) {
    const auto repeated = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line),
                               "Multiple ENTRYPOINT instructions \u2014 only the last one takes effect"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "ENTRYPOINT 1", "ENTRYPOINT 2", "ENTRYPOINT 3", "FROM b", "ENTRYPOINT 4"},
         {repeated(3), repeated(4)}},
        {{"ENTRYPOINT 1", "FROM a", "ENTRYPOINT 2"}, {}},
    };
    expect_finding_cases({check_df039, "DF039", Severity::Error, {}}, cases);
}

TEST(DF041, RepeatedHealthcheckPerStage) {
    const auto repeated = [](std::uint64_t line) {
        return ExpectedFinding{line_only(line), "Multiple HEALTHCHECK instructions \u2014 only the last one applies"};
    };
    const FindingCase cases[] = {
        {{"FROM a", "HEALTHCHECK NONE", "HEALTHCHECK CMD x", "HEALTHCHECK CMD y", "FROM b", "HEALTHCHECK CMD z"},
         {repeated(3), repeated(4)}},
        // Each stage is an image of its own: one HEALTHCHECK in each is right.
        {{"FROM a", "HEALTHCHECK NONE", "FROM b", "HEALTHCHECK CMD x"}, {}},
        {{"FROM a", "HEALTHCHECK NONE", "ONBUILD HEALTHCHECK NONE"}, {}},
    };
    expect_finding_cases({check_df041, "DF041", Severity::Error, {}}, cases);
}

}  // namespace
}  // namespace kilnar
