// End-to-end runs of the real binary on fixture trees. Each case compares
// the exit status, standard output and standard error byte for byte with
// tests/e2e/expected/<case>.plain.txt with NO_COLOR, and with CLICOLOR_FORCE
// with <case>.color.txt, which exists only where colour changes the bytes.
// KILNAR_UPDATE_E2E=1 rewrites the expected files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/corpus.hpp"
#include "common/fifo_watch.hpp"
#include "common/kilnar_process.hpp"
#include "common/process_state.hpp"
#include "common/temp_dir.hpp"
#include "support/process.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = KILNAR_SOURCE_DIR;

// The rules of these cases: a fixed selection, so that the expected reports
// change only when these rules do.
const std::string kRules = "--only=DF015,DF016,DF059";

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;

    std::string transcript() const {
        return "status: " + std::to_string(status) + "\n--- stdout\n" + output + "--- stderr\n" + errors;
    }
};

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

Outcome run_kilnar(const fs::path& cwd, std::vector<std::string> args, bool color, const std::string& input = {},
                   const Environment& environment = {}) {
    ProcessRequest request = testing::kilnar_request(cwd, args, color, input);
    request.environment.insert(request.environment.end(), environment.begin(), environment.end());
    auto result = run_process(request);
    if (!result) {
        ADD_FAILURE() << "cannot run kilnar: " << result.error().message();
        return {};
    }
    EXPECT_EQ(result->signal, 0);
    return {result->exit_code, result->output, result->errors};
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies a fixture tree (or nothing) into a fresh temporary directory.
class Tree {
public:
    explicit Tree(std::string_view fixture = {}) {
        if (!fixture.empty()) {
            fs::copy(kSourceDir / "tests/e2e/fixtures" / fixture, dir_.path(), fs::copy_options::recursive);
        }
    }
    const fs::path& path() const { return dir_.path(); }
    void write(std::string_view relative, std::string_view content) const { dir_.write(relative, content); }
    void git_init() const {
        ProcessRequest request;
        request.argv = {"git", "init", "-q", "."};
        request.working_dir = path();
        auto result = run_process(request);
        ASSERT_TRUE(result.ok() && result->exit_code == 0) << "git init failed";
    }

private:
    testing::TempDir dir_;
};

// Compares one run's transcript, with the tree's path written as "<tree>",
// with the expected file of its colour mode.
// The transcript ends with the content of each file of `shown` (paths in
// the tree) after the run, or a note that it is missing.
void expect_transcript(const std::string& name, const Tree& tree, const Outcome& outcome, bool color,
                       const std::vector<std::string>& shown = {}) {
    std::string transcript = replace_all(outcome.transcript(), tree.path().string(), "<tree>");
    for (const std::string& file : shown) {
        const fs::path path = tree.path() / file;
        transcript += "--- " + file + "\n" + (fs::exists(path) ? read_all(path) : "(missing)\n");
    }
    const fs::path plain = kSourceDir / "tests/e2e/expected" / (name + ".plain.txt");
    const fs::path colored = kSourceDir / "tests/e2e/expected" / (name + ".color.txt");
    const bool update = std::getenv("KILNAR_UPDATE_E2E") != nullptr;
    if (!color) {
        if (update) {
            fs::create_directories(plain.parent_path());
            std::ofstream(plain, std::ios::binary) << transcript;
            return;
        }
        ASSERT_TRUE(fs::exists(plain)) << plain;
        EXPECT_EQ(transcript, read_all(plain)) << name << " (no colour)";
        return;
    }
    // A colour run has an expected file of its own only where it differs
    // from the plain run.
    if (update) {
        if (transcript == read_all(plain)) fs::remove(colored);
        else std::ofstream(colored, std::ios::binary) << transcript;
        return;
    }
    if (!fs::exists(colored)) {
        EXPECT_EQ(transcript, read_all(plain)) << name << " (colour, expected as without colour)";
        return;
    }
    const std::string expected = read_all(colored);
    EXPECT_NE(expected, read_all(plain)) << colored << " repeats the plain transcript: remove it";
    EXPECT_EQ(transcript, expected) << name << " (colour)";
}

const fs::path kSarifSchema = testing::sarif_schema();

// Microsoft's SARIF Multitool, which `make unit` installs from npm into the
// build tree (KILNAR_SARIF_MULTITOOL names another). The platform program is
// run directly: the package's launcher passes its arguments through a shell,
// which would split "Sarif;Gh".
fs::path sarif_multitool() {
    if (const char* configured = std::getenv("KILNAR_SARIF_MULTITOOL")) return configured;
    return kSourceDir / "build" / "sarif-multitool" / "node_modules" / "@microsoft" / "sarif-multitool-linux" /
           "Sarif.Multitool";
}

// The Multitool takes seconds to start: the SARIF logs of all cases are
// collected and validated in one run when the test program ends, with the
// rules of the SARIF specification and those of GitHub code scanning.
class SarifMultitoolCheck : public ::testing::Environment {
public:
    void add(const std::string& name, const std::string& log) {
        for (const auto& [seen_name, seen_log] : logs_) {
            if (seen_log == log) return;  // the other colour mode writes the same log
        }
        logs_.emplace_back(name + "-" + std::to_string(logs_.size()), log);
    }

    void TearDown() override {
        if (logs_.empty()) return;
        const fs::path tool = sarif_multitool();
        ASSERT_TRUE(fs::exists(tool)) << "no SARIF Multitool at " << tool << " (`make unit` installs it)";
        testing::TempDir dir;
        ProcessRequest request;
        request.argv = {tool.string(), "validate", "--rule-kind",
                        "Sarif;Gh",    "--output", (dir.path() / "validation.sarif").string()};
        for (const auto& [name, log] : logs_) request.argv.push_back(dir.write(name + ".sarif", log).string());
        auto result = run_process(request);
        ASSERT_TRUE(result.ok()) << "cannot run the SARIF Multitool: " << result.error().message();
        EXPECT_EQ(result->exit_code, 0) << result->output << result->errors;
        // Its own log lists what it found; every "error" is a failure.
        const auto validation = nlohmann::json::parse(read_all(dir.path() / "validation.sarif"), nullptr, false);
        ASSERT_FALSE(validation.is_discarded()) << result->output << result->errors;
        std::size_t errors = 0;
        for (const auto& found : validation["runs"][0]["results"]) errors += found.value("level", "warning") == "error";
        std::string lines;
        for (std::string_view line : split(result->output, '\n')) {
            if (line.find(": error ") != std::string_view::npos) lines += std::string(line) + "\n";
        }
        EXPECT_EQ(errors, 0u) << "the SARIF Multitool reports errors:\n" << lines;
    }

private:
    std::vector<std::pair<std::string, std::string>> logs_;
};

// Google Test owns the environment and runs its TearDown after every test.
SarifMultitoolCheck* const kMultitoolCheck = [] {
    auto* check = new SarifMultitoolCheck;
    ::testing::AddGlobalTestEnvironment(check);
    return check;
}();

// Checks a SARIF log against the official schema with Python's jsonschema
// (the system Python, which Debian's python3-jsonschema serves), and hands
// it to the Multitool check.
void expect_valid_sarif(const std::string& log, const std::string& what) {
    kMultitoolCheck->add(what, log);
    ASSERT_TRUE(fs::exists(kSarifSchema)) << "no SARIF schema at " << kSarifSchema;
    ProcessRequest request;
    request.argv = {"/usr/bin/python3", (kSourceDir / "tests/e2e/validate_sarif.py").string(), kSarifSchema.string()};
    request.input = log;
    auto result = run_process(request);
    ASSERT_TRUE(result.ok()) << "cannot run the SARIF validator: " << result.error().message();
    EXPECT_EQ(result->exit_code, 0) << what << " is not valid SARIF:\n" << result->output << result->errors;
}

// The schemas and readers of the reports CI services read.
const fs::path kSchemas = testing::test_data_directory() / "schemas";

std::string run_checker(const std::vector<std::string>& argv, const std::string& report, const std::string& what) {
    ProcessRequest request;
    request.argv = argv;
    request.input = report;
    auto result = run_process(request);
    if (!result.ok()) {
        ADD_FAILURE() << "cannot run " << argv.front() << ": " << result.error().message();
        return {};
    }
    EXPECT_EQ(result->exit_code, 0) << what << " fails " << argv.front() << ":\n" << result->output << result->errors;
    return result->output;
}

// Checks a GitLab Code Quality report against its schema, and that no
// fingerprint is given twice.
void expect_valid_gitlab(const std::string& report, const std::string& what) {
    run_checker({"/usr/bin/python3", (kSourceDir / "tests/e2e/validate_gitlab.py").string(),
                 (kSchemas / "gitlab-code-quality.json").string()},
                report, what);
}

// Checks a JUnit report against its schema with xmllint and reads it back
// with junitparser, which checks its counts; returns junitparser's summary.
std::string expect_valid_junit(const std::string& report, const std::string& what) {
    run_checker({"xmllint", "--noout", "--schema", (kSchemas / "junit.xsd").string(), "-"}, report, what);
    return run_checker({"/usr/bin/python3", (kSourceDir / "tests/e2e/read_junit.py").string()}, report, what);
}

void expect_valid_checkstyle(const std::string& report, const std::string& what) {
    run_checker({"xmllint", "--noout", "--schema", (kSchemas / "checkstyle.xsd").string(), "-"}, report, what);
}

// The value of -f or --format among the arguments, if any.
std::string asked_format(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].starts_with("--format=")) return args[i].substr(9);
        if (args[i].starts_with("-f") && args[i].size() > 2) return args[i].substr(2);
        if ((args[i] == "-f" || args[i] == "--format") && i + 1 < args.size()) return args[i + 1];
    }
    return {};
}

