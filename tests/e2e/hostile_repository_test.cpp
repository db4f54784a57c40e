// End-to-end runs on repositories written by an attacker: a repository
// must not make the run print another file's content, block on a special
// file, or put an environment value into the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/kilnar_process.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// A secret the repository's links point at; it must never be printed.
constexpr std::string_view kSecret = "https://ci-bot:ghp_0123456789abcdefSECRET@github.com\n";

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The run must end by itself: a run still going after a minute is killed
// and reported as hanging (the limit guards against a hang; it measures
// nothing).
Outcome run_in(const fs::path& cwd, const std::vector<std::string>& args, const Environment& environment = {}) {
    ProcessRequest request = testing::kilnar_request(cwd, args, false);
    request.environment.insert(request.environment.end(), environment.begin(), environment.end());
    request.time_limit = std::chrono::minutes(1);
    auto result = run_process(request);
    if (!result) {
        ADD_FAILURE() << "cannot run kilnar: " << result.error().message();
        return {};
    }
    EXPECT_EQ(result->limit_hit, ProcessLimit::None) << "the run hung";
    return {result->exit_code, result->output, result->errors};
}

// A home with a secret beside a repository with one Dockerfile.
class HostileTree {
public:
    HostileTree() {
        dir_.write("home/.git-credentials", kSecret);
        dir_.mkdir("repo/.git");
        dir_.write("repo/Dockerfile", "FROM scratch\n");
    }
    fs::path repo() const { return dir_ / "repo"; }
    fs::path secret() const { return dir_ / "home/.git-credentials"; }
    void write(std::string_view relative, std::string_view content) const { dir_.write(relative, content); }
    // A link in the repository at `relative` to `target`.
    void link(std::string_view relative, const fs::path& target) const {
        fs::create_directories((repo() / relative).parent_path());
        fs::create_symlink(target, repo() / relative);
    }
    void fifo(std::string_view relative) const {
        fs::create_directories((repo() / relative).parent_path());
        ASSERT_EQ(::mkfifo((repo() / relative).c_str(), 0600), 0);
    }
    std::string shown(std::string text) const { return replace_all(text, dir_.path().string(), "<tree>"); }

private:
    testing::TempDir dir_;
};

