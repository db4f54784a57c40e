// The bridge end to end in-process: a fake `shellcheck` of the test's own
// first on PATH for every failure road, and the real ShellCheck on the
// corpus, where the batched road must give exactly what one call per RUN gives.
#include "shellcheck/run_shellcheck.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/corpus.hpp"
#include "common/process_state.hpp"
#include "common/temp_dir.hpp"
#include "parser/parser.hpp"
#include "shellcheck/mode.hpp"
#include "shellcheck/result_cache.hpp"
#include "support/files.hpp"

namespace kilnar {
namespace {

using testing::TempDir;

// Puts a directory first on PATH for the test's lifetime; with `alone`, it
// is the whole PATH (no real shellcheck can be found).
class PathOverride {
public:
    PathOverride(const std::filesystem::path& dir, bool alone) {
        const char* old = std::getenv("PATH");
        if (old != nullptr) old_ = old;
        const std::string path = alone || !old_ ? dir.string() : dir.string() + ":" + *old_;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathOverride() {
        if (old_) ::setenv("PATH", old_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    std::optional<std::string> old_;
};

// A `shellcheck` that runs `body` under /bin/sh; it keeps its arguments in
// args.txt and the script it was given in input.txt of its directory.
class FakeShellcheck {
public:
    explicit FakeShellcheck(std::string_view body) : path_(dir_.path(), false) {
        const std::string log = dir_.path().string();
        const std::filesystem::path program = dir_.write("shellcheck", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log +
                                                                           "/args.txt'\n" + std::string(body) + "\n");
        ::chmod(program.c_str(), 0755);
    }
    std::string args() const { return read("args.txt"); }
    std::string read(std::string_view name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool ran() const { return std::filesystem::exists(dir_ / "args.txt"); }
    const std::filesystem::path& folder() const { return dir_.path(); }
    void write(std::string_view name, std::string_view content) const { dir_.write(name, content); }

private:
    TempDir dir_;
    PathOverride path_;
};

constexpr std::string_view kTwoRuns = "FROM debian\nRUN echo $a\nRUN echo $b \\\n\t&& true\n";

std::vector<Finding> lint(std::string_view text, ShellcheckMode mode, std::vector<std::string> exclude = {},
                          ShellcheckSession* session = nullptr) {
    return run_shellcheck(text, parse_dockerfile_instructions(text), mode, exclude, session);
}

std::vector<std::string> messages_of(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& finding : findings)
        out.push_back(finding.rule.str() + "@" + std::to_string(finding.line) + " " + finding.message.str());
    return out;
}

TEST(RunShellcheck, OffStartsNothing) {
    FakeShellcheck fake("echo '[]'");
    EXPECT_TRUE(lint(kTwoRuns, ShellcheckMode::Off).empty());
    EXPECT_FALSE(fake.ran());
}

TEST(RunShellcheck, CallsOnceperRunWithTheScriptOnStandardInput) {
    FakeShellcheck fake("cat > \"$(dirname \"$0\")/input.txt\"; echo '[]'");
    EXPECT_TRUE(lint("FROM a\nARG V\nRUN echo $V\n", ShellcheckMode::Required, {"SC2086", "SC2046"}).empty());
    EXPECT_EQ(fake.args(), "--format=json\n--shell\nsh\n--exclude=SC2086\n--exclude=SC2046\n-\n");
    EXPECT_EQ(fake.read("input.txt"), "export V\necho $V");
}

TEST(RunShellcheck, EveryFailureIsOneFindingPerRun) {
    const std::string valid =
        R"([{"file":"-","line":2,"endLine":2,"column":9,"endColumn":11,"level":"warning","code":2154,"message":"b is unset."}])";
    struct Case {
        std::string name;
        std::string body;
        std::vector<std::string> expected;  // the same in auto and required mode
    };
    const std::string failed = "SC0000@2 ShellCheck integration failed: ";
    const std::string failed3 = "SC0000@3 ShellCheck integration failed: ";
    const std::vector<Case> cases = {
        {"exit code 3 with a message",
         "cat >/dev/null; echo ' boom ' >&2; exit 3",
         {failed + "ShellCheck failed: boom", failed3 + "ShellCheck failed: boom"}},
        {"exit code 2 without a message", "exit 2", {failed + "ShellCheck failed: ", failed3 + "ShellCheck failed: "}},
        {"a signal", "kill -KILL $$", {failed + "ShellCheck failed: ", failed3 + "ShellCheck failed: "}},
        {"invalid JSON",
         "echo oops",
         {failed + "ShellCheck returned invalid JSON: " +
              "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
              "invalid literal; last read: 'o'",
          failed3 + "ShellCheck returned invalid JSON: " +
              "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
              "invalid literal; last read: 'o'"}},
        {"a wrong key type",
         R"(echo '[{"line":"2","endLine":2,"column":1,"endColumn":2,"level":"info","code":1,"message":"m"}]')",
         {failed + "ShellCheck returned invalid JSON: diagnostic 1: the key \"line\" is not a non-negative integer",
          failed3 + "ShellCheck returned invalid JSON: diagnostic 1: the key \"line\" is not a non-negative integer"}},
        {"an empty array", "echo '[]'", {}},
        {"exit code 1 with diagnostics",
         "echo '" + valid + "'; exit 1",
         {"SC2154@2 b is unset.", "SC2154@4 b is unset."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeShellcheck fake(c.body);
        EXPECT_EQ(messages_of(lint(kTwoRuns, ShellcheckMode::Auto)), c.expected);
        EXPECT_EQ(messages_of(lint(kTwoRuns, ShellcheckMode::Required)), c.expected);
    }
    FakeShellcheck fake("exit 3");
    const std::vector<Finding> findings = lint(kTwoRuns, ShellcheckMode::Required);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0], (Finding{"SC0000", "ShellCheck integration failed: ShellCheck failed: ",
                                    "ShellCheck was required, but the shell-analysis sidecar could not run.", 2, 0, 0,
                                    0, Severity::Error}));
}

TEST(RunShellcheck, MissingProgram) {
    TempDir empty;
    PathOverride path(empty.path(), true);
    EXPECT_TRUE(lint(kTwoRuns, ShellcheckMode::Auto).empty());
    const std::string missing = " ShellCheck integration failed: Cannot start ShellCheck: " + os_error_text(ENOENT);
    EXPECT_EQ(messages_of(lint(kTwoRuns, ShellcheckMode::Required)),
              (std::vector<std::string>{"SC0000@2" + missing, "SC0000@3" + missing}));
    ShellcheckSession session;
    EXPECT_TRUE(lint(kTwoRuns, ShellcheckMode::Auto, {}, &session).empty());
}

TEST(RunShellcheck, LargeInputAndOutputDoNotDeadlock) {
    // ShellCheck may answer before it has read all of a long script.
    std::string records = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i) records += ",";
        records += R"({"line":2,"endLine":2,"column":1,"endColumn":2,"level":"info","code":2086,"message":"m"})";
    }
    records += "]";
    TempDir data;
    data.write("out.json", records);
    FakeShellcheck fake("cat '" + (data / "out.json").string() + "'; cat >/dev/null");
    const std::string dockerfile = "FROM a\nRUN " + std::string(1 << 20, 'x') + "\n";
    EXPECT_EQ(lint(dockerfile, ShellcheckMode::Required).size(), 20000u);
}

TEST(RunShellcheck, ABatchThatFailsFallsBackToOneCallPerScript) {
    // json1 batches are refused; single calls answer.
    FakeShellcheck fake(R"(case "$1" in --format=json1) exit 4;; esac; cat >/dev/null;
echo '[{"line":1,"endLine":1,"column":6,"endColumn":8,"level":"info","code":2086,"message":"m"}]')");
    ShellcheckSession session(2);
    const std::string text(kTwoRuns);
    session.prefetch(shellcheck_requests(text, parse_dockerfile_instructions(text), {}));
    EXPECT_EQ(session.size(), 2u);
    const std::vector<Finding> batched = lint(kTwoRuns, ShellcheckMode::Required, {}, &session);
    EXPECT_EQ(batched, lint(kTwoRuns, ShellcheckMode::Required));
    ASSERT_EQ(batched.size(), 2u);
    EXPECT_EQ(batched[1].line, 3u);
    EXPECT_EQ(batched[1].column, 10u);
}

TEST(RunShellcheck, ACallEndedAtALimitFailsItsScriptsWithTheReason) {
    // `sleep` is the fake's own child, holding its output open: the whole
    // process group is ended.
    FakeShellcheck hangs("sleep 600 & echo $! > \"$(dirname \"$0\")/pid\"; wait");
    const ShellcheckLimits one_second{.time = std::chrono::seconds(1)};
    const ScriptAnalysis timed_out = analyse_script("echo hi", "sh", {}, one_second);
    ASSERT_TRUE(std::holds_alternative<ShellcheckFailure>(timed_out));
    EXPECT_EQ(std::get<ShellcheckFailure>(timed_out),
              (ShellcheckFailure{Error("ShellCheck timed out after 1 s"), ShellcheckFailureKind::TimedOut}));
    EXPECT_FALSE(testing::still_runs(std::stoi(hangs.read("pid"))));

    // A batch out of time may only have been slow as a whole: each of its
    // scripts is retried alone, with its own time, before it fails.
    ShellcheckSession session(1, one_second);
    const std::string text(kTwoRuns);
    session.prefetch(shellcheck_requests(text, parse_dockerfile_instructions(text), {}));
    EXPECT_EQ(messages_of(lint(kTwoRuns, ShellcheckMode::Required, {}, &session)),
              (std::vector<std::string>{"SC0000@2 ShellCheck integration failed: ShellCheck timed out after 1 s",
                                        "SC0000@3 ShellCheck integration failed: ShellCheck timed out after 1 s"}));
    // The single call above (4 arguments), one batch of both scripts (5),
    // then each script alone (4 each).
    const std::string args = hangs.args();
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 4 + 5 + 4 + 4) << args;
}

TEST(RunShellcheck, OutputBeyondTheCapIsNotKept) {
    FakeShellcheck floods("cat > /dev/null; yes");
    const ShellcheckLimits small{.output = std::size_t{1} << 20};
    const ScriptAnalysis flooded = analyse_script("echo hi", "sh", {}, small);
    EXPECT_EQ(
        std::get<ShellcheckFailure>(flooded),
        (ShellcheckFailure{Error("ShellCheck wrote more than 1 MiB of output"), ShellcheckFailureKind::LimitHit}));
}

// Sets an environment variable for the test's lifetime.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentOverride() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A fake that tells its version, answers batches (json1) and single calls
// with one SC2086 on line 1 of every script, and fails every analysis while
// a file named `fail` is beside it.
constexpr std::string_view kAnsweringFake = R"(dir=$(dirname "$0")
case "$1" in
--version) echo "version: fake"; exit 0;;
--format=json1)
    [ -e "$dir/fail" ] && exit 3
    printf '{"comments":['; sep=''
    for f in "$@"; do case "$f" in /*)
        printf '%s{"file":"%s","line":1,"endLine":1,"column":6,"endColumn":8,"level":"info","code":2086,"message":"m"}' "$sep" "$f"
        sep=',';; esac; done
    echo ']}';;
*)  cat >/dev/null; [ -e "$dir/fail" ] && exit 3
    echo '[{"line":1,"endLine":1,"column":6,"endColumn":8,"level":"info","code":2086,"message":"m"}]';;
esac)";

// What a run asked ShellCheck since the last look: version questions and
// analysed scripts, on either road.
struct Asked {
    int versions = 0;
    int scripts = 0;
    friend bool operator==(const Asked&, const Asked&) = default;
};

class AskLog {
public:
    explicit AskLog(const FakeShellcheck& fake) : fake_(fake) {}
    Asked since_last() {
        const std::string args = fake_.args();
        std::istringstream lines(args.substr(seen_));
        seen_ = args.size();
        Asked asked;
        for (std::string line; std::getline(lines, line);) {
            if (line == "--version") ++asked.versions;
            if (line == "-" || line.starts_with("/")) ++asked.scripts;
        }
        return asked;
    }

private:
    const FakeShellcheck& fake_;
    std::size_t seen_ = 0;
};

// One run as the program makes it: a cache on `folder`, the scripts
// prefetched in batches, then each RUN linted.
std::vector<Finding> cached_run(const std::filesystem::path& folder, std::string_view text,
                                const std::vector<std::string>& exclude = {}, bool prefetch = true) {
    auto files = FileCache::open(folder, kShellcheckCacheSection);
    if (!files) throw std::runtime_error(files.error().message());
    const ShellcheckResultCache cache(*files, {});
    ShellcheckSession session(2, {}, &cache);
    const std::string owned(text);
    if (prefetch) session.prefetch(shellcheck_requests(owned, parse_dockerfile_instructions(owned), exclude));
    auto findings = lint(owned, ShellcheckMode::Required, exclude, &session);
    files->trim();
    return findings;
}

TEST(ShellcheckResultCache, ARepeatedRunAsksShellcheckNothing) {
    FakeShellcheck fake(kAnsweringFake);
    AskLog log(fake);
    TempDir folder;
    for (const bool prefetch : {true, false}) {
        SCOPED_TRACE(prefetch ? "batched" : "one call per script");
        TempDir empty;
        const std::vector<Finding> uncached = lint(kTwoRuns, ShellcheckMode::Required);
        log.since_last();
        EXPECT_EQ(cached_run(empty.path(), kTwoRuns, {}, prefetch), uncached);
        EXPECT_EQ(log.since_last(), (Asked{1, 2}));
        // Only the version, once per run: a shim may switch releases.
        EXPECT_EQ(cached_run(empty.path(), kTwoRuns, {}, prefetch), uncached);
        EXPECT_EQ(log.since_last(), (Asked{1, 0}));
    }
    // A changed file asks for its changed script only.
    const std::string changed = "FROM debian\nRUN echo $a\nRUN echo $c \\\n\t&& true\n";
    const std::vector<Finding> expected = lint(changed, ShellcheckMode::Required);
    cached_run(folder.path(), kTwoRuns);
    log.since_last();
    EXPECT_EQ(cached_run(folder.path(), changed), expected);
    EXPECT_EQ(log.since_last(), (Asked{1, 1}));
}

TEST(ShellcheckResultCache, AnythingTheAnswerDependsOnAsksAgain) {
    FakeShellcheck fake(kAnsweringFake);
    AskLog log(fake);
    TempDir folder, home;
    const std::string bash = "FROM debian\nSHELL [\"/bin/bash\", \"-c\"]\nRUN echo $a\nRUN echo $b \\\n\t&& true\n";
    cached_run(folder.path(), kTwoRuns);
    log.since_last();
    // The same scripts in a bash stage.
    cached_run(folder.path(), bash);
    EXPECT_EQ(log.since_last(), (Asked{1, 2})) << "another shell";
    EXPECT_EQ(cached_run(folder.path(), kTwoRuns, {"SC2046"}).size(), 2u);
    EXPECT_EQ(log.since_last(), (Asked{1, 2})) << "another exclusion list";
    {
        EnvironmentOverride options("SHELLCHECK_OPTS", "--enable=all");
        cached_run(folder.path(), kTwoRuns);
        EXPECT_EQ(log.since_last(), (Asked{1, 2})) << "SHELLCHECK_OPTS";
    }
    {
        EnvironmentOverride personal("HOME", home.path().string());
        home.write(".shellcheckrc", "disable=SC2086\n");
        cached_run(folder.path(), kTwoRuns);
        EXPECT_EQ(log.since_last(), (Asked{1, 2})) << "a personal configuration file";
    }
    // The program file rewritten, its version text the same: same answers.
    const std::filesystem::path program = std::filesystem::path(fake.folder()) / "shellcheck";
    std::filesystem::last_write_time(program, std::filesystem::last_write_time(program) + std::chrono::seconds(1));
    cached_run(folder.path(), kTwoRuns);
    EXPECT_EQ(log.since_last(), (Asked{1, 0})) << "same version text, same answers";
    // And nothing was lost on the way.
    cached_run(folder.path(), bash);
    EXPECT_EQ(log.since_last(), (Asked{1, 0}));
}

TEST(ShellcheckResultCache, FailuresAndUnreadableAnswersAreNotKept) {
    FakeShellcheck fake(kAnsweringFake);
    AskLog log(fake);
    TempDir folder;
    fake.write("fail", "");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(messages_of(cached_run(folder.path(), kTwoRuns)),
                  (std::vector<std::string>{"SC0000@2 ShellCheck integration failed: ShellCheck failed: ",
                                            "SC0000@3 ShellCheck integration failed: ShellCheck failed: "}));
    }
    EXPECT_EQ(log.since_last().scripts, 2 * 4) << "each run's batch, then one call per script";
    std::filesystem::remove(fake.folder() / "fail");
    const std::vector<Finding> answered = cached_run(folder.path(), kTwoRuns);
    EXPECT_EQ(answered, lint(kTwoRuns, ShellcheckMode::Required));
    log.since_last();

    // Whole entries that do not hold diagnostics are asked again and replaced.
    auto files = FileCache::open(folder.path(), kShellcheckCacheSection);
    ASSERT_TRUE(files);
    for (const auto& entry : std::filesystem::directory_iterator(folder / kShellcheckCacheSection)) {
        const std::string name = entry.path().filename().string();
        if (is_file_cache_key(name) && files->read(name) != "version: fake\n") files->write(name, "[{\"line\": -1}]");
    }
    EXPECT_EQ(cached_run(folder.path(), kTwoRuns), answered);
    EXPECT_EQ(log.since_last(), (Asked{1, 2}));
    EXPECT_EQ(cached_run(folder.path(), kTwoRuns), answered);
    EXPECT_EQ(log.since_last(), (Asked{1, 0}));
}

TEST(ShellcheckResultCache, WithoutAVersionNothingIsKept) {
    FakeShellcheck fake(R"(case "$1" in --version) exit 3;; esac; cat >/dev/null; echo '[]')");
    AskLog log(fake);
    TempDir folder;
    cached_run(folder.path(), kTwoRuns, {}, false);
    cached_run(folder.path(), kTwoRuns, {}, false);
    EXPECT_EQ(log.since_last(), (Asked{2, 4}));
}

TEST(ParseShellcheckMode, NamesInAnyCase) {
    EXPECT_EQ(parse_shellcheck_mode(std::nullopt).value(), ShellcheckMode::Off);
    EXPECT_EQ(parse_shellcheck_mode("REQUIRED").value(), ShellcheckMode::Required);
    EXPECT_EQ(parse_shellcheck_mode("Auto").value(), ShellcheckMode::Auto);
    EXPECT_EQ(parse_shellcheck_mode("off").value(), ShellcheckMode::Off);
    auto unknown = parse_shellcheck_mode("On");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), "Unknown ShellCheck mode 'on'; expected off, auto, or required");
}

// The real ShellCheck on real Dockerfiles: scripts with tabs and non-ASCII
// text come back on their own bytes.
TEST(RealShellcheck, ColumnsOnTabIndentedAndNonAsciiLines) {
    const std::string text = "FROM debian\nRUN echo start \\\n\t&& echo \xc3\xa9 $x\n";
    const std::vector<Finding> findings = lint(text, ShellcheckMode::Required);
    ASSERT_FALSE(findings.empty());
    for (const Finding& finding : findings) {
        ASSERT_NE(finding.rule, "SC0000") << finding.message;
        EXPECT_EQ(finding.line, 3u);
        EXPECT_EQ(finding.column, 13u);  // "$x": a tab, "&& echo ", two bytes of "é" and a blank
        EXPECT_EQ(finding.end_column, 15u);
    }
    ShellcheckSession session;
    session.prefetch(shellcheck_requests(text, parse_dockerfile_instructions(text), {}));
    EXPECT_EQ(lint(text, ShellcheckMode::Required, {}, &session), findings);
}

// One pass over the corpus with the batched road (as a run does), compared
// file by file with one ShellCheck call per RUN; no analysis may fail.
TEST(RealShellcheck, CorpusBatchedRoadMatchesOneCallPerRun) {
    // Every fourth corpus file: the single-call road starts ShellCheck once
    // per RUN, which makes the whole corpus the costliest case of the suite.
    std::vector<std::string> corpus;
    const std::vector<std::filesystem::path> files = testing::corpus_files();
    for (std::size_t i = 0; i < files.size(); i += 4) corpus.push_back(testing::read_file(files[i]));
    if (corpus.empty()) GTEST_SKIP() << "no corpus at " << testing::corpus_directory();
    std::vector<std::vector<Instruction>> parsed;
    for (const std::string& text : corpus) parsed.push_back(parse_dockerfile_instructions(text));

    ShellcheckSession batched;
    std::vector<ShellcheckRequest> requests;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        for (ShellcheckRequest& request : shellcheck_requests(corpus[i], parsed[i], {}))
            requests.push_back(std::move(request));
    }
    batched.prefetch(requests);

    // The single-call road, spread over a few threads (each call still
    // analyses one RUN); identical scripts are asked once.
    ShellcheckSession single;
    std::vector<std::vector<Finding>> expected(corpus.size());
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (std::size_t i = next++; i < corpus.size(); i = next++) {
            expected[i] = run_shellcheck(corpus[i], parsed[i], ShellcheckMode::Required, {}, &single);
        }
    };
    {
        std::vector<std::jthread> threads;
        for (unsigned t = 1; t < std::max(2u, std::thread::hardware_concurrency()); ++t) threads.emplace_back(work);
        work();
    }
    std::size_t findings = 0;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::vector<Finding> actual =
            run_shellcheck(corpus[i], parsed[i], ShellcheckMode::Required, {}, &batched);
        EXPECT_EQ(actual, expected[i]) << "corpus file " << i;
        for (const Finding& finding : actual) EXPECT_NE(finding.rule, "SC0000") << finding.message;
        findings += actual.size();
    }
    EXPECT_GT(findings, 0u);
    // Every script was prefetched: the batched pass started no single call.
    EXPECT_EQ(batched.size(), single.size());
}

}  // namespace
}  // namespace kilnar