// Checks a machine-readable report with the readers of its format.
void expect_valid_report(const std::string& format, const std::string& report, const std::string& what) {
    if (report.empty()) return;
    if (format == "sarif") expect_valid_sarif(report, what);
    else if (format == "gitlab") expect_valid_gitlab(report, what);
    else if (format == "junit") expect_valid_junit(report, what);
    else if (format == "checkstyle") expect_valid_checkstyle(report, what);
}

// Runs one case in both colour modes and compares with the expected files.
// The temporary tree's path, which differs on every run, reads "<tree>".
void expect_case(const std::string& name, const Tree& tree, const std::vector<std::string>& args,
                 const std::string& input = {}, const std::vector<std::string>& shown = {},
                 const Environment& environment = {}) {
    for (const bool color : {false, true}) {
        Outcome outcome = run_kilnar(tree.path(), args, color, input, environment);
        expect_valid_report(asked_format(args), outcome.output, name);
        expect_transcript(name, tree, outcome, color, shown);
    }
}

TEST(EndToEnd, OneFile) { expect_case("one_file", Tree("basic"), {kRules, "Dockerfile"}); }

// What `make run` shows when it is given no ARGS: the findings of the example
// and the failing status that its explanation follows.
TEST(EndToEnd, TheExampleThatMakeRunLints) {
    const Tree tree;
    fs::copy(kSourceDir / "examples", tree.path(), fs::copy_options::recursive);
    expect_case("make_run_example", tree, {"Dockerfile"});
}

TEST(EndToEnd, SeveralFilesEndWithTheSummary) {
    expect_case("several_files", Tree("basic"), {kRules, "api/Dockerfile", "Dockerfile"});
}

// The catalogue as the program lists it: every row in run order with its
// title, severity and categories.
TEST(EndToEnd, ListRulesJson) { expect_case("list_rules_json", Tree(), {"--list-rules", "-f", "json"}); }

TEST(EndToEnd, OtherFormats) {
    expect_case("github", Tree("basic"), {kRules, "-f", "github", "Dockerfile", "api/Dockerfile"});
    expect_case("compact", Tree("basic"), {kRules, "--format=compact", "Dockerfile", "api/Dockerfile"});
    expect_case("no_gribe", Tree("basic"), {kRules, "--no-gribe", "Dockerfile"});
}

TEST(EndToEnd, DirectoryHonoursGitignoreOnlyInsideAGitWorkTree) {
    Tree plain("ignored");
    plain.write(".gitignore", "build/\n");
    expect_case("directory_outside_git", plain, {kRules});
    Tree repository("ignored");
    repository.write(".gitignore", "build/\n");
    repository.git_init();
    expect_case("directory_inside_git", repository, {kRules, "."});
}

TEST(EndToEnd, Wildcard) { expect_case("wildcard", Tree("services"), {kRules, "svc/*/Dockerfile"}); }

TEST(EndToEnd, StandardInput) {
    const std::string text = read_all(kSourceDir / "tests/e2e/fixtures/basic/Dockerfile");
    expect_case("stdin", Tree(), {kRules, "-"}, text);
    expect_case("stdin_invalid_utf8", Tree(), {kRules, "-"}, "FROM debian:12\n\xff\xfe\n");
}

// Windows editors write a byte-order mark first. It is skipped as the build
// engines skip it: the escape directive after it holds, a directive comment
// on its line suppresses, and columns count from the byte after it.
TEST(EndToEnd, ByteOrderMarkIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string escape = mark + "# escape=`\nFROM debian:12\nRUN apt-get update && `\n    apt-get install curl\n";
    Tree tree;
    tree.write("escape.Dockerfile", escape);
    tree.write("suppressed.Dockerfile",
               mark + "# kilnar global ignore=DF016\nFROM debian:12\nRUN apt-get install -y curl\n");
    tree.write("latest.Dockerfile", mark + "FROM debian:latest\n");
    const std::string rules = "--only=DF001,DF015,DF016,DF024,DF037,DF071";
    expect_case("byte_order_mark", tree, {rules, "-f", "compact"});
    expect_case("byte_order_mark_stdin", tree, {rules, "-f", "compact", "-"}, escape);
}

// A file the builder refuses fails the run, with its other findings kept;
// a host mapping in EXPOSE only warns, so that file passes.
TEST(EndToEnd, BuilderRefusalsFailTheRun) {
    Tree tree;
    tree.write("refused.Dockerfile",
               "FROM alpine:latest\nCOPY --bogus=1 app.py /app/\nHEALTHCHECK --interval=30 CMD x\n");
    tree.write("mapped.Dockerfile", "FROM alpine:latest\nEXPOSE 8080:80\n");
    const std::string rules = "--only=DF001,DF071";
    expect_case("builder_refusal", tree, {rules, "refused.Dockerfile"});
    expect_case("builder_warning", tree, {rules, "mapped.Dockerfile"});
}

// A FIFO or device that the walk or a wildcard finds is never opened, since
// it could hang the run (a checkout can hold one where a Dockerfile or a
// linked work tree's commondir file would be); one named on the command
// line is read, as `kilnar <(cat Dockerfile)` needs.
TEST(EndToEnd, SpecialFilesAreReadOnlyWhenNamed) {
    Tree tree("basic");
    const testing::FifoWatch walked(tree.path() / "svc/fifo/Dockerfile");
    const testing::FifoWatch matched(tree.path() / "svc/fifo.Dockerfile");
    tree.write(".git", "gitdir: store\n");
    const testing::FifoWatch commondir(tree.path() / "store/commondir", "..\n");
    expect_case("special_files_found", tree, {kRules, ".", "svc/*"});
    EXPECT_FALSE(walked.opened());
    EXPECT_FALSE(matched.opened());
    EXPECT_FALSE(commondir.opened());
    expect_case("special_file_named", Tree(), {kRules, "-f", "compact", "/dev/stdin"},
                read_all(kSourceDir / "tests/e2e/fixtures/basic/Dockerfile"));
}

TEST(EndToEnd, UnreadableTargetsFailTheRunButOthersAreReported) {
    // Each "x" line says why below it.
    Tree tree("basic");
    tree.write("bin/Dockerfile", std::string("\x7f"
                                             "ELF\x02\x01\x01\x00\xff\xfe",
                                             10));
    tree.write("utf16/Dockerfile", std::string("\xff\xfe"
                                               "F\0R\0O\0M\0",
                                               10));
    const std::vector<std::string> args = {kRules, "Dockerfile", "missing/Dockerfile", "bin/Dockerfile",
                                           "utf16/Dockerfile"};
    expect_case("unreadable", tree, args);
    std::vector<std::string> waived = args;
    waived.push_back("--no-fail");
    expect_case("unreadable_no_fail", tree, waived);
}

TEST(EndToEnd, NoTargetFound) {
    Tree tree;
    tree.write("README.md", "nothing to lint\n");
    expect_case("no_target", tree, {});
    expect_case("no_target_pattern", tree, {"nowhere/*/Dockerfile"});
}

TEST(EndToEnd, UsageErrorsHelpAndVersion) {
    Tree tree;
    expect_case("usage_bad_value", tree, {"--format", "JSON"});
    expect_case("usage_unknown_option", tree, {"--fromat", "json"});
    expect_case("usage_requires", tree, {"--only-new"});
    expect_case("usage_write_baseline_requires", tree, {"--write-baseline"});
    expect_case("usage_only_new_conflicts", tree, {"--baseline", "b.json", "--only-new", "--write-baseline"});
    expect_case("usage_messages", tree, {"messages"});
    expect_case("help_short", tree, {"-h"});
    expect_case("help_long", tree, {"--help"});
    expect_case("help_init", tree, {"help", "init"});
    expect_case("help_help", tree, {"help", "help"});
    expect_case("version", tree, {"--version"});
}

// `--color` wins over the environment both ways, for the reports and for a
// usage error met before the option.
TEST(EndToEnd, ColorOptionWinsOverTheEnvironment) {
    Tree tree("basic");
    expect_case("color_never", tree, {kRules, "--color", "never", "Dockerfile"});
    expect_case("color_always", tree, {kRules, "--color=always", "--format=compact", "Dockerfile"});
    expect_case("color_always_usage_error", tree, {"--fromat", "json", "--color", "always"});
}

TEST(EndToEnd, RunErrorsUseTheTopLevelReport) {
    expect_case("unknown_rule", Tree("basic"), {"--skip", "DF999", "Dockerfile"});
    expect_case("broken_config", Tree("broken_config"), {kRules});
    // A misspelt key: where it stands, and the key it most likely means.
    Tree misspelt("basic");
    misspelt.write("kilnar.toml", "skip = [\"DF001\"]\nmin_severity = \"warning\"\n");
    expect_case("config_unknown_key", misspelt, {kRules, "Dockerfile"});
}

TEST(EndToEnd, InlineSuppressionsWithReasonAndExpiry) {
    expect_case("suppressions", Tree("suppressions"), {"--only=DF015,DF016,DF059,DF072"});
}

// A user's pattern that hits the regular-expression limits does not match:
// the label and the suppression get the findings a mismatch gets (the
// suppression removes nothing), the other findings stay, and each pattern is
// named in one warning however many targets hit it.
TEST(EndToEnd, UserPatternsThatHitTheRegexLimitsDoNotMatch) {
    Tree tree;
    tree.write(
        "kilnar.toml",
        "suppression-reason-pattern = '^[A-Z]+-[0-9]+: (\\w+ ?)+$'\n\n[required-labels]\nteam = 'regex:^(a|a?)+$'\n");
    const std::string slow = std::string(30, 'a') + "!";
    for (const std::string dir : {"a", "b", "c"}) {
        tree.write(dir + "/Dockerfile", "FROM debian:12\nLABEL team=" + slow +
                                            "\n# kilnar ignore=DF015 reason='ABC-1: " + slow +
                                            "'\nRUN apt-get install curl\n");
    }
    expect_case("user_pattern_limits", tree, {"--only=DF015,DF072,DF074", "-f", "compact"});
}