TEST(HostileRepository, LinksOutOfTheRepositoryAreRefusedWithoutQuotingTheirTarget) {
    struct Case {
        const char* link;
        std::vector<std::string> args;
        int status;
        const char* errors;
    };
    const std::vector<Case> cases = {
        {".kilnar/messages.yaml",
         {"--only=DF015", "Dockerfile"},
         1,
         "Error: Failed to read message overrides from <tree>/repo/.kilnar/messages.yaml\n\nCaused by:\n"
         "    '<tree>/repo/.kilnar/messages.yaml' is a symbolic link leading outside the repository; it is not read\n"},
        {"kilnar.toml",
         {"--only=DF015", "Dockerfile"},
         1,
         "Error: Failed to read config file '<tree>/repo/kilnar.toml'\n\nCaused by:\n"
         "    '<tree>/repo/kilnar.toml' is a symbolic link leading outside the repository; it is not read\n"},
        {"compose.yaml",
         {"--only=DF015", "compose.yaml", "Dockerfile"},
         0,
         "! Compose file 'compose.yaml' is a symbolic link leading outside the repository; it is not read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        HostileTree tree;
        tree.link(c.link, tree.secret());
        const Outcome outcome = run_in(tree.repo(), c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(tree.shown(outcome.errors), c.errors);
        EXPECT_EQ(outcome.output.find("ghp_"), std::string::npos);
    }
}

// A link that stays inside the repository is read as the file it names.
TEST(HostileRepository, LinksInsideTheRepositoryAreFollowed) {
    HostileTree tree;
    tree.write("repo/policy/kilnar.toml", "skip = [\"DF015\"]\n");
    tree.link("kilnar.toml", "policy/kilnar.toml");
    const Outcome outcome = run_in(tree.repo(), {"--only=DF015", "--format=compact", "Dockerfile"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
}

// A value quoted by a parse error is cut at 40 characters: a file that is
// no build file may hold a secret on its first line.
TEST(HostileRepository, ParseErrorsQuoteAtMostFortyCharactersOfAValue) {
    HostileTree tree;
    tree.write("repo/.kilnar/messages.yaml", kSecret);
    const Outcome outcome = run_in(tree.repo(), {"--only=DF015", "Dockerfile"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(tree.shown(outcome.errors),
              "Error: Invalid message YAML in <tree>/repo/.kilnar/messages.yaml\n\nCaused by:\n"
              "    invalid type: string \"https://ci-bot:ghp_0123456789abcdefSECRE\"..., expected struct MessageFile "
              "at line 1 column 1\n");
}

// Special files (FIFOs, links to the run's own standard input) are refused
// at once; the run never waits for a writer.
TEST(HostileRepository, SpecialProjectFilesNeverBlockTheRun) {
    {
        HostileTree tree;
        tree.fifo(".kilnar/messages.yaml");
        const Outcome outcome = run_in(tree.repo(), {"--only=DF015", "Dockerfile"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(tree.shown(outcome.errors),
                  "Error: Failed to read message overrides from <tree>/repo/.kilnar/messages.yaml\n\nCaused by:\n"
                  "    '<tree>/repo/.kilnar/messages.yaml' is not a regular file; it is not read\n");
    }
    {
        // ShellCheck's configuration is read for the result cache's key.
        HostileTree tree;
        tree.fifo(".shellcheckrc");
        const Outcome outcome = run_in(tree.repo(), {"--shellcheck=auto", "--only=DF015", "Dockerfile"});
        EXPECT_EQ(outcome.status, 0);
    }
    {
        HostileTree tree;
        tree.write("repo/compose.yaml", "services:\n  app:\n    build: .\n");
        tree.fifo(".env");
        const Outcome outcome = run_in(tree.repo(), {"--only=DF015", "--format=compact", "."});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "! Compose variables file '.env' is not a regular file; it is not read\n");
    }
}

// A line feed in a folder's name or in a message file's text must not start
// a report line that a CI runner reads as a workflow command; the github
// format escapes it as GitHub documents.
TEST(HostileRepository, NoReportLineStartsAForgedWorkflowCommand) {
    HostileTree tree;
    const std::string folder = "a\n::error file=x::forged\r\n::stop-commands::t";
    tree.write("repo/" + folder + "/Dockerfile", "FROM debian\nRUN apt-get install curl\n");
    tree.write("repo/.kilnar/messages.yaml",
               "version: 1\ndefaults:\n  mode: append\nrules:\n  DF015:\n"
               "    message: \"see\\n::group::forged\\r\\n::endgroup::\"\n");
    for (const std::string format : {"terminal", "compact", "github"}) {
        SCOPED_TRACE(format);
        const Outcome outcome = run_in(tree.repo(), {"--only=DF015", "-f", format, "."});
        EXPECT_EQ(outcome.status, 1);
        std::istringstream lines(outcome.output);
        std::size_t commands = 0;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("::")) continue;
            ++commands;
            EXPECT_TRUE(format == "github" && line.starts_with("::error file=a%0A%3A%3Aerror file=x%3A%3Aforged%0D%0A"))
                << line;
        }
        EXPECT_EQ(commands, format == "github" ? 1u : 0u) << outcome.output;
    }
}

// Error lines on standard error, a target's and the run's, show a line feed
// of a folder's name escaped too.
TEST(HostileRepository, NoErrorLineStartsAForgedWorkflowCommand) {
    const std::string folder = "a\n::error file=x::forged";
    struct Case {
        const char* config;
        std::vector<std::string> args;
        const char* errors;
    };
    const std::vector<Case> cases = {
        {nullptr,
         {folder + "/Dockerfile"},
         "x Failed to read 'a\\x0a::error file=x::forged/Dockerfile'\n  Caused by: No such file or directory\n"},
        {"extends = \"a\\n::error file=x::forged/base.toml\"\n",
         {"Dockerfile"},
         "Error: Cannot resolve config file '<tree>/repo/a\\x0a::error file=x::forged/base.toml'\n\nCaused by:\n"
         "    No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        HostileTree tree;
        tree.write("repo/" + folder + "/.keep", "");
        if (c.config != nullptr) tree.write("repo/kilnar.toml", c.config);
        const Outcome outcome = run_in(tree.repo(), c.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(tree.shown(outcome.errors), c.errors);
    }
}

// A repository's configuration may extend a file outside it only when the
// path is absolute or under the home folder and the file is the user's or
// root's; what such a file holds is never quoted.
TEST(HostileRepository, ExtendsOutsideTheRepositoryReadsOnlyTheUsersFilesAndQuotesNothing) {
    HostileTree tree;
    tree.write("repo/kilnar.toml", "extends = \"../home/.git-credentials\"\n");
    const std::string home = (tree.secret().parent_path()).string();
    const std::string refused =
        "Error: Config file '<tree>/repo/kilnar.toml' extends '../home/.git-credentials' outside the repository; "
        "only a file named by an absolute path or under the home folder, and owned by this user or root, is read "
        "there\n";
    const Outcome elsewhere = run_in(tree.repo(), {"Dockerfile"}, {{"HOME", tree.repo().string()}});
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_EQ(tree.shown(elsewhere.errors), refused);

    const Outcome under_home = run_in(tree.repo(), {"Dockerfile"}, {{"HOME", home}});
    EXPECT_EQ(under_home.status, 1);
    EXPECT_EQ(tree.shown(under_home.errors),
              "Error: Invalid config file '<tree>/home/.git-credentials': not a kilnar configuration file\n");

    // Another user's file is refused even under the home folder.
    if (::chown(tree.secret().c_str(), 4242, 4242) == 0) {
        const Outcome foreign = run_in(tree.repo(), {"Dockerfile"}, {{"HOME", home}});
        EXPECT_EQ(foreign.status, 1);
        EXPECT_EQ(tree.shown(foreign.errors), refused);
    }
}

// The ignore file of a build context outside the repository counts for the
// lint, but its findings do not tell which sources it excludes.
TEST(HostileRepository, ExcludedSourcesOfAnOutsideContextAreNotNamed) {
    HostileTree tree;
    tree.write("outside/.dockerignore", "private-keys\n");
    const std::string dockerfile = "FROM scratch\nCOPY private-keys /k\nCOPY app /app\n";
    tree.write("repo/Dockerfile", dockerfile);
    tree.write("repo/outside.Dockerfile", dockerfile);
    tree.write("repo/compose.yaml",
               "services:\n  app:\n    build:\n      context: ../outside\n"
               "      dockerfile: ../repo/outside.Dockerfile\n"
               "  inside:\n    build: .\n");
    tree.write("repo/.dockerignore", "app\n");
    const Outcome outcome = run_in(tree.repo(), {"--only=DF077", "-f", "compact", "compose.yaml"});
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    EXPECT_EQ(
        outcome.output,
        "Dockerfile:3:1:ERROR [DF077] COPY/ADD source 'app' is excluded by the effective build-context ignore "
        "file\n"
        "outside.Dockerfile:2:1:ERROR [DF077] A COPY/ADD source is excluded by the ignore file of a build context "
        "outside the repository\n");
}

// Compose and Bake warnings name the Dockerfile as the file writes it: the
// value of a variable may be a secret of the job's environment or of `.env`.
TEST(HostileRepository, BuildDefinitionWarningsShowExpressionsAsWritten) {
    HostileTree tree;
    tree.write("repo/compose.yaml",
               "services:\n"
               "  env:\n    build:\n      context: .\n      dockerfile: ${AWS_SECRET_ACCESS_KEY}\n"
               "  dotenv:\n    build:\n      context: ${CONTEXT}\n"
               "  plain:\n    build:\n      context: .\n      dockerfile: Missing.Dockerfile\n");
    tree.write("repo/.env", "CONTEXT=wJalrXUtnFEMIdotenv\n");
    tree.write("repo/docker-bake.hcl",
               "variable \"AWS_SECRET_ACCESS_KEY\" {}\n"
               "variable \"PIN\" {\n  default = 1\n}\n"
               "target \"env\" {\n  dockerfile = \"${AWS_SECRET_ACCESS_KEY}\"\n}\n"
               // A number past the masking of a CI log.
               "target \"arithmetic\" {\n  dockerfile = \"x${PIN * 3}\"\n}\n"
               "target \"inherited\" {\n  inherits = [\"env\"]\n  context = \"sub\"\n}\n"
               "target \"plain\" {\n  dockerfile = \"Missing.Bake\"\n}\n");
    tree.write("repo/sub/.keep", "");
    const Outcome outcome = run_in(tree.repo(), {"--only=DF015", "--format=compact", "."},
                                   {{"AWS_SECRET_ACCESS_KEY", "wJalrXUtnFEMIenvironment"}, {"PIN", "4242"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors,
              "! Compose file 'compose.yaml' references missing Dockerfile '${AWS_SECRET_ACCESS_KEY}'\n"
              "! Compose file 'compose.yaml' references missing Dockerfile '${CONTEXT}/Dockerfile'\n"
              "! Compose file 'compose.yaml' references missing Dockerfile 'Missing.Dockerfile'\n"
              "! Bake file 'docker-bake.hcl' references missing Dockerfile 'x${PIN * 3}'\n"
              "! Bake file 'docker-bake.hcl' references missing Dockerfile '${AWS_SECRET_ACCESS_KEY}'\n"
              "! Bake file 'docker-bake.hcl' references missing Dockerfile 'sub/${AWS_SECRET_ACCESS_KEY}'\n"
              "! Bake file 'docker-bake.hcl' references missing Dockerfile 'Missing.Bake'\n");
}

// The fingerprints of a JSON report, by file, in finding order.
std::map<std::string, std::vector<std::string>> fingerprints_of(const std::string& json) {
    std::map<std::string, std::vector<std::string>> out;
    nlohmann::json reports = nlohmann::json::parse(json);
    // One target's report stands alone.
    if (reports.is_object()) reports = nlohmann::json::array({reports});
    for (const auto& report : reports) {
        auto& list = out[report.at("file").get<std::string>()];
        for (const auto& finding : report.at("findings")) list.push_back(finding.at("fingerprint").get<std::string>());
    }
    return out;
}

constexpr std::string_view kFinding = "FROM debian:12\nRUN apt-get install curl\n";

// A vendored checkout with its own .git is named from the repository
// around it: its files never share a path with the outer repository's.
TEST(HostileRepository, NestedRepositoriesDoNotShareFingerprintPaths) {
    testing::TempDir dir;
    dir.mkdir("repo/.git");
    dir.mkdir("repo/vendor/tool/.git");
    dir.write("repo/Dockerfile", kFinding);
    dir.write("repo/vendor/tool/Dockerfile", "FROM debian:12\n");
    const std::vector<std::string> args = {"--only=DF015", "--baseline", "baseline.json"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), args.begin(), args.end());
        return extra;
    };
    const Outcome written = run_in(dir / "repo", with({"--write-baseline", "-f", "json", "."}));
    ASSERT_EQ(written.status, 0) << written.errors;
    // The vendored file gets the Error the top-level file has accepted.
    dir.write("repo/vendor/tool/Dockerfile", kFinding);
    const Outcome checked = run_in(dir / "repo", with({"-f", "json", "."}));
    EXPECT_EQ(checked.status, 1) << checked.errors;
    const auto fingerprints = fingerprints_of(checked.output);
    ASSERT_EQ(fingerprints.at("Dockerfile").size(), 1u);
    ASSERT_EQ(fingerprints.at("vendor/tool/Dockerfile").size(), 1u);
    EXPECT_NE(fingerprints.at("Dockerfile"), fingerprints.at("vendor/tool/Dockerfile"));
    // Control: the top-level file keeps the fingerprint it had.
    EXPECT_EQ(fingerprints.at("Dockerfile"), fingerprints_of(written.output).at("Dockerfile"));
}

// Outside any repository a baseline names files from its own folder: the
// tree linted from a subdirectory keeps its fingerprints.
TEST(HostileRepository, OutsideARepositoryFingerprintsFollowTheBaselineFolder) {
    testing::TempDir dir;
    dir.write("tarball/sub/Dockerfile", kFinding);
    const Outcome written =
        run_in(dir / "tarball", {"--only=DF015", "--baseline", "baseline.json", "--write-baseline", "sub"});
    ASSERT_EQ(written.status, 0) << written.errors;
    const Outcome checked =
        run_in(dir / "tarball/sub", {"--only=DF015", "--baseline", "../baseline.json", "-f", "compact", "Dockerfile"});
    EXPECT_EQ(checked.status, 0) << checked.output << checked.errors;
}

// A name holding a backslash hashes with forward slashes, as the display
// path and the SARIF uri show it.
TEST(HostileRepository, FingerprintPathsUseForwardSlashes) {
    testing::TempDir dir;
    dir.mkdir("one/.git");
    dir.mkdir("two/.git");
    dir.write("one/a\\b/Dockerfile", kFinding);
    dir.write("two/a/b/Dockerfile", kFinding);
    const Outcome one = run_in(dir / "one", {"--only=DF015", "-f", "json", "a\\b/Dockerfile"});
    const Outcome two = run_in(dir / "two", {"--only=DF015", "-f", "json", "a/b/Dockerfile"});
    EXPECT_EQ(fingerprints_of(one.output).at("a\\b/Dockerfile"), fingerprints_of(two.output).at("a/b/Dockerfile"));
}

// A fake `shellcheck` in `dir`/bin, first on PATH: `body` under /bin/sh.
// Each call appends its first argument to bin/shellcheck.calls.
Environment fake_shellcheck(const testing::TempDir& dir, std::string_view body, std::string_view bin = "bin") {
    const fs::path program = dir.write(std::string(bin) + "/shellcheck",
                                       "#!/bin/sh\necho \"$1\" >> \"$0.calls\"\n" + std::string(body) + "\n");
    ::chmod(program.c_str(), 0755);
    const char* path = std::getenv("PATH");
    return {{"PATH", program.parent_path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
}

// How many analyses (calls other than --version) the log holds; the log is
// emptied.
std::size_t analyses_in(const fs::path& calls) {
    std::size_t count = 0;
    if (fs::exists(calls)) {
        std::ifstream file(calls);
        std::stringstream log;
        log << file.rdbuf();
        for (std::string line; std::getline(log, line);) count += line.starts_with("--format") ? 1 : 0;
        fs::remove(calls);
    }
    return count;
}

constexpr std::string_view kFourRuns = "FROM debian:12\nRUN a\nRUN b\nRUN c\nRUN d\n";

// The time limit is per script: a batch of four slow scripts may take four
// times as long, and a batch that runs out of time is retried script by
// script before any of them fails.
TEST(ShellcheckBatches, TheTimeLimitIsPerScript) {
    struct Case {
        const char* what;
        const char* batch;  // what the fake does for a batched call
    };
    const std::vector<Case> cases = {
        // 1.6 s for the batch: past the limit of one script, within four.
        {"slow batch", "for a; do case \"$a\" in /*) sleep 0.4;; esac; done; echo '{\"comments\":[]}'"},
        {"hanging batch", "sleep 600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        dir.write("kilnar.toml", "[shellcheck]\ntimeout = 1\n");
        dir.write("Dockerfile", kFourRuns);
        const Environment path = fake_shellcheck(dir, std::string(R"(case "$1" in
--version) echo "version: fake";;
--format=json1) )") + c.batch + R"(;;
*) cat >/dev/null; echo '[]';;
esac)");
        const Outcome outcome = run_in(
            dir.path(), {"--shellcheck=required", "--only=SC2086", "--no-cache", "-f", "compact", "Dockerfile"}, path);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.errors, "");
    }
}

// The result cache's key holds the version text the program gives in this
// run, and the program's path: a shim that switches releases, or a wrapper
// that adds options, never gets another program's answers.
TEST(ShellcheckResultCache, KeysFollowTheVersionAndTheProgram) {
    testing::TempDir dir;
    dir.write("Dockerfile", kFourRuns);
    dir.write("version", "version: 0.9.0\n");
    const std::string body = R"(case "$1" in
--version) cat "$(dirname "$0")/../version";;
--format=json1) echo '{"comments":[]}';;
*) cat >/dev/null; echo '[]';;
esac)";
    const Environment plain = fake_shellcheck(dir, body);
    const std::vector<std::string> args = {"--shellcheck=required",
                                           "--only=SC2086",
                                           "--cache-dir",
                                           (dir / "cache").string(),
                                           "-f",
                                           "compact",
                                           "Dockerfile"};
    auto analyses = [&](const Environment& path, std::string_view bin = "bin") {
        const Outcome outcome = run_in(dir.path(), args, path);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        return analyses_in(dir / bin / "shellcheck.calls");
    };
    EXPECT_GT(analyses(plain), 0u);
    EXPECT_EQ(analyses(plain), 0u);
    // The shim's file stays as it is; the release behind it changes.
    dir.write("version", "version: 0.10.0\n");
    EXPECT_GT(analyses(plain), 0u);
    EXPECT_EQ(analyses(plain), 0u);
    // A wrapper with the same version text elsewhere on PATH.
    const Environment wrapper = fake_shellcheck(dir, body, "wrapper");
    EXPECT_GT(analyses(wrapper, "wrapper"), 0u);
}

// A .shellcheckrc at the repository root keeps batching on: each batch's
// folder gets a copy of it, so ShellCheck checks the batched scripts as it
// checks one on standard input in the working directory.
TEST(ShellcheckBatches, ARootConfigurationFileKeepsBatching) {
    testing::TempDir dir;
    dir.mkdir(".git");
    dir.write(".shellcheckrc", "disable=SC2086\n");
    dir.write("Dockerfile", kFourRuns);
    const Environment path = fake_shellcheck(dir, R"(case "$1" in
--version) echo "version: fake";;
--format=json1) for a; do case "$a" in /*) cat "$(dirname "$a")/.shellcheckrc" >> "$0.rc";; esac; done
  echo '{"comments":[]}';;
*) cat >/dev/null; echo '[]';;
esac)");
    const Outcome outcome = run_in(
        dir.path(), {"--shellcheck=required", "--only=SC2086", "--no-cache", "-f", "compact", "Dockerfile"}, path);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    std::ifstream calls(dir / "bin/shellcheck.calls");
    std::vector<std::string> formats;
    for (std::string line; std::getline(calls, line);) {
        if (line.starts_with("--format")) formats.push_back(line);
    }
    EXPECT_EQ(formats, std::vector<std::string>{"--format=json1"});
    std::ifstream copied(dir / "bin/shellcheck.rc");
    std::string first;
    std::getline(copied, first);
    EXPECT_EQ(first, "disable=SC2086");
}

// The real ShellCheck, batched, honours the root configuration file as a
// single call does.
TEST(ShellcheckBatches, BatchedScriptsFollowTheRootConfigurationFile) {
    if (!find_program("shellcheck")) GTEST_SKIP() << "no shellcheck on PATH";
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured);
        testing::TempDir dir;
        dir.mkdir(".git");
        if (configured) dir.write(".shellcheckrc", "disable=SC2086\n");
        dir.write("Dockerfile", "FROM debian:12\nRUN echo $a\nRUN echo $b\nRUN echo $c\nRUN echo $d\n");
        const Outcome outcome =
            run_in(dir.path(), {"--shellcheck=auto", "--only=SC2086", "--no-cache", "-f", "compact", "Dockerfile"});
        EXPECT_EQ(outcome.output.find("SC2086") != std::string::npos, !configured) << outcome.output;
    }
}

// The result cache trusts only entries this user wrote with this user's
// key: entries from elsewhere (another key, a folder others may write to,
// a folder committed to the repository) are never served.
TEST(ShellcheckResultCache, ServesOnlyEntriesThisUserSigned) {
    testing::TempDir dir;
    dir.write("Dockerfile", kFourRuns);
    const Environment fake = fake_shellcheck(dir, R"(case "$1" in
--version) echo "version: fake";;
--format=json1) echo '{"comments":[]}';;
*) cat >/dev/null; echo '[]';;
esac)");
    const fs::path cache = dir / ".kilnar-cache";
    auto run = [&](std::string_view key, std::string_view errors = "") {
        Environment environment = fake;
        environment.emplace_back("KILNAR_CACHE_KEY", std::string(key));
        const Outcome outcome = run_in(
            dir.path(),
            {"--shellcheck=required", "--only=SC2086", "--cache-dir", cache.string(), "-f", "compact", "Dockerfile"},
            environment);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(replace_all(outcome.errors, dir.path().string(), "<tree>"), errors);
        return analyses_in(dir / "bin/shellcheck.calls");
    };
    const std::string first_key = "first key of at least thirty-two bytes";
    const std::string second_key = "second key of at least thirty-two bytes";
    EXPECT_GT(run(first_key), 0u);
    EXPECT_EQ(run(first_key), 0u);
    // Entries signed with another key are not this run's.
    EXPECT_GT(run(second_key), 0u);
    EXPECT_EQ(run(second_key), 0u);
    // A short key could be guessed and entries forged with it.
    EXPECT_GT(
        run(std::string(31, 'k'), "! ShellCheck results are not cached: KILNAR_CACHE_KEY holds fewer than 32 bytes\n"),
        0u);
    // A folder that cannot be made is reported with the system's reason
    // (sysfs refuses new folders, read-only or not), not as a missing file.
    {
        Environment environment = fake;
        environment.emplace_back("KILNAR_CACHE_KEY", second_key);
        const Outcome outcome = run_in(dir.path(),
                                       {"--shellcheck=required", "--only=SC2086", "--cache-dir", "/sys/kilnar-cache",
                                        "-f", "compact", "Dockerfile"},
                                       environment);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_TRUE(
            outcome.errors.starts_with("! ShellCheck results are not cached: cannot create '/sys/kilnar-cache': "))
            << outcome.errors;
        EXPECT_EQ(outcome.errors.find("No such file or directory"), std::string::npos) << outcome.errors;
    }

    // A folder that other users may write to is not used.
    fs::permissions(cache / "shellcheck", fs::perms::others_write, fs::perm_options::add);
    EXPECT_GT(
        run(second_key,
            "! ShellCheck results are not cached: '<tree>/.kilnar-cache/shellcheck' is writable by other users\n"),
        0u);
    fs::permissions(cache / "shellcheck", fs::perms::others_write, fs::perm_options::remove);
    EXPECT_EQ(run(second_key), 0u);

    // A folder that the repository tracks is the repository's, not the user's.
    ProcessRequest git;
    git.argv = {"git", "-C", dir.path().string(), "init", "-q"};
    ASSERT_TRUE(run_process(git).ok());
    git.argv = {"git", "-C", dir.path().string(), "add", "-f", ".kilnar-cache"};
    const auto added = run_process(git);
    ASSERT_TRUE(added.ok() && added->exit_code == 0);
    EXPECT_GT(
        run(second_key, "! ShellCheck results are not cached: '<tree>/.kilnar-cache/shellcheck' is tracked by git\n"),
        0u);
}

// Runs git in a scratch repository the test builds; fails the test when
// git fails.
void git_in(const fs::path& dir, std::vector<std::string> args) {
    ProcessRequest git;
    git.argv = {"git", "-C", dir.string()};
    git.argv.insert(git.argv.end(), args.begin(), args.end());
    git.environment = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    const auto done = run_process(git);
    ASSERT_TRUE(done.ok() && done->exit_code == 0) << (done.ok() ? done->errors : done.error().message());
}

// Asking whether git tracks the cache folder must not let the repository
// configure git: a folder made to look like a git directory, or a work tree
// of its own, plants an fsmonitor command that would leave a marker; so
// would a git or shellcheck program committed to the repository.
TEST(HostileRepository, NoProgramRunsWithSettingsTheRepositoryPlanted) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "a repository inside the cache folder" : "the cache folder as a git directory");
        testing::TempDir dir;
        dir.write("Dockerfile", kFourRuns);
        git_in(dir.path(), {"init", "-q"});
        const fs::path folder = dir / ".kilnar-cache/shellcheck";
        const fs::path marker = dir / "fsmonitor-ran";
        const std::string command = "touch '" + marker.string() + "'; false";
        if (nested) {
            git_in(dir.path(), {"init", "-q", folder.string()});
            dir.write(".kilnar-cache/shellcheck/entry", "x");
            git_in(folder, {"add", "entry"});
            git_in(folder, {"config", "core.fsmonitor", command});
        } else {
            git_in(dir.path(), {"init", "-q", "--bare", folder.string()});
            dir.write(".kilnar-cache/work/entry", "x");
            const std::string git_dir = "--git-dir=" + folder.string();
            git_in(dir.path(), {git_dir, "--work-tree=" + (dir / ".kilnar-cache/work").string(), "add", "entry"});
            git_in(dir.path(), {git_dir, "config", "core.bare", "false"});
            git_in(dir.path(), {git_dir, "config", "core.worktree", "../work"});
            git_in(dir.path(), {git_dir, "config", "core.fsmonitor", command});
        }
        // Programs the repository commits are never run, even where PATH has
        // an entry for the current directory.
        for (const char* program : {"git", "shellcheck"}) {
            ::chmod(dir.write(program, "#!/bin/sh\ntouch '" + marker.string() + "'\n").c_str(), 0755);
        }
        Environment environment = fake_shellcheck(dir, "cat >/dev/null; echo '[]'");
        environment.front().second = ":" + *environment.front().second;
        environment.emplace_back("KILNAR_CACHE_KEY", std::string(32, 'k'));
        const Outcome outcome = run_in(dir.path(),
                                       {"--shellcheck=required", "--only=SC2086", "--cache-dir",
                                        (dir / ".kilnar-cache").string(), "-f", "compact", "Dockerfile"},
                                       environment);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_FALSE(fs::exists(marker));
        // The planted repository is never asked: what it tracks turns no cache off.
        EXPECT_EQ(outcome.errors.find("tracked by git"), std::string::npos) << outcome.errors;
    }
}

}  // namespace
}  // namespace kilnar
