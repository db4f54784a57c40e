/*
 * Tests for finding and loading configuration. `discover_config` climbs from a current directory
 * and stops at a repository marker. `load_config` resolves a named file and follows its `extends`
 * chain, then merges the layers and validates the result. Most checks compare the whole rendered
 * error report, so any change to wording, path spelling or line and column positions will show up
 * here. Each test builds its files in its own TempDir.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.hpp"
#include "config/loader.hpp"

namespace kilnar {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Wraps a known directory as the current directory; tests that need the current directory to be
// unknown build CurrentDir from an Error instead.
CurrentDir at(const fs::path& dir) { return CurrentDir(dir); }

// Collapses a result to the literal "ok" or the full formatted report, so one EXPECT_EQ checks
// both success and the exact text; it is also streamed after ASSERT_TRUE to show why a load
// failed.
std::string problem(const Result<KilnarConfig>& config) {
    return config.ok() ? "ok" : format_error_report(config.error());
}

// Expected report with no cause: the message on one "Error: " line.
std::string report(std::string message) { return "Error: " + message + "\n"; }
// Expected report with a cause: a blank line, "Caused by:", then the cause indented by four
// spaces; report("A", "B") gives "Error: A\n\nCaused by:\n    B\n".
std::string report(std::string message, std::string cause) {
    return "Error: " + message + "\n\nCaused by:\n    " + cause + "\n";
}

// The .git directory makes repo the root: a climb from repo/sub/deeper checks deeper, sub and
// repo, then stops, so the result is the default configuration.
TEST(Discovery, StopsAtTheRepositoryRoot) {
    TempDir tmp;
    tmp.write("kilnar.toml", "min-severity = 'error'\n");  // above the repository: never read
    tmp.mkdir("repo/.git");
    const fs::path sub = tmp.mkdir("repo/sub/deeper");
    auto config = discover_config(at(sub));
    ASSERT_TRUE(config.ok()) << problem(config);
    EXPECT_EQ(*config, KilnarConfig{});

    // With a file now inside the root, the same climb finds it; this shows the first half failed
    // for lack of a file, not because the search went wrong.
    tmp.write("repo/kilnar.toml", "min-severity = 'warning'\n");
    config = discover_config(at(sub));
    ASSERT_TRUE(config.ok()) << problem(config);
    EXPECT_EQ(config->settings.min_severity, "warning");
}

TEST(Discovery, GitFileAlsoStopsAndDirectoriesNamedLikeTheFileAreSkipped) {
    TempDir tmp;
    tmp.write("kilnar.toml", "min-severity = 'error'\n");
    // A .git that is a regular file stops the climb the same way a .git directory does.
    tmp.write("worktree/.git", "gitdir: elsewhere\n");
    auto config = discover_config(at(tmp.mkdir("worktree/a")));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(*config, KilnarConfig{});

    tmp.mkdir("plain/kilnar.toml");  // a directory, passed over
    // The climb from plain passes over plain/kilnar.toml because it is a directory, and goes on up
    // to the top-level file set to 'error'.
    config = discover_config(at(tmp / "plain"));
    ASSERT_TRUE(config.ok()) << problem(config);
    EXPECT_EQ(config->settings.min_severity, "error");
}

TEST(Discovery, UnknownCurrentDirectoryMeansNoConfiguration) {
    // Discovery treats an unknown current directory as "no configuration" and succeeds with
    // defaults, whereas load_config reports it as an error.
    auto config = discover_config(CurrentDir(Error("No such file or directory")));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(*config, KilnarConfig{});
}

// The discovered file's path appears in canonical form. Column 10 is where the quoted value
// begins: "format = " takes nine characters.
TEST(Discovery, FoundFileIsValidated) {
    TempDir tmp;
    tmp.mkdir(".git");
    const fs::path file = tmp.write("kilnar.toml", "format = 'xml'\n");
    // Named as the reader's errors name it: the file, then the value's message.
    EXPECT_EQ(problem(discover_config(at(tmp.path()))),
              report("Invalid config file '" + fs::canonical(file).string() +
                     "': Unknown output format 'xml' in configuration for key `format` at line 1, column 10"));
}

// A relative name from the caller is shown exactly as written, not joined to the current
// directory.
TEST(Loading, ResolutionErrorsShowThePathAsGiven) {
    TempDir tmp;
    EXPECT_EQ(problem(load_config("./missing.toml", at(tmp.path()))),
              report("Cannot resolve config file './missing.toml'", "No such file or directory"));
    // An `extends` path is resolved against the directory of the file that names it, here a/.
    tmp.write("a/kilnar.toml", "extends = 'nope.toml'\n");
    EXPECT_EQ(
        problem(load_config(tmp / "a/kilnar.toml", at(tmp.path()))),
        report("Cannot resolve config file '" + (tmp / "a/nope.toml").string() + "'", "No such file or directory"));
    // An uppercase scheme is not recognised as remote. The value is joined as a local path, and
    // its double slash appears collapsed to one.
    tmp.write("b/kilnar.toml", "extends = 'HTTP://example.com/base.toml'\n");
    EXPECT_EQ(problem(load_config(tmp / "b/kilnar.toml", at(tmp.path()))),
              report("Cannot resolve config file '" + (tmp / "b").string() + "/HTTP:/example.com/base.toml'",
                     "No such file or directory"));
    // A path joined to the extending file's directory is shown normalised.
    tmp.write("e/kilnar.toml", "extends = './x/../nope.toml'\n");
    EXPECT_EQ(
        problem(load_config(tmp / "e/kilnar.toml", at(tmp.path()))),
        report("Cannot resolve config file '" + (tmp / "e/nope.toml").string() + "'", "No such file or directory"));
    // A leading ~ is not expanded: it names a directory "~" beside the extending file, and that
    // file is read.
    tmp.write("c/kilnar.toml", "extends = '~/base.toml'\n");
    tmp.write("c/~/base.toml", "min-severity = 'error'\n");
    EXPECT_EQ(load_config(tmp / "c/kilnar.toml", at(tmp.path()))->settings.min_severity, "error");
    // A NUL byte ends the name early for the system; such a name resolves to nothing.
    tmp.write("d/base.toml", "min-severity = 'error'\n");
    tmp.write("d/kilnar.toml", "extends = \"base.toml\\u0000junk\"\n");
    EXPECT_EQ(problem(load_config(tmp / "d/kilnar.toml", at(tmp.path()))),
              report("Cannot resolve config file '" + (tmp / "d").string() + std::string("/base.toml\0junk", 15) + "'",
                     "file name contains a NUL byte"));
    // Unlike discovery, loading needs the current directory to resolve even a relative name, so an
    // unknown one is reported with its cause.
    EXPECT_EQ(problem(load_config("x.toml", CurrentDir(Error("Permission denied")))),
              report("Cannot resolve the current directory", "Permission denied"));
}

// A lowercase https entry in an `extends` list is refused before anything is fetched, and the
// report has no cause section.
TEST(Loading, RemoteExtendsAreRefused) {
    TempDir tmp;
    const fs::path file = tmp.write("kilnar.toml", "extends = ['https://example.com/base.toml']\n");
    EXPECT_EQ(problem(load_config(file, at(tmp.path()))),
              report("Remote configuration 'https://example.com/base.toml' is not fetched automatically; download a "
                     "pinned file in CI and extend its local path"));
}

// Cycle reports list the chain from the first repeated file back to itself; a file that extends
// itself gives a two-entry chain.
TEST(Loading, InheritanceCycles) {
    TempDir tmp;
    const fs::path self = tmp.write("self.toml", "extends = 'self.toml'\n");
    EXPECT_EQ(problem(load_config(self, at(tmp.path()))),
              report("Configuration inheritance cycle: " + self.string() + " -> " + self.string()));

    const fs::path a = tmp.write("a.toml", "extends = 'b.toml'\n");
    const fs::path b = tmp.write("b.toml", "extends = 'a.toml'\n");
    EXPECT_EQ(problem(load_config(a, at(tmp.path()))),
              report("Configuration inheritance cycle: " + a.string() + " -> " + b.string() + " -> " + a.string()));

    // x only leads into the loop, so the chain starts at y. "./y.toml" resolves to the same file
    // as y.toml, so spelling differences do not hide the cycle, and y is shown in its joined,
    // normalised form.
    const fs::path x = tmp.write("x.toml", "extends = 'y.toml'\n");
    const fs::path y = tmp.write("y.toml", "extends = 'z.toml'\n");
    const fs::path z = tmp.write("z.toml", "extends = './y.toml'\n");
    EXPECT_EQ(problem(load_config(x, at(tmp.path()))),
              report("Configuration inheritance cycle: " + y.string() + " -> " + z.string() + " -> " + y.string()));
    (void)x;
}

// A file named twice by the same parent is merged twice rather than reported as a cycle, so its
// single override block counts two times.
TEST(Loading, SameFileOnTwoBranchesIsNoCycle) {
    TempDir tmp;
    tmp.write("base.toml", "[[overrides]]\npaths = ['x']\n");
    const fs::path top = tmp.write("kilnar.toml", "extends = ['base.toml', 'base.toml']\n");
    auto config = load_config(top, at(tmp.path()));
    ASSERT_TRUE(config.ok()) << problem(config);
    EXPECT_EQ(config->overrides.size(), 2u);
}

// Each file extending the next twice would load 2^30 times: the load stops.
TEST(Loading, RepeatedExtendsFanOutIsBounded) {
    // f30 is the leaf; the loop writes f29 down to f0, each extending the next file twice, so the
    // number of files named doubles at every level and passes the 1000 limit long before thirty
    // levels are expanded.
    TempDir tmp;
    tmp.write("f30.toml", "skip = ['DF001']\n");
    for (int i = 29; i >= 0; --i) {
        tmp.write("f" + std::to_string(i) + ".toml",
                  "extends = ['f" + std::to_string(i + 1) + ".toml', 'f" + std::to_string(i + 1) + ".toml']\n");
    }
    auto config = load_config(tmp.path() / "f0.toml", at(tmp.path()));
    EXPECT_EQ(problem(config),
              report("Configuration inheritance names more than 1000 files; check `extends` for repetition"));
}

TEST(Loading, RelativeExtendsResolveAgainstTheRealFileThroughSymlinks) {
    TempDir tmp;
    tmp.write("shared/policy.toml", "extends = 'common.toml'\nmin-severity = 'warning'\n");
    tmp.write("shared/common.toml", "skip = ['DF001']\n");
    tmp.mkdir("repo");
    fs::create_symlink(tmp / "shared/policy.toml", tmp / "repo/policy.toml");
    // A common.toml beside the link must not be the one read.
    tmp.write("repo/common.toml", "skip = ['DF999']\n");
    const fs::path top = tmp.write("repo/kilnar.toml", "extends = 'policy.toml'\n");
    auto config = load_config(top, at(tmp / "repo"));
    ASSERT_TRUE(config.ok()) << problem(config);
    EXPECT_EQ(config->settings.skip, StringList{"DF001"});
    EXPECT_EQ(config->settings.min_severity, "warning");
}

TEST(Loading, ToolKilnarTableWhereverTheFileComesFrom) {
    TempDir tmp;
    tmp.mkdir(".git");
    // A [tool.kilnar] table is read in place of the top level, in the extended file and in
    // kilnar.toml alike, and other tables such as [project] are ignored.
    tmp.write("base.toml",
              "[project]\nname = 'x'\n[tool.kilnar]\nskip = ['DF002']\n[tool.kilnar.workflow]\nengine = 'podman'\n");
    tmp.write("kilnar.toml",
              "[tool.kilnar]\nextends = 'base.toml'\nskip = ['DF003']\n[[tool.kilnar.overrides]]\npaths = ['a']\n");
    // Runs the same checks through both discovery and an explicit load. The skip lists join with
    // the extended file's entries first.
    for (const auto& config : {discover_config(at(tmp.path())), load_config("kilnar.toml", at(tmp.path()))}) {
        ASSERT_TRUE(config.ok()) << problem(config);
        EXPECT_EQ(config->settings.skip, (StringList{"DF002", "DF003"}));
        EXPECT_EQ(config->workflow.engine, "podman");
        ASSERT_EQ(config->overrides.size(), 1u);
    }
    // A [tool] table without a kilnar table is not unwrapped, so `tool` is an unknown top-level
    // field; column 2 is just after the opening bracket.
    tmp.write("other.toml", "[tool.black]\nline-length = 1\n");
    EXPECT_EQ(problem(load_config(tmp / "other.toml", at(tmp.path()))),
              report("Invalid config file '" + (tmp / "other.toml").string() +
                     "': unknown field `tool` at line 1, column 2"));
}

// Layers apply in the order first.toml, second.toml, then the top file, each upper layer merged
// over the result so far.
TEST(Loading, LayerOrder) {
    TempDir tmp;
    tmp.write(
        "first.toml",
        "min-severity = 'error'\nfail-on = 'info'\n[shellcheck]\nmode = 'auto'\nexclude = ['SC1000']\ntimeout = 5\n"
        "cache = false\n");
    tmp.write("second.toml",
              "min-severity = 'warning'\npreset = 'strict'\n[shellcheck]\nexclude = ['sc1000', 'SC2000']\ntimeout = 9\n"
              "[[overrides]]\npaths = ['second']\n");
    const fs::path top = tmp.write("sub/kilnar.toml",
                                   "extends = ['../first.toml', '../second.toml']\npreset = 'production'\n"
                                   "require-suppression-reason = false\n[shellcheck]\nexclude = ['SC3000']\n"
                                   "[[overrides]]\npaths = ['top']\n");
    auto config = load_config(top, at(tmp.path()));
    ASSERT_TRUE(config.ok()) << problem(config);
    // production's min-severity over second's, second's over first's.
    EXPECT_EQ(config->settings.min_severity, "warning");
    EXPECT_EQ(config->settings.fail_on, "info");
    // second's strict preset made these true; the top file cannot switch them off.
    EXPECT_EQ(config->settings.require_suppression_reason, true);
    EXPECT_EQ(config->settings.report_unused_suppressions, true);
    // Only first.toml sets the mode, so it passes through every later layer unchanged.
    EXPECT_EQ(config->shellcheck.mode, "auto");
    // Exclusion lists join without duplicates, ignoring case: second's 'sc1000' is dropped because
    // first already holds 'SC1000', and the earlier spelling stays.
    EXPECT_EQ(config->shellcheck.exclude, (StringList{"SC1000", "SC2000", "SC3000"}));
    // A scalar set by a later layer replaces the earlier one: second's 9 replaces first's 5.
    EXPECT_EQ(config->shellcheck.timeout, 9u);
    EXPECT_EQ(config->shellcheck.cache, false);  // no upper layer sets it
    // `extends` and `preset` are used up during loading and left empty in the merged result.
    EXPECT_TRUE(config->extends.empty());
    EXPECT_FALSE(config->preset.has_value());
    ASSERT_EQ(config->overrides.size(), 2u);
    EXPECT_EQ(config->overrides[0].paths, StringList{"second"});
    // Each override block records the directory of the file it came from; blocks from extended
    // files come before the top file's own blocks.
    EXPECT_EQ(config->overrides[0].base_dir, tmp.path());
    EXPECT_EQ(config->overrides[1].paths, StringList{"top"});
    EXPECT_EQ(config->overrides[1].base_dir, tmp / "sub");
}

// Each file's exclude lists keep the file's directory; `exclude` drops
// what the inherited files excluded, `extend-exclude` adds to it.
TEST(Loading, ExcludeListsKeepTheirFilesDirectory) {
    TempDir tmp;
    tmp.write("shared/base.toml", "exclude = ['vendor/']\nextend-exclude = ['*.bak']\n");
    const fs::path extending =
        tmp.write("extending.toml", "extends = 'shared/base.toml'\nextend-exclude = ['build/']\n");
    auto config = load_config(extending, at(tmp.path()));
    ASSERT_TRUE(config.ok()) << problem(config);
    // Patterns stay grouped by file and keep that file's directory, in the order base exclude,
    // base extend-exclude, then the extending file's extend-exclude.
    EXPECT_EQ(config->exclusions,
              (std::vector<RootedPatterns>{
                  {{"vendor/"}, tmp / "shared"}, {{"*.bak"}, tmp / "shared"}, {{"build/"}, tmp.path()}}));
    // The raw lists are emptied once they are folded into `exclusions`.
    EXPECT_FALSE(config->exclude.has_value());
    EXPECT_TRUE(config->extend_exclude.empty());

    const fs::path replacing = tmp.write("replacing.toml", "extends = 'shared/base.toml'\nexclude = ['out/']\n");
    config = load_config(replacing, at(tmp.path()));
    ASSERT_TRUE(config.ok()) << problem(config);
    // A replacing `exclude` drops both of the base's lists, including its extend-exclude '*.bak'.
    EXPECT_EQ(config->exclusions, (std::vector<RootedPatterns>{{{"out/"}, tmp.path()}}));
    // An empty `exclude` list drops the inherited patterns and adds none.
    const fs::path emptied = tmp.write("emptied.toml", "extends = 'shared/base.toml'\nexclude = []\n");
    config = load_config(emptied, at(tmp.path()));
    ASSERT_TRUE(config.ok()) << problem(config);
    EXPECT_TRUE(config->exclusions.empty());

    // A plain string where a list is expected is rejected.
    tmp.write("wrong.toml", "exclude = 'vendor/'\n");
    EXPECT_NE(problem(load_config(tmp / "wrong.toml", at(tmp.path()))), "ok");
    // Only the top level has them: [[overrides]] blocks select files already found.
    tmp.write("nested.toml", "[[overrides]]\npaths = ['a']\nexclude = ['b']\n");
    EXPECT_NE(problem(load_config(tmp / "nested.toml", at(tmp.path()))), "ok");
}

// The file's own keys beat its own preset: strict's severity gives way to 'error', while strict's
// no_gribe stays true.
TEST(Loading, OwnPresetIsOverriddenByOwnKeys) {
    TempDir tmp;
    const fs::path top = tmp.write("kilnar.toml", "preset = 'strict'\nmin-severity = 'error'\n");
    auto config = load_config(top, at(tmp.path()));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->settings.min_severity, "error");
    EXPECT_EQ(config->settings.no_gribe, true);
    tmp.write("bad.toml", "preset = 'lenient'\n");
    EXPECT_EQ(problem(load_config(tmp / "bad.toml", at(tmp.path()))),
              report("Unknown preset 'lenient'; expected minimal, security, performance, production, or strict"));
}

TEST(Loading, ValidationSeesOnlyTheMergedResult) {
    TempDir tmp;
    // The base holds an invalid severity, but 'info' replaces it before validation runs, so
    // loading succeeds.
    tmp.write("base.toml", "min-severity = 'loud'\n");
    const fs::path fixed = tmp.write("fixed.toml", "extends = 'base.toml'\nmin-severity = 'info'\n");
    EXPECT_EQ(problem(load_config(fixed, at(tmp.path()))), "ok");
    tmp.write("skips.toml", "skip = ['DF081']\n");
    // Skip lists are joined rather than replaced, so DF081 reaches the merged result and its error
    // names skips.toml. Column 9 is the first entry, after the eight characters "skip = [".
    const fs::path united = tmp.write("united.toml", "extends = 'skips.toml'\nskip = ['DF001']\n");
    EXPECT_EQ(problem(load_config(united, at(tmp.path()))),
              report("Invalid config file '" + fs::canonical(tmp / "skips.toml").string() +
                     "': Unknown rule ID 'DF081' in configuration for key `skip` at line 1, column 9"));
}

// A value that fails validation is named where it is written: the file that
// holds it (an extended one too), the key, and its line and column.
TEST(Loading, ValidationErrorsNameTheFileKeyAndLine) {
    // One scenario: the files to write (the first is the one loaded), which file the error should
    // name, and the message after that file's path.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // the first is loaded
        const char* shown_file;
        const char* message;
    };
    const std::vector<Case> cases{
        {"value of the loaded file",
         {{"kilnar.toml", "min-severity = 'warn'\n"}},
         "kilnar.toml",
         "Unknown severity 'warn' in configuration for key `min-severity` at line 1, column 16"},
        {"list entry of an extended file",
         {{"kilnar.toml", "extends = 'base.toml'\nskip = ['DF002']\n"},
          {"base.toml", "skip = ['DF001',\n  'DF081']\n"}},
         "base.toml",
         "Unknown rule ID 'DF081' in configuration for key `skip` at line 2, column 3"},
        {"the extended file whose value wins",
         {{"kilnar.toml", "extends = ['first.toml', 'second.toml']\n"},
          {"first.toml", "fail-on = 'never'\n"},
          {"second.toml", "fail-on = 'always'\n"}},
         "second.toml",
         "Unknown severity 'always' in configuration for key `fail-on` at line 1, column 11"},
        {"a table key naming no rule",
         {{"kilnar.toml", "[severity-overrides]\nDF001 = 'error'\nDF081 = 'error'\n"}},
         "kilnar.toml",
         "Unknown rule ID 'DF081' in configuration for key `severity-overrides.DF081` at line 3, column 1"},
        {"own override block after the extended file's blocks",
         {{"kilnar.toml", "extends = 'base.toml'\n[[overrides]]\npaths = ['c']\nformat = 'xml'\n"},
          {"base.toml", "[[overrides]]\npaths = ['a']\n[[overrides]]\npaths = ['b']\n"}},
         "kilnar.toml",
         "Unknown output format 'xml' in path override for key `overrides[0].format` at line 4, column 10"},
        {"override block of an extended file",
         {{"kilnar.toml", "extends = 'base.toml'\n[[overrides]]\npaths = ['c']\n"},
          {"base.toml",
           "[[overrides]]\npaths = ['a']\n[[overrides]]\npaths = ['b']\n[overrides.required-labels]\n"
           "' ' = 'text'\n"}},
         "base.toml",
         "Required label names cannot be empty in path override for key `overrides[1].required-labels.\" \"` at line "
         "6, column 1"},
        {"configuration table of a shared file",
         {{"pyproject.toml", "[project]\nname = 'x'\n[tool.kilnar.shellcheck]\nexclude = ['SC1000', 'SC12']\n"}},
         "pyproject.toml",
         "Invalid ShellCheck exclusion 'SC12'; expected an SC#### rule ID for key `tool.kilnar.shellcheck.exclude` "
         "at line 4, column 22"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir tmp;
        for (const auto& [name, content] : test.files) tmp.write(name, content);
        // The named file is compared in canonical form, whichever file in the chain holds the bad
        // value.
        EXPECT_EQ(
            problem(load_config(tmp / test.files.front().first, at(tmp.path()))),
            report("Invalid config file '" + fs::canonical(tmp / test.shown_file).string() + "': " + test.message));
    }
}

TEST(Loading, UnreadableAndMalformedFiles) {
    TempDir tmp;
    // Read failures report the path as given and put the system or decoder message in a cause
    // section; a single non-UTF-8 byte in a comment is enough to fail.
    const fs::path latin1 = tmp.write("latin1.toml", "# caf\xE9\n");
    EXPECT_EQ(problem(load_config(latin1, at(tmp.path()))),
              report("Failed to read config file '" + latin1.string() + "'", "stream did not contain valid UTF-8"));
    const fs::path dir = tmp.mkdir("dir.toml");
    EXPECT_EQ(problem(load_config(dir, at(tmp.path()))),
              report("Failed to read config file '" + dir.string() + "'", "Is a directory"));
    const fs::path binary = tmp.write("binary.toml", std::string("\x00\x01\x02\x03", 4));
    const std::string message = problem(load_config(binary, at(tmp.path())));
    // Only the prefix is pinned for binary input, since the parser's wording after the position is
    // not checked.
    EXPECT_TRUE(message.starts_with("Error: Invalid config file '" + binary.string() +
                                    "': TOML parse error at line 1, column 1: "))
        << message;
    const fs::path syntax = tmp.write("syntax.toml", "skip = [\n");
    // Parse and type errors are folded into one message with their line and column, with no cause
    // section.
    EXPECT_EQ(problem(load_config(syntax, at(tmp.path()))),
              report("Invalid config file '" + syntax.string() +
                     "': TOML parse error at line 1, column 10: Error while parsing array: encountered end-of-file"));
    const fs::path typed = tmp.write("typed.toml", "no-fail = 'yes'\n");
    EXPECT_EQ(problem(load_config(typed, at(tmp.path()))),
              report("Invalid config file '" + typed.string() +
                     "': invalid type: string \"yes\", expected a boolean for key `no-fail` at line 1, column 11"));
    // An error in an extended file names that file, with no context from the file extending it.
    const fs::path top = tmp.write("top.toml", "extends = 'typed.toml'\n");
    // An error in an extended file produces the same report as loading that file directly.
    EXPECT_EQ(problem(load_config(top, at(tmp.path()))), problem(load_config(typed, at(tmp.path()))));
}

}  // namespace
}  // namespace kilnar