TEST(EndToEnd, SeverityOverridesAndMinimumSeverity) {
    Tree tree("severity");
    expect_case("severity_overrides", tree, {kRules});
    expect_case("severity_overrides_min_warning", tree, {kRules, "-s", "warning"});
}

TEST(EndToEnd, FailOnAndNoFail) {
    Tree tree("basic");
    // Only info findings: below the default threshold.
    expect_case("fail_on_default", tree, {"--only", "DF016", "Dockerfile"});
    expect_case("fail_on_info", tree, {"--only", "DF016", "--fail-on", "info", "Dockerfile"});
    expect_case("fail_on_info_no_fail", tree, {"--only", "DF016", "--fail-on", "info", "--no-fail", "Dockerfile"});
    tree.write("kilnar.toml", "fail-on = \"info\"\n");
    expect_case("fail_on_configured", tree, {"--only", "DF016", "Dockerfile"});
}

TEST(EndToEnd, PathOverrideTurningNoFailOffFailsTheRun) {
    // The top level waives failures; the override for strict/ does not, so
    // its error finding must fail the run.
    expect_case("override_no_fail_off", Tree("overrides"), {"--only", "DF015"});
    expect_case("override_no_fail_off_waived_path", Tree("overrides"), {"--only", "DF015", "Dockerfile"});
}

TEST(EndToEnd, MonorepoPolicyAndBuildContextsUnderBothEngines) {
    // Policy with a per-path override, and per-service ignore files: under
    // docker web's .dockerignore excludes nothing and legacy has none; under
    // podman web's .containerignore takes over.
    const std::string rules = "--only=DF007,DF033,DF065,DF073,DF074,DF077";
    expect_case("monorepo_docker", Tree("monorepo"), {rules});
    expect_case("monorepo_podman", Tree("monorepo"), {rules, "--engine", "podman"});
    expect_case("monorepo_no_ignorefile_check", Tree("monorepo"),
                {rules, "--check-ignorefile", "false", "-f", "compact", "services/web"});
}

TEST(EndToEnd, BuildDefinitionsAddTheDockerfilesTheyName) {
    // Compose, Bake (HCL and JSON) with either engine; kube play YAML and
    // Quadlet units only with podman. Their warnings go to standard error.
    Tree tree("build_definitions");
    expect_case("build_definitions_docker", tree, {kRules});
    expect_case("build_definitions_podman", tree, {kRules, "--engine", "podman"});
    expect_case("build_definitions_bake_argument", tree, {kRules, "docker-bake.hcl"});
}

// A build definition cannot make the run read, and print parts of, a file
// outside its repository (the nearest directory holding .git, else the
// walked directory), through a path, "..", or a link.
TEST(EndToEnd, BuildDefinitionsCannotReachOutsideTheRepository) {
    Tree tree;
    tree.write("home/x/.netrc", "machine example.test login me password secret\n");
    tree.write("repo/.git/HEAD", "ref: refs/heads/main\n");
    tree.write("repo/Dockerfile.base", "FROM debian:12\nRUN apt install -y git\n");
    tree.write("repo/app/compose.yaml",
               "services:\n"
               "  base:\n    build:\n      context: .\n      dockerfile: ../Dockerfile.base\n"
               "  environ:\n    build:\n      context: .\n      dockerfile: /proc/self/environ\n"
               "  netrc:\n    build:\n      context: .\n      dockerfile: ../../home/x/.netrc\n"
               "  linked:\n    build:\n      context: .\n      dockerfile: linked.Dockerfile\n");
    fs::create_symlink(tree.path() / "home/x/.netrc", tree.path() / "repo/app/linked.Dockerfile");
    tree.write("repo/docker-bake.hcl", "target \"netrc\" {\n  dockerfile = \"../home/x/.netrc\"\n}\n");
    expect_case("outside_repository", tree, {kRules, "repo"});
}

// Texts of a hostile repository reach standard error, `messages show` and
// the one-line formats with their control characters visible, as the
// terminal report shows them: no escape sequence, bell, link or forged line
// gets through.
TEST(EndToEnd, ControlCharactersOutsideTheReportAreVisible) {
    Tree tree;
    // A file name holds no "/": the link is to a mail address.
    tree.write("x\x1b[31mred\x07\x1b]8;;mailto:x@example.test\x1b\\link\x1b]8;;\x1b\\\n::error::forged.Dockerfile",
               "FROM debian:12\nRUN apt install -y git\n");
    tree.write("compose.yaml",
               "services:\n  \"\\e[2J\\a\\e]8;;https://example.test\\e\\\\x\\e]8;;\\e\\\\\\nx forged\":\n"
               "    build: ${KILNAR_UNSET_CONTEXT}\n");
    tree.write("docker-bake.json", "{\"target\": {\"\\u001b]0;title\\u0007\": {\"inherits\": \"missing\"}}}\n");
    tree.write("messages.yaml",
               "version: 1\nrules:\n  DF059:\n    message: \"\\e[2Jcleared\\a\\nnext\"\n"
               "    help: \"https://example.test/\\e]8;;x\"\n");
    const std::string rules = "--only=DF059";
    expect_case("control_characters_compact", tree, {rules, "-f", "compact"});
    expect_case("control_characters_github", tree, {rules, "-f", "github"});
    // The CI reports escape them as their formats do; XML cannot carry them at all.
    for (const std::string format : {"gitlab", "junit", "checkstyle"}) {
        expect_case("control_characters_" + format, tree, {rules, "-f", format});
    }
    expect_case("control_characters_messages_show", tree, {"--messages", "messages.yaml", "messages", "show", "DF059"});
}

// Every real Compose, Bake and Kubernetes file of the test data is
// discovered and linted with both engines; in the sanitizer build a report
// would end the process or show on standard error.
TEST(EndToEnd, RealBuildDefinitionsLintWithoutSanitizerReports) {
    const fs::path directory = testing::build_definitions_directory();
    ASSERT_TRUE(fs::is_directory(directory)) << "no build definitions at " << directory;
    for (const char* engine : {"docker", "podman"}) {
        const Outcome outcome = run_kilnar(directory, {"--engine", engine, "--format", "compact"}, false);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << engine << "\n" << outcome.errors;
        EXPECT_EQ(outcome.errors.find("Sanitizer"), std::string::npos) << engine << "\n" << outcome.errors;
        EXPECT_EQ(outcome.errors.find("runtime error"), std::string::npos) << engine << "\n" << outcome.errors;
        EXPECT_NE(outcome.output.find("Dockerfile"), std::string::npos) << engine;
    }
}

TEST(EndToEnd, JsonReports) {
    Tree tree("basic");
    expect_case("json_one_file", tree, {kRules, "-f", "json", "Dockerfile"});
    expect_case("json_several_files", tree, {kRules, "--format=json", "api/Dockerfile", "Dockerfile"});
    const std::string text = read_all(kSourceDir / "tests/e2e/fixtures/basic/Dockerfile");
    expect_case("json_stdin", Tree(), {kRules, "-f", "json", "-"}, text);
    // Every target failed: an empty array, and the run fails.
    expect_case("json_no_report", tree, {kRules, "-f", "json", "missing/Dockerfile"});
    // One of two targets failed: the other's report alone, a bare object.
    expect_case("json_one_of_two_read", tree, {kRules, "-f", "json", "missing/Dockerfile", "Dockerfile"});
}

TEST(EndToEnd, SarifReports) {
    Tree tree("basic");
    // Names that a URI must escape.
    tree.write("my app/Dockerfile", "FROM debian:12\nRUN apt install -y git\n");
    // Non-ASCII text before a finding: its columns count UTF-16 code units.
    tree.write("caf\u00e9#1/Dockerfile",
               "FROM debian:12\nRUN echo 'd\u00e9j\u00e0 vu \U0001F600' && apt install -y curl\n");
    expect_case("sarif", tree,
                {kRules, "-f", "sarif", "Dockerfile", "api/Dockerfile", "my app/Dockerfile", "caf\u00e9#1/Dockerfile"});
    const std::string text = read_all(kSourceDir / "tests/e2e/fixtures/basic/Dockerfile");
    expect_case("sarif_stdin", Tree(), {kRules, "-f", "sarif", "-"}, text);
    expect_case("sarif_no_findings", tree, {kRules, "-f", "sarif", "api/Dockerfile"});
}

TEST(EndToEnd, SarifRecordsTargetsThatFailedEvenWithoutFailingTheRun) {
    Tree tree("basic");
    tree.write("bin/Dockerfile", std::string("\x7f"
                                             "ELF\x02\x01\x01\x00\xff\xfe",
                                             10));
    expect_case("sarif_failed_targets", tree,
                {kRules, "-f", "sarif", "--no-fail", "Dockerfile", "missing/Dockerfile", "bin/Dockerfile"});
}

// A Dockerfile of two build contexts: SARIF lists its artifact once, and
// GitLab, which keeps one issue per fingerprint, gets its equal findings once.
TEST(EndToEnd, WholeRunReportsListADockerfileOfTwoBuildContextsOnce) {
    Tree tree;
    tree.write("compose.yaml",
               "services:\n  root:\n    build:\n      context: .\n      dockerfile: app/Dockerfile\n"
               "  app:\n    build: ./app\n");
    tree.write("app/Dockerfile", "FROM debian:12\nRUN apt-get install curl\n");
    expect_case("sarif_two_contexts", tree, {kRules, "-f", "sarif"});
    expect_case("gitlab_two_contexts", tree, {kRules, "-f", "gitlab"});
}

// A target outside the current directory keeps its absolute path, as a
// file URI; its fingerprints hold that path, so no golden file here.
TEST(EndToEnd, SarifNamesATargetOutsideTheCurrentDirectoryByAFileUri) {
    Tree tree("basic");
    const fs::path dockerfile = tree.path() / "Dockerfile";
    const Outcome outcome = run_kilnar(tree.path() / "api", {kRules, "-f", "sarif", dockerfile.string()}, false);
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    expect_valid_sarif(outcome.output, "outside");
    const auto run = nlohmann::json::parse(outcome.output)["runs"][0];
    const auto location = nlohmann::json{{"uri", "file://" + dockerfile.string()}};
    EXPECT_EQ(run["artifacts"][0]["location"], location);
    ASSERT_FALSE(run["results"].empty());
    for (const auto& result : run["results"]) {
        EXPECT_EQ(result["locations"][0]["physicalLocation"]["artifactLocation"], location);
    }
}

TEST(EndToEnd, SarifOfTheWholeCorpusIsValid) {
    const fs::path corpus = testing::corpus_directory();
    ASSERT_TRUE(fs::is_directory(corpus)) << "no corpus at " << corpus;
    const Outcome outcome = run_kilnar(corpus, {"-f", "sarif", "--no-fail"}, false);
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    ASSERT_FALSE(outcome.output.empty());
    expect_valid_sarif(outcome.output, "corpus");
}

// The reports CI services read: findings with non-ASCII text, a clean file,
// a target that could not be linted, standard input; each checked by the
// readers of its format too.
TEST(EndToEnd, CiReports) {
    Tree tree("basic");
    tree.write("caf\u00e9#1/Dockerfile",
               "FROM debian:12\nRUN echo 'd\u00e9j\u00e0 vu \U0001F600 <&>' && apt install -y curl\n");
    const std::string text = read_all(kSourceDir / "tests/e2e/fixtures/basic/Dockerfile");
    for (const std::string format : {"gitlab", "junit", "checkstyle"}) {
        expect_case(format, tree, {kRules, "-f", format, "Dockerfile", "api/Dockerfile", "caf\u00e9#1/Dockerfile"});
        expect_case(format + "_failed_targets", tree, {kRules, "-f", format, "Dockerfile", "missing/Dockerfile"});
        expect_case(format + "_stdin", Tree(), {kRules, "-f", format, "-"}, text);
    }
    // The format may come from kilnar.toml, in any letter case.
    tree.write("kilnar.toml", "format = \"JUnit\"\n");
    expect_case("junit_configured", tree, {kRules, "api/Dockerfile"});
}

// What a CI service reads back from the JUnit report: one suite per target,
// one case per finding, the counts of both.
TEST(EndToEnd, JunitReportReadsBackAsItsCountsSay) {
    Tree tree("basic");
    const Outcome outcome =
        run_kilnar(tree.path(), {kRules, "-f", "junit", "Dockerfile", "api/Dockerfile", "missing/Dockerfile"}, false);
    EXPECT_EQ(outcome.status, 1) << outcome.errors;
    EXPECT_EQ(expect_valid_junit(outcome.output, "read back"),
              "Dockerfile: 4 case(s), 4 failure(s), 0 error(s)\n"
              "api/Dockerfile: 1 case(s), 0 failure(s), 0 error(s)\n"
              "missing/Dockerfile: 1 case(s), 0 failure(s), 1 error(s)\n"
              "total: 6 case(s), 4 failure(s), 1 error(s)\n");
}

TEST(EndToEnd, CiReportsOfTheWholeCorpusAreValid) {
    const fs::path corpus = testing::corpus_directory();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    for (const std::string format : {"gitlab", "junit", "checkstyle"}) {
        const Outcome outcome = run_kilnar(corpus, {"-f", format, "--no-fail"}, false);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        ASSERT_FALSE(outcome.output.empty());
        expect_valid_report(format, outcome.output, "corpus " + format);
    }
}

// A run with nothing to lint still fails, and a machine format writes its
// document empty, which its readers take; an empty file no reader takes.
TEST(EndToEnd, NothingToLintWritesAnEmptyReport) {
    for (const std::string format : {"json", "sarif", "gitlab", "junit", "checkstyle"}) {
        expect_case("nothing_to_lint_" + format, Tree(), {"-f", format});
    }
}

// File names that readers mistake or that need escaping: a backslash (a
// name character here, never a separator), a blank, non-ASCII letters and a
// control character. Every machine format names each file as it is, and its
// readers take the report; DF032's two whole-file findings test that JUnit
// names its test cases apart.
TEST(EndToEnd, OddFileNamesInEveryMachineFormat) {
    Tree tree;
    const std::string text = "FROM python:3.12\nRUN apt-get install curl\n";
    for (const std::string name :
         {"back\\slash.Dockerfile", "with space.Dockerfile", "caf\u00e9.Dockerfile", "tab\there.Dockerfile"}) {
        tree.write(name, text);
    }
    for (const std::string format : {"json", "sarif", "gitlab", "junit", "checkstyle"}) {
        expect_case("odd_names_" + format, tree, {"--only=DF015,DF032", "-f", format});
    }
}

TEST(EndToEnd, BaselineRoundTrip) {
    Tree tree("basic");
    const std::vector<std::string> files = {kRules, "Dockerfile", "api/Dockerfile"};
    auto with = [&files](std::vector<std::string> options) {
        options.insert(options.begin(), files.begin(), files.end());
        return options;
    };
    // Writing accepts every finding: the reports are printed and the run
    // passes.
    expect_case("baseline_write", tree, with({"--baseline", "b.json", "--write-baseline"}), {}, {"b.json"});
    // The same findings written through the JSON road give the same bytes.
    expect_case("baseline_write_json", tree, with({"-f", "json", "--baseline", "j.json", "--write-baseline"}), {},
                {"j.json"});
    EXPECT_EQ(read_all(tree.path() / "b.json"), read_all(tree.path() / "j.json"));
    // Known findings are still reported but no longer fail the run.
    expect_case("baseline_known", tree, with({"--baseline", "b.json"}));
    // One new error fails it again; --only-new shows just that one.
    tree.write("api/Dockerfile",
               "FROM debian:12\nRUN apt-get update && apt-get install -y --no-install-recommends "
               "curl\nRUN apt-get install wget\n");
    expect_case("baseline_new_finding", tree, with({"--baseline", "b.json"}));
    expect_case("baseline_only_new", tree, with({"--baseline", "b.json", "--only-new"}));
    expect_case("baseline_only_new_json", tree, with({"-f", "json", "--baseline", "b.json", "--only-new"}));
    expect_case("baseline_only_new_sarif", tree, with({"-f", "sarif", "--baseline", "b.json", "--only-new"}));
    for (const std::string format : {"gitlab", "junit", "checkstyle"}) {
        expect_case("baseline_only_new_" + format, tree, with({"-f", format, "--baseline", "b.json", "--only-new"}));
    }
}

// A baseline survives ordinary edits: lines moved by a comment inserted at
// the top, a run from a subdirectory of the repository. Only the edited
// flagged line brings a new finding. The fixture has a message that quotes
// a line number (DF042), two equal findings in one file (DF015) and a
// finding about the whole file that names a path (DF033).
TEST(EndToEnd, BaselineSurvivesMovedLinesAndAnotherDirectory) {
    Tree tree("baseline_repo");
    tree.git_init();
    const std::string rules = "--only=DF015,DF033,DF042";
    // Writing accepts what it writes: the run passes.
    expect_case("baseline_repo_write", tree, {rules, "--baseline", "b.json", "--write-baseline"}, {}, {"b.json"});
    const std::string baseline = read_all(tree.path() / "b.json");
    for (const char* file : {"Dockerfile", "services/api/Dockerfile"}) {
        tree.write(file, "# moved down by one line\n" + read_all(tree.path() / file));
    }
    const std::vector<std::string> from_services = {rules, "--baseline", "../b.json", "--only-new", ".."};
    for (const bool color : {false, true}) {
        expect_transcript("baseline_repo_moved", tree, run_kilnar(tree.path() / "services", from_services, color),
                          color);
    }
    std::vector<std::string> json = from_services;
    json.insert(json.end(), {"-f", "json"});
    for (const bool color : {false, true}) {
        expect_transcript("baseline_repo_moved_json", tree, run_kilnar(tree.path() / "services", json, color), color);
    }
    const std::string api = read_all(tree.path() / "services/api/Dockerfile");
    tree.write("services/api/Dockerfile",
               replace_all(api, "RUN apt-get install curl\n", "RUN apt-get install curl jq\n"));
    for (const bool color : {false, true}) {
        expect_transcript("baseline_repo_edited", tree, run_kilnar(tree.path() / "services", from_services, color),
                          color);
    }
    EXPECT_EQ(read_all(tree.path() / "b.json"), baseline);
}

TEST(EndToEnd, BaselineOfStandardInputHoldsThePrintedFindings) {
    const std::string text = read_all(kSourceDir / "tests/e2e/fixtures/basic/Dockerfile");
    Tree tree;
    expect_case("baseline_stdin", tree, {kRules, "--baseline", "b.json", "--write-baseline", "-"}, text, {"b.json"});
    expect_case("baseline_stdin_json", tree, {kRules, "-f", "json", "--baseline", "j.json", "--write-baseline", "-"},
                text, {"j.json"});
    EXPECT_EQ(read_all(tree.path() / "b.json"), read_all(tree.path() / "j.json"));
    expect_case("baseline_stdin_known", tree, {kRules, "--baseline", "b.json", "--only-new", "-"}, text);
}

TEST(EndToEnd, BaselineIsNotRewrittenWhenATargetFailed) {
    // Whatever the format, a run that could not lint every target leaves the
    // old baseline as it was: rewriting it would drop that target's findings.
    Tree tree("basic");
    const std::string old = "{\n  \"schema_version\": 2,\n  \"fingerprints\": []\n}\n";
    tree.write("b.json", old);
    const std::vector<std::string> args = {kRules,       "Dockerfile", "missing/Dockerfile",
                                           "--baseline", "b.json",     "--write-baseline"};
    expect_case("baseline_target_failed", tree, args, {}, {"b.json"});
    std::vector<std::string> json = args;
    json.insert(json.end(), {"-f", "json"});
    expect_case("baseline_target_failed_json", tree, json, {}, {"b.json"});
    std::vector<std::string> waived = json;
    waived.push_back("--no-fail");
    expect_case("baseline_target_failed_no_fail", tree, waived, {}, {"b.json"});
}

TEST(EndToEnd, BaselineErrorsUseTheTopLevelReport) {
    Tree tree("basic");
    tree.write("v1.json", "{\"schema_version\": 1, \"fingerprints\": []}");
    tree.write("bad.json", "{\"schema_version\": \"2\", \"fingerprints\": []}");
    expect_case("baseline_unsupported_version", tree, {kRules, "--baseline", "v1.json", "Dockerfile"});
    // The fingerprints of version 2 no longer match: the message says to rewrite it.
    tree.write("v2.json", "{\"schema_version\": 2, \"fingerprints\": []}");
    expect_case("baseline_positional_version", tree, {kRules, "--baseline", "v2.json", "Dockerfile"});
    expect_case("baseline_not_json", tree, {kRules, "--baseline", "bad.json", "Dockerfile"});
    expect_case("baseline_missing", tree, {kRules, "--baseline", "none.json", "Dockerfile"});
    // Writing fails: nothing is printed on standard output.
    expect_case("baseline_write_fails", tree,
                {kRules, "-f", "json", "--baseline", "no/such/dir/b.json", "--write-baseline", "Dockerfile"});
}

// The binary as the harness runs it, but with its standard output on `out`
// (closed when -1) and its standard error on `errors`; not waited for.
pid_t spawn_kilnar(const fs::path& cwd, const std::vector<std::string>& args, int out, int errors,
                   const Environment& extra = {}) {
    ProcessRequest request = testing::kilnar_request(cwd, args, false);
    request.environment.insert(request.environment.end(), extra.begin(), extra.end());
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
    for (const auto& [name, value] : request.environment) {
        // Clang 14 cannot capture a structured binding.
        const std::string assignment = name + "=";
        std::erase_if(env, [&assignment](const std::string& entry) { return entry.starts_with(assignment); });
        if (value) env.push_back(assignment + *value);
    }
    std::vector<char*> argv_pointers, env_pointers;
    for (std::string& arg : request.argv) argv_pointers.push_back(arg.data());
    for (std::string& entry : env) env_pointers.push_back(entry.data());
    argv_pointers.push_back(nullptr);
    env_pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    else posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The binary starts with the dispositions a shell would give it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, request.argv[0].c_str(), &actions, &attributes, argv_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(rc, 0) << "cannot run kilnar";
    return rc == 0 ? pid : -1;
}

// The status as a shell shows it: the exit code, or 128 + the signal.
int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A file that collects a child's standard error.
class ErrorFile {
public:
    ErrorFile() : fd_(::open((dir_ / "stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~ErrorFile() { ::close(fd_); }
    int fd() const { return fd_; }
    std::string text() const { return read_all(dir_ / "stderr"); }

private:
    testing::TempDir dir_;
    int fd_;
};

// Runs the binary with its standard output on `out` (closed when -1):
// the status and standard error.
std::pair<int, std::string> run_with_output(const Tree& tree, const std::vector<std::string>& args, int out) {
    ErrorFile errors;
    const int status = wait_status(spawn_kilnar(tree.path(), args, out, errors.fd()));
    return {status, errors.text()};
}

TEST(EndToEnd, AFailedWriteOfStandardOutputFailsTheRun) {
    Tree tree("basic");
    // --no-fail: without the check every one of these would pass.
    const std::vector<std::string> terminal = {kRules, "--no-fail", "Dockerfile", "api/Dockerfile"};
    const std::vector<std::string> json = {kRules, "--no-fail", "-f", "json", "Dockerfile"};
    const std::vector<std::vector<std::string>> commands = {
        terminal,
        json,
        {kRules, "--no-fail", "-f", "sarif", "Dockerfile"},
        {kRules, "--no-fail", "-f", "github", "Dockerfile"},
        {kRules, "--no-fail", "-f", "compact", "Dockerfile"},
        {"--list-rules"},
        {"--list-rules", "-f", "json"},
        {"completion", "bash"},
        {"messages", "dump", "--all"},
        {"messages", "show", "DF015"},
        {"--help"},
    };
    const std::string report = "Error: Failed to write the report\n\nCaused by:\n    ";
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(join(args, " "));
        EXPECT_EQ(run_with_output(tree, args, full), std::make_pair(1, report + "No space left on device\n"));
    }
    ::close(full);
    for (const std::vector<std::string>& args : {terminal, json}) {
        SCOPED_TRACE(join(args, " "));
        EXPECT_EQ(run_with_output(tree, args, -1), std::make_pair(1, report + "Bad file descriptor\n"));
        // The reader is gone before the first write: quietly, status 1.
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        EXPECT_EQ(run_with_output(tree, args, fds[1]), std::make_pair(1, std::string()));
        ::close(fds[1]);
    }
}

TEST(EndToEnd, AReaderThatGoesAwayEndsALongRunQuietly) {
    // Far more report than a pipe holds, from targets linted side by side.
    Tree tree;
    for (int i = 0; i < 400; ++i) {
        tree.write("s" + std::to_string(i) + "/Dockerfile",
                   "FROM debian:12\nRUN apt install curl\nRUN apt-get install git\n");
    }
    for (const char* format : {"terminal", "compact"}) {
        SCOPED_TRACE(format);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ErrorFile errors;
        const pid_t pid = spawn_kilnar(tree.path(), {kRules, "--no-fail", "-f", format}, fds[1], errors.fd());
        ::close(fds[1]);
        char first[100];
        EXPECT_GT(::read(fds[0], first, sizeof first), 0);
        ::close(fds[0]);
        EXPECT_EQ(wait_status(pid), 1);
        EXPECT_EQ(errors.text(), "");
    }
}

// ShellCheck findings of the real ShellCheck, alone: every catalogue rule is
// skipped through its categories, so only SC findings remain.
const std::string kNoCatalogueRules =
    "--skip-category=security,reliability,supply-chain,correctness,reproducibility,performance,maintainability";

TEST(EndToEnd, ShellcheckFindingsOnTheirDockerfileColumns) {
    // Tab-indented continuations, non-ASCII text, a comment inside a
    // continuation, a <<- heredoc, an Alpine stage, CRLF line ends.
    Tree tree("shellcheck");
    const std::vector<std::string> files = {"Dockerfile", "crlf/Dockerfile"};
    std::vector<std::string> args = {"--shellcheck", "required", kNoCatalogueRules};
    args.insert(args.end(), files.begin(), files.end());
    expect_case("shellcheck_terminal", tree, args);
    args.push_back("--format=compact");
    expect_case("shellcheck_compact", tree, args);
    // ShellCheck codes select and skip ShellCheck findings (blanks around
    // list items dropped); an --only list without them turns the bridge off.
    expect_case("shellcheck_select_codes", tree,
                {"--shellcheck", "required", "--only", "SC2164, sc2046,DF015", "--skip", "SC2046", "--format=compact",
                 "Dockerfile"});
    // A ShellCheck code waives its findings inline, without a DF072 finding.
    tree.write("waived/Dockerfile",
               "FROM alpine:3.19\n# kilnar ignore=SC2086 reason=\"splitting wanted\"\nRUN echo $HOME/$name\n");
    expect_case("shellcheck_inline_ignore", tree,
                {"--shellcheck", "required", "--only", "SC2086,SC2154,DF072", "--format=compact", "waived/Dockerfile"});
    // Exclusions and the mode from the configuration; --only turns the bridge off.
    tree.write("kilnar.toml", "[shellcheck]\nmode = \"Required\"\nexclude = [\"sc2086\", \"SC2154\"]\n");
    expect_case("shellcheck_configured", tree, {kNoCatalogueRules, "--format=compact", "Dockerfile"});
    expect_case("shellcheck_only", tree, {"--only=DF015", "--format=compact", "Dockerfile"});
}

TEST(EndToEnd, ShellcheckMissing) {
    Tree tree("shellcheck");
    const Environment no_shellcheck = {{"PATH", tree.path().string()}};
    expect_case("shellcheck_missing_auto", tree, {"--shellcheck", "auto", kNoCatalogueRules, "Dockerfile"}, {}, {},
                no_shellcheck);
    expect_case("shellcheck_missing_required", tree,
                {"--shellcheck", "required", kNoCatalogueRules, "--format=compact", "Dockerfile"}, {}, {},
                no_shellcheck);
    // A selection of ShellCheck codes keeps the failure note: what it selected was not checked.
    expect_case("shellcheck_missing_required_only_codes", tree,
                {"--shellcheck", "required", "--only", "SC2086", "--format=compact", "Dockerfile"}, {}, {},
                no_shellcheck);
    tree.write("kilnar.toml", "[shellcheck]\nmode = \"Sometimes\"\n");
    expect_case("shellcheck_unknown_mode", tree, {"Dockerfile"});
}

// A fake `shellcheck` in the tree's bin/, first on PATH: `body` under /bin/sh.
Environment fake_shellcheck(const Tree& tree, std::string_view body) {
    tree.write("bin/shellcheck", "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod((tree.path() / "bin/shellcheck").c_str(), 0755);
    const char* path = std::getenv("PATH");
    return {{"PATH", (tree.path() / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
}

TEST(EndToEnd, ShellcheckThatHangsOrFloodsFailsItsRuns) {
    const std::vector<std::string> args = {"--shellcheck", "required", kNoCatalogueRules,
                                           "-f",           "compact",  "Dockerfile"};
    // One RUN and the shortest limit: a hang costs one second, without
    // colour only, since colour changes nothing of the failure.
    constexpr std::string_view kOneRun = "FROM debian:12\nRUN echo \"$HOME\"\n";
    {
        // `sleep` is the fake's own child, holding its output open.
        Tree tree;
        tree.write("Dockerfile", kOneRun);
        tree.write("kilnar.toml", "[shellcheck]\ntimeout = 1\n");
        expect_transcript("shellcheck_timeout", tree,
                          run_kilnar(tree.path(), args, false, {}, fake_shellcheck(tree, "sleep 600")), false);
    }
    {
        Tree tree("shellcheck");
        expect_case("shellcheck_flood", tree, args, {}, {}, fake_shellcheck(tree, "yes"));
    }
    {
        // Floods its standard error, then hangs: whichever comes first.
        Tree tree;
        tree.write("Dockerfile", kOneRun);
        tree.write("kilnar.toml", "[shellcheck]\ntimeout = 1\n");
        expect_transcript(
            "shellcheck_flood_then_hang", tree,
            run_kilnar(tree.path(), args, false, {}, fake_shellcheck(tree, "head -c 1000000 /dev/zero >&2; sleep 600")),
            false);
        tree.write("kilnar.toml", "[shellcheck]\ntimeout = 0\n");
        expect_case("shellcheck_timeout_invalid", tree, args);
    }
}

TEST(EndToEnd, TerminationSignalsEndShellcheckAndRemoveItsScripts) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal_number);
        Tree tree("shellcheck");
        // Keeps its arguments (the scripts' paths) and its process id, then hangs.
        // Appends: a second batch started just before the signal must not
        // empty the list the first one wrote.
        const Environment path = fake_shellcheck(
            tree,
            "printf '%s\\n' \"$@\" >> \"$0.args\"; echo $$ > \"$0.pid.tmp\"; mv \"$0.pid.tmp\" \"$0.pid\"; sleep 600");
        ErrorFile errors;
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = spawn_kilnar(tree.path(), {"--shellcheck", "required", "--no-cache", "Dockerfile"}, null,
                                       errors.fd(), path);
        ::close(null);
        const fs::path started = tree.path() / "bin/shellcheck.pid";
        for (int i = 0; i < 6000 && !fs::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(started)) << "the fake never started";
        // The scripts' folder is private to the user while it exists.
        std::istringstream listed(read_all(tree.path() / "bin/shellcheck.args"));
        for (std::string argument; std::getline(listed, argument);) {
            struct stat status {};
            if (argument.starts_with("/") && ::stat(fs::path(argument).parent_path().c_str(), &status) == 0) {
                EXPECT_EQ(status.st_mode & 0777, 0700u) << argument;
            }
        }
        ::kill(pid, signal_number);
        EXPECT_EQ(wait_status(pid), 128 + signal_number);

        EXPECT_FALSE(testing::still_runs(std::stoi(read_all(started))));
        std::istringstream arguments(read_all(tree.path() / "bin/shellcheck.args"));
        std::size_t scripts = 0;
        for (std::string argument; std::getline(arguments, argument);) {
            if (!argument.starts_with("/")) continue;
            ++scripts;
            EXPECT_FALSE(fs::exists(fs::path(argument).parent_path())) << argument;
        }
        EXPECT_GT(scripts, 0u);
    }
}

// The result cache through the command line and the configuration; the
// fake notes each call's first argument.
TEST(EndToEnd, ShellcheckResultCacheChoices) {
    Tree tree("shellcheck");
    const Environment path = fake_shellcheck(tree, R"(echo "$1" >> "$0.calls"
case "$1" in
--version) echo "version: fake";;
--format=json1) echo '{"comments":[]}';;
*) cat >/dev/null; echo '[]';;
esac)");
    const fs::path calls = tree.path() / "bin/shellcheck.calls";
    auto analyses = [&] {
        const std::string log = fs::exists(calls) ? read_all(calls) : "";
        fs::remove(calls);
        std::size_t count = 0;
        for (std::size_t at = log.find("--format"); at != std::string::npos; at = log.find("--format", at + 1)) ++count;
        return count;
    };
    const std::vector<std::string> args = {"--shellcheck", "required", kNoCatalogueRules,
                                           "-f",           "compact",  "Dockerfile"};
    auto run = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), args.begin(), args.end());
        const Outcome outcome = run_kilnar(tree.path(), extra, false, {}, path);
        EXPECT_EQ(outcome.errors, "");
        return analyses();
    };
    EXPECT_GT(run({"--cache-dir", "cache"}), 0u);
    EXPECT_EQ(run({"--cache-dir", "cache"}), 0u);
    EXPECT_GT(run({"--cache-dir", "cache", "--no-cache"}), 0u);
    // Off in the configuration, on again with a folder on the command line.
    tree.write("kilnar.toml", "[shellcheck]\ncache = false\n");
    EXPECT_GT(run({}), 0u);
    EXPECT_GT(run({}), 0u);
    EXPECT_EQ(run({"--cache-dir", "cache"}), 0u);
    fs::remove(tree.path() / "kilnar.toml");

    // A folder that cannot be made: a warning, and the run goes on without.
    tree.write("blocked", "a file");
    expect_case(
        "shellcheck_cache_unusable", tree,
        {"--cache-dir", "blocked/cache", "--shellcheck", "required", kNoCatalogueRules, "-f", "compact", "Dockerfile"},
        {}, {}, path);
}

// A case that changes its tree (it writes files) runs each colour mode on a
// fresh copy; `check` then looks at the tree.
void expect_writing_case(const std::string& name, std::string_view fixture, const std::vector<std::string>& args,
                         const std::function<void(const Tree&)>& prepare,
                         const std::function<void(const Tree&)>& check) {
    for (const bool color : {false, true}) {
        Tree tree(fixture);
        prepare(tree);
        expect_transcript(name, tree, run_kilnar(tree.path(), args, color), color);
        check(tree);
    }
}

void nothing(const Tree&) {}

// The binary running as a user that file permissions bind: as root, without
// the capabilities that pass over them.
ProcessRequest unprivileged(ProcessRequest request) {
    if (::geteuid() == 0) {
        request.argv.insert(request.argv.begin(),
                            {"setpriv", "--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search"});
    }
    return request;
}

TEST(EndToEnd, BaselineWriterReplacesOnlyBaselines) {
    // A slip of the user: the Dockerfile is refused and left as it was.
    const auto dockerfile = [](const Tree& tree) { return read_all(tree.path() / "Dockerfile"); };
    const std::string original = dockerfile(Tree("basic"));
    expect_writing_case("baseline_refuses_a_dockerfile", "basic",
                        {kRules, "--baseline", "Dockerfile", "--write-baseline", "Dockerfile"}, nothing,
                        [&](const Tree& tree) { EXPECT_EQ(dockerfile(tree), original); });

    // A directory that allows no new file beside a writable old baseline:
    // the baseline is rewritten in place.
    Tree tree("basic");
    const std::vector<std::string> args = {kRules, "--no-fail", "--write-baseline", "Dockerfile", "--baseline"};
    // Beside it, so that both name the Dockerfile from a folder of the same depth.
    tree.write("fresh/.keep", "");
    std::vector<std::string> fresh = args;
    fresh.push_back("fresh/b.json");
    ASSERT_EQ(run_kilnar(tree.path(), fresh, false).status, 0);
    tree.write("locked/b.json", "{\"schema_version\": 2, \"fingerprints\": []}\n");
    ::chmod((tree.path() / "locked").c_str(), 0555);
    std::vector<std::string> locked = args;
    locked.push_back("locked/b.json");
    auto result = run_process(unprivileged(testing::kilnar_request(tree.path(), locked, false)));
    ::chmod((tree.path() / "locked").c_str(), 0755);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->exit_code, 0) << result->errors;
    EXPECT_EQ(read_all(tree.path() / "locked/b.json"), read_all(tree.path() / "fresh/b.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.path() / "locked"), fs::directory_iterator()), 1);
}

TEST(EndToEnd, InitWritesTheStarterFileThatTheNextRunLoads) {
    expect_writing_case("init", "basic", {"init"}, nothing, [](const Tree& tree) {
        EXPECT_EQ(read_all(tree.path() / "kilnar.toml"), read_all(kSourceDir / "tests/e2e/expected/init.kilnar.toml"));
        // Every line is a comment: the run loads it and lints as without it.
        const Outcome lint = run_kilnar(tree.path(), {kRules, "--no-fail", "Dockerfile"}, false);
        EXPECT_EQ(lint.status, 0) << lint.errors;
        EXPECT_EQ(lint.errors, "");
        // With every setting line uncommented the file still loads: no key
        // falls into a table above it.
        std::string uncommented;
        std::size_t settings = 0;
        const std::string written = read_all(tree.path() / "kilnar.toml");
        for (const std::string_view line : split(written, '\n')) {
            const std::string_view rest = line.starts_with("# ") ? line.substr(2) : std::string_view();
            const bool setting =
                rest.starts_with('[') || rest.starts_with('"') ||
                (!rest.empty() && rest.find(" = ") != std::string_view::npos && rest.find(' ') == rest.find(" = "));
            settings += setting;
            uncommented.append(setting ? rest : line).append("\n");
        }
        EXPECT_GT(settings, 30u);
        tree.write("kilnar.toml", uncommented);
        tree.write(".config/company-kilnar.toml", "");
        const Outcome all = run_kilnar(tree.path(), {kRules, "--no-fail", "Dockerfile"}, false);
        EXPECT_EQ(all.status, 0) << all.errors << uncommented;
        EXPECT_EQ(all.errors, "");
    });
}

TEST(EndToEnd, InitRefusesAnExistingEntryAndLeavesItAlone) {
    const auto planted = [](const Tree& tree) { tree.write("kilnar.toml", "skip = [\"DF001\"]\n"); };
    expect_writing_case("init_exists", "", {"init"}, planted, [](const Tree& tree) {
        EXPECT_EQ(read_all(tree.path() / "kilnar.toml"), "skip = [\"DF001\"]\n");
    });
    // A dangling symbolic link is an existing entry: nothing is written through it.
    const auto link = [](const Tree& tree) {
        fs::create_symlink(tree.path() / "elsewhere.toml", tree.path() / "kilnar.toml");
    };
    expect_writing_case("init_exists", "", {"init"}, link,
                        [](const Tree& tree) { EXPECT_FALSE(fs::exists(tree.path() / "elsewhere.toml")); });
    expect_writing_case(
        "init_exists", "", {"init"}, [](const Tree& tree) { fs::create_directory(tree.path() / "kilnar.toml"); },
        [](const Tree& tree) { EXPECT_TRUE(fs::is_directory(tree.path() / "kilnar.toml")); });
}

TEST(EndToEnd, MessagesInitWritesAPresetOnce) {
    const std::string project = ".kilnar/messages.yaml";
    expect_writing_case("messages_init_project", "", {"messages", "init", "--project", "--preset", "friendly"}, nothing,
                        [&](const Tree& tree) {
                            EXPECT_TRUE(read_all(tree.path() / project).starts_with("version: 1\n"));
                            const Outcome again = run_kilnar(tree.path(), {"messages", "init", "--project"}, false);
                            EXPECT_EQ(again.status, 1);
                            // The refusal names the file and the commands that check it.
                            const std::string path = (tree.path() / project).string();
                            EXPECT_TRUE(contains(again.errors, path +
                                                                   " already exists. Edit it there, then check it "
                                                                   "with `kilnar messages validate " +
                                                                   path + "` or `kilnar messages show RULE`."))
                                << again.errors;
                        });
    // The personal file goes under $HOME/.config (the harness sets HOME to the tree).
    expect_writing_case("messages_init_personal", "", {"messages", "init"}, nothing, [](const Tree& tree) {
        EXPECT_TRUE(fs::exists(tree.path() / ".config/kilnar/messages.yaml"));
    });
    expect_writing_case("messages_init_unknown_preset", "", {"messages", "init", "--preset", "Friendly"}, nothing,
                        [](const Tree& tree) { EXPECT_FALSE(fs::exists(tree.path() / ".config/kilnar")); });
}

TEST(EndToEnd, MessagesDump) {
    expect_case("messages_dump", Tree(), {"messages", "dump", "--all"});
    expect_case("messages_dump_without_all", Tree(), {"messages", "dump"});
}

TEST(EndToEnd, CompletionPrintsTheScript) {
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        const Outcome outcome = run_kilnar(Tree().path(), {"completion", shell}, false);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output, read_all(kSourceDir / "tests/cli/expected" / ("completion." + shell)));
    }
}

// `init --from-hadolint` writes the conversion; the next run loads it.
void expect_hadolint_import(const std::string& name, const std::vector<std::string>& args) {
    expect_writing_case(name, "hadolint", args, nothing, [&](const Tree& tree) {
        const fs::path golden = kSourceDir / "tests/e2e/expected" / (name + ".kilnar.toml");
        if (std::getenv("KILNAR_UPDATE_E2E") != nullptr) {
            std::ofstream(golden, std::ios::binary) << read_all(tree.path() / "kilnar.toml");
        }
        EXPECT_EQ(read_all(tree.path() / "kilnar.toml"), read_all(golden));
        expect_transcript(name + "_lint", tree, run_kilnar(tree.path(), {kRules, "Dockerfile"}, false), false);
    });
}

TEST(EndToEnd, InitFromHadolint) {
    expect_hadolint_import("init_from_hadolint", {"init", "--from-hadolint"});
    expect_hadolint_import("init_from_hadolint_legacy", {"init", "--from-hadolint", "legacy.yaml"});
    // Without the file nothing is written.
    expect_writing_case("init_from_hadolint_missing", "", {"init", "--from-hadolint"}, nothing,
                        [](const Tree& tree) { EXPECT_FALSE(fs::exists(tree.path() / "kilnar.toml")); });
}

// A team's move: every Hadolint rule and a few ShellCheck checks waived,
// severities changed, pragmas in the Dockerfile. After the import no waived
// check reports, ShellCheck still runs, and the pragmas still hold.
TEST(EndToEnd, HadolintMigrationKeepsEveryWaiverAndShellcheck) {
    expect_writing_case(
        "hadolint_migration", "hadolint_migration", {"init", "--from-hadolint"}, nothing, [](const Tree& tree) {
            expect_transcript("hadolint_migration_lint", tree, run_kilnar(tree.path(), {"Dockerfile"}, false), false);
        });
    // Hadolint reads .hadolint.yml too.
    expect_writing_case(
        "hadolint_migration_yml", "hadolint_migration", {"init", "--from-hadolint"},
        [](const Tree& tree) { fs::rename(tree.path() / ".hadolint.yaml", tree.path() / ".hadolint.yml"); },
        [](const Tree& tree) { EXPECT_TRUE(fs::exists(tree.path() / "kilnar.toml")); });
}

TEST(EndToEnd, StatisticsAndFileListing) {
    expect_case("statistics", Tree("basic"), {kRules, "--statistics", "Dockerfile", "api/Dockerfile"});
    // The format does not matter: the table replaces the reports.
    expect_case("statistics_json", Tree("basic"), {kRules, "--statistics", "-f", "json", "Dockerfile"});
    expect_case("show_files", Tree("monorepo"), {"--show-files"});
    expect_case("show_files_nothing", Tree(), {"--show-files"});
    // A walk passes templates by and says so; a named one is linted.
    Tree templates;
    templates.write("Dockerfile", "FROM scratch\n");
    templates.write("Containerfile.in", "#include \"base\"\nFROM scratch\n");
    templates.write("Dockerfile.oracle", "{{ .Header }}\nFROM scratch\n");
    expect_case("show_files_templates", templates, {"--show-files"});
    expect_case("show_files_named_template", templates, {"--show-files", "Dockerfile.oracle", "."});
    // Per-path overrides and the command line as the lint would apply them.
    expect_case("show_settings", Tree("overrides"), {"--show-settings", "--skip", "DF001"});
}

// kilnar.toml's exclude lists and --exclude leave paths out of the walk; a
// file named on the command line stays unless --force-exclude.
TEST(EndToEnd, ExcludedPathsAreLeftOutUnlessNamed) {
    Tree tree("ignored");
    tree.write("kilnar.toml", "extend-exclude = [\"build/\"]\n");
    tree.write("vendor/Dockerfile", "FROM scratch\n");
    expect_case("exclude_walk", tree, {"--show-files", "--exclude", "vendor"});
    expect_case("exclude_named", tree,
                {"--show-files", "--exclude", "vendor", "build/Dockerfile", "vendor/Dockerfile"});
    expect_case("exclude_forced", tree,
                {"--show-files", "--force-exclude", "--exclude=vendor", "build/Dockerfile", "vendor/Dockerfile", "."});
    // A hook that names only excluded files asked for nothing to lint: no failure.
    expect_case("exclude_forced_all", tree, {"--force-exclude", "--exclude=vendor", "vendor/Dockerfile"});
    expect_case("exclude_forced_nothing_left", tree, {"--force-exclude", "--exclude=*", "."});
}

TEST(EndToEnd, RuleHelpAnswersForShellcheckAndHadolintCodes) {
    expect_case("rule_shellcheck_code", Tree(), {"rule", "sc2086"});
    expect_case("rule_hadolint_code", Tree(), {"rule", "DL3025"});
    expect_case("rule_hadolint_code_without_counterpart", Tree(), {"rule", "DL3010"});
    // A code the table lacks is still Hadolint's, not a near-miss of a DF identifier.
    expect_case("rule_hadolint_code_unknown", Tree(), {"rule", "DL3066"});
    // A counterpart that is not the same check says so.
    expect_case("rule_hadolint_code_loose", Tree(), {"rule", "DL3016"});
    expect_case("skip_hadolint_code", Tree("basic"), {"--skip", "DL3008", "Dockerfile"});
}

// Hadolint fails on errors only here: after the import, kilnar passes the
// file Hadolint passes (DF002 is an error of kilnar's own, a warning there)
// and fails the one Hadolint fails (DF009 the other way round).
TEST(EndToEnd, HadolintImportKeepsTheVerdict) {
    expect_writing_case(
        "hadolint_verdict", "hadolint_verdict", {"init", "--from-hadolint"}, nothing, [](const Tree& tree) {
            Outcome passes = run_kilnar(tree.path(), {"--only=DF002,DF009", "Dockerfile"}, false);
            expect_transcript("hadolint_verdict_passes", tree, passes, false);
            Outcome fails = run_kilnar(tree.path(), {"--only=DF002,DF009", "workdir/Dockerfile"}, false);
            expect_transcript("hadolint_verdict_fails", tree, fails, false);
        });
    // Without a threshold Hadolint fails on info findings.
    expect_writing_case(
        "hadolint_verdict_default", "", {"init", "--from-hadolint"},
        [](const Tree& tree) { tree.write(".hadolint.yaml", "ignored: [DL3008]\n"); },
        [](const Tree& tree) { EXPECT_TRUE(fs::exists(tree.path() / "kilnar.toml")); });
}

// Hadolint's pragmas where Hadolint reads them: a shell pragma before the
// first FROM holds for every stage, `stage ignore=` for the rest of its
// stage, and DL3059's waiver on a later RUN of a streak for DF003, which
// reports the streak at its first RUN.
TEST(EndToEnd, HadolintPragmasWhereHadolintReadsThem) {
    expect_case("hadolint_pragmas", Tree("hadolint_pragmas"), {"--only=DF057,DF005,DF003", "Dockerfile"});
}

// BuildKit's check directive: JSONArgsRecommended skipped, the other checks'
// counterparts raised to errors; buildkit-checks = false reads it no more.
TEST(EndToEnd, BuildkitCheckDirective) {
    const std::vector<std::string> args{"--only=DF025,DF085,DF009,DF001", "Dockerfile"};
    Tree tree("buildkit_checks");
    expect_case("buildkit_checks", tree, args);
    tree.write("kilnar.toml", "buildkit-checks = false\n");
    expect_case("buildkit_checks_off", tree, args);
}

// What Hadolint's and ruff's users type first gets kilnar's way, with the
// usage status.
TEST(EndToEnd, ForeignHabitsGetKilnarsWay) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"habit_error", {"--error", "DL3008", "Dockerfile"}},
        {"habit_verbose", {"-v", "Dockerfile"}},
        {"habit_format_tty", {"-f", "tty", "Dockerfile"}},
        {"habit_config_yaml", {"--config", ".hadolint.yaml", "Dockerfile"}},
        {"habit_skip_hadolint_code", {"--skip", "DL3008", "Dockerfile"}},
        {"habit_per_file_ignores", {"--per-file-ignores", "Dockerfile:DF001"}},
    };
    for (const auto& [name, args] : cases) expect_case(name, Tree("basic"), args);
}

// Standard input named: in the report, and in choosing per-path overrides.
TEST(EndToEnd, StdinFilenameNamesStandardInput) {
    Tree tree;
    tree.write("kilnar.toml", "[[overrides]]\npaths = [\"legacy/**\"]\nskip = [\"DF001\"]\n");
    const std::string input = "FROM debian\nFROM debian:latest\n";
    expect_case("stdin_filename", tree, {"--only=DF001", "--stdin-filename", "app/Dockerfile", "-"}, input);
    expect_case("stdin_filename_override", tree, {"--only=DF001", "--stdin-filename", "legacy/Dockerfile", "-"}, input);
}

// A repository still on Hadolint's settings: one hint, and the lint goes on.
TEST(EndToEnd, HadolintConfigurationWithoutKilnarTomlGetsAHint) {
    Tree tree("basic");
    tree.write(".hadolint.yaml", "ignored: [DL3008]\n");
    expect_case("hadolint_config_hint", tree, {kRules, "Dockerfile"});
}

// The import keeps ShellCheck on; where it is missing the run says so once.
TEST(EndToEnd, ImportedShellcheckModeWarnsWhenShellcheckIsMissing) {
    Tree tree;
    tree.write("kilnar.toml", "[shellcheck]\nmode = \"auto\"\nwarn-if-missing = true\n");
    tree.write("Dockerfile", "FROM debian:12.5\nRUN echo $HOME\n");
    tree.write("api/Dockerfile", "FROM debian:12.5\nRUN echo $PATH\n");
    expect_case("shellcheck_missing_warning", tree, {"--min-severity=error", "Dockerfile", "api/Dockerfile"}, {}, {},
                {{"PATH", "/nonexistent"}});
}

TEST(EndToEnd, MessageOverridesChangeTheTerminalAndCompactReports) {
    Tree tree("messages");
    expect_case("messages_repository", tree, {kRules, "Dockerfile"});
    expect_case("messages_compact", tree, {kRules, "-f", "compact", "Dockerfile"});
    expect_case("messages_extra_replace", tree, {kRules, "--messages", "extra.yaml", "Dockerfile"});
    expect_case("messages_no_gribe", tree, {kRules, "--no-gribe", "--messages", "extra.yaml", "Dockerfile"});
    expect_case("messages_extra_missing", tree, {kRules, "--messages", "missing.yaml", "Dockerfile"});
    expect_case("messages_show", tree, {"messages", "show", "df015"});
    expect_case("messages_show_none", tree, {"--messages", "extra.yaml", "messages", "show", "DF001"});
    expect_case("messages_show_unknown", tree, {"messages", "show", "DF999"});
    expect_case("messages_validate", tree, {"messages", "validate", "extra.yaml"});
    expect_case("messages_validate_broken", tree, {"messages", "validate", "broken.yaml"});
}

TEST(EndToEnd, BrokenPersonalMessageFileStopsOnlyTheFormatsThatReadIt) {
    // The harness sets HOME to the tree, so this is the personal file.
    Tree tree("basic");
    tree.write(".config/kilnar/messages.yaml", "version: 1\nrules: [\n");
    expect_case("messages_broken_personal", tree, {kRules, "Dockerfile"});
    expect_case("messages_broken_personal_github", tree, {kRules, "-f", "github", "Dockerfile"});
}

}  // namespace
}  // namespace kilnar

namespace kilnar {
namespace {

// A Dockerfile with a safe fix (DF015), an unsafe one (DF016) and one of
// each on a line (DF076 twice).
constexpr std::string_view kFixable =
    "FROM debian:12\n"
    "run apt-get update && apt-get install curl\n"
    "Copy . /app\n";

// --fix rewrites the files it lints, so each colour mode gets a tree of its
// own, made by `make`; `shown` files are shown as they are after the run.
void expect_fix_case(const std::string& name, const std::function<void(const Tree&)>& make,
                     const std::vector<std::string>& args, const std::string& input = {},
                     const std::vector<std::string>& shown = {"Dockerfile"}, const std::string& cwd = {}) {
    for (const bool color : {false, true}) {
        const Tree tree;
        make(tree);
        const Outcome outcome = run_kilnar(tree.path() / cwd, args, color, input);
        expect_valid_report(asked_format(args), outcome.output, name);
        expect_transcript(name, tree, outcome, color, shown);
    }
}

void fixable_tree(const Tree& tree) { tree.write("Dockerfile", kFixable); }

const std::string kFixRules = "--only=DF015,DF016,DF076";

TEST(EndToEnd, FixAppliesSafeFixesAndReportsWhatRemains) {
    expect_fix_case("fix_safe", fixable_tree, {kFixRules, "--fix", "Dockerfile"});
    expect_fix_case("fix_unsafe", fixable_tree, {kFixRules, "--fix", "--unsafe-fixes", "Dockerfile"});
}

// --diff shows what --fix would do, changes nothing, and fails when a file would change.
TEST(EndToEnd, DiffChangesNothing) {
    expect_fix_case("fix_diff", fixable_tree, {kFixRules, "--diff"});
    expect_fix_case("fix_diff_nothing", [](const Tree& tree) { tree.write("Dockerfile", "FROM debian:12\n"); },
                    {kFixRules, "--diff"});
}

TEST(EndToEnd, FixOnStandardInputWritesTheFixedText) {
    expect_fix_case("fix_stdin", [](const Tree&) {}, {kFixRules, "--fix", "-"}, std::string(kFixable), {});
}

// The configuration turns fixing on and takes rules out of it, per path too.
TEST(EndToEnd, FixSettingsInTheConfiguration) {
    expect_fix_case("fix_configured",
                    [](const Tree& tree) {
                        tree.write(
                            "kilnar.toml",
                            "fix = true\nunsafe-fixes = true\n\n[[overrides]]\npaths = [\"sub/**\"]\nunfixable = "
                            "[\"df076\"]\n");
                        tree.write("Dockerfile", kFixable);
                        tree.write("sub/Dockerfile", kFixable);
                    },
                    {kFixRules, "."}, {}, {"Dockerfile", "sub/Dockerfile"});
}

// A link in the linted tree is never written through to a file outside it,
// and a file that does not parse is left as it is.
TEST(EndToEnd, FixLeavesLinksAndBrokenFilesAlone) {
    expect_fix_case(
        "fix_link_and_broken",
        [](const Tree& tree) {
            tree.write("outside/Dockerfile", kFixable);
            tree.write("repo/broken/Dockerfile", "FROM debian:12\nRUN apt-get install curl\nCMD [\"x\"\n");
            fs::create_directories(tree.path() / "repo/linked");
            fs::create_symlink(tree.path() / "outside/Dockerfile", tree.path() / "repo/linked/Dockerfile");
        },
        {kFixRules, "--fix", "broken/Dockerfile", "linked/Dockerfile"}, {},
        {"outside/Dockerfile", "repo/broken/Dockerfile"}, "repo");
}

}  // namespace
}  // namespace kilnar
