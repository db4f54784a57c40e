/*
 * Tests the lint driver and the post-processing of findings. Hand-built findings go straight
 * through post_process_findings to check how locations are filled, how findings are ordered, and
 * how suppressions, severity overrides and the minimum severity apply. lint_source, lint_file,
 * lint_target and lint_stdin then run on in-memory text and temporary files. Those checks cover
 * the Containerfile.in note, read errors, internal-error wrapping, standard-input path detection,
 * the order of policy findings and the build-context ignore-file checks. Small helpers build
 * findings and reduce reports to rule lists or counts for whole-order comparisons.
 */
#include "run/lint_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/temp_dir.hpp"
#include "repository/discovery.hpp"
#include "run/post_process.hpp"

namespace kilnar {
namespace {

// Sets only the rule, severity, line and column, and leaves every other field at its default. A
// column of 0 makes the finding line-only, which is the case post-processing fills in.
Finding finding(std::string rule, Severity severity, std::uint64_t line, std::uint64_t column = 0) {
    Finding out;
    out.rule = std::move(rule);
    out.severity = severity;
    out.line = line;
    out.column = column;
    return out;
}

// Reduces findings to their rule identifiers in report order, so one vector comparison checks both
// membership and order.
std::vector<std::string> rules_of(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(f.rule.str());
    return out;
}

// Counts the findings whose rule equals the given text exactly, as Finding's rule comparison
// decides.
std::size_t count_rule(const FileReport& report, std::string_view rule) {
    return static_cast<std::size_t>(std::count_if(report.findings.begin(), report.findings.end(),
                                                  [&](const Finding& f) { return f.rule == rule; }));
}

TEST(PostProcess, LineOnlyFindingsTakeTheLocationOfTheInstructionOnThatLine) {
    const std::string text = "FROM alpine:3.19\nCOPY a \\\n  b /dst/\n# note\n";
    // The findings cover five cases: line-only on an instruction start (2), on a continuation (3)
    // and on a comment (4), one that already has a column, and one with no line.
    std::vector<Finding> findings = {finding("DF077", Severity::Error, 2), finding("DF077", Severity::Error, 3),
                                     finding("DF033", Severity::Info, 4), finding("DF001", Severity::Error, 1, 6),
                                     finding("DF002", Severity::Info, 0)};
    post_process_findings(text, findings, LintOptions{});
    ASSERT_EQ(findings.size(), 5u);
    EXPECT_EQ(findings[0].rule, "DF002");  // no line: first
    EXPECT_EQ(findings[1].column, 6u);     // already had a column: untouched
    EXPECT_EQ(findings[1].end_line, 0u);
    const Finding& copy = findings[2];
    EXPECT_EQ(std::tie(copy.line, copy.column, copy.end_line, copy.end_column),
              std::make_tuple(std::uint64_t{2}, std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{10}));
    EXPECT_EQ(findings[3].column, 0u);  // continuation line
    EXPECT_EQ(findings[4].column, 0u);  // comment line
}

TEST(PostProcess, StableSortByLineThenSeverityDescending) {
    std::vector<Finding> findings = {finding("W1", Severity::Warning, 2, 9), finding("E1", Severity::Error, 2, 5),
                                     finding("W2", Severity::Warning, 2, 1), finding("I1", Severity::Info, 1),
                                     finding("Z", Severity::Info, 0)};
    post_process_findings("FROM a\nRUN b\n", findings, LintOptions{});
    EXPECT_EQ(rules_of(findings), (std::vector<std::string>{"Z", "I1", "E1", "W1", "W2"}));
}

TEST(PostProcess, SuppressionsThenOverridesThenMinimumSeverity) {
    const std::string text = "FROM a\n# kilnar ignore=DF013\nRUN b\nRUN c\n";
    LintOptions options;
    options.severity_overrides = {{"DF013", Severity::Error}, {"DF020", Severity::Info}};
    options.min_severity = Severity::Warning;
    // Outcomes: the line-3 DF013 is suppressed. The line-4 DF013 is raised from Info to Error and
    // passes the Warning minimum. DF020 is lowered to Info and dropped. The lowercase "df013"
    // matches no override, stays Info and is dropped.
    std::vector<Finding> findings = {finding("DF013", Severity::Info, 3, 1), finding("DF013", Severity::Info, 4, 1),
                                     finding("DF020", Severity::Warning, 4, 1), finding("df013", Severity::Info, 4, 1)};
    post_process_findings(text, findings, options);
    // The suppressed finding cannot be raised; the raised one survives the
    // minimum; the lowered one does not; overrides compare rules exactly.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 4u);
    EXPECT_EQ(findings[0].rule, "DF013");
    EXPECT_EQ(findings[0].severity, Severity::Error);

    std::vector<Finding> list = {finding("A", Severity::Info, 1), finding("B", Severity::Error, 1),
                                 finding("C", Severity::Warning, 1)};
    // Applied alone, the minimum keeps Warning and above and leaves the survivors in their input
    // order.
    apply_min_severity(list, Severity::Warning);
    EXPECT_EQ(rules_of(list), (std::vector<std::string>{"B", "C"}));
}

TEST(LintDriver, ContainerfileInNoteOnlyWithPodmanAndTheExactName) {
    LintOptions podman;
    podman.engine = WorkflowEngine::Podman;
    // The file name alone decides the note, so a directory prefix still qualifies. Empty text is
    // enough to trigger it.
    EXPECT_EQ(count_rule(lint_source("", "build/Containerfile.in", podman), "DF075"), 1u);
    const FileReport report = lint_source("", "Containerfile.in", podman);
    ASSERT_EQ(count_rule(report, "DF075"), 1u);
    const Finding& note = report.findings.back();  // after every catalogue finding
    EXPECT_EQ(std::tie(note.line, note.column, note.end_line, note.end_column, note.severity),
              std::make_tuple(std::uint64_t{1}, std::uint64_t{1}, std::uint64_t{1}, std::uint64_t{1}, Severity::Info));
    EXPECT_EQ(note.message,
              "Containerfile.in is preprocessed by Podman with CPP; lint the generated Containerfile too");
    // No note appears for a differently cased name, for standard input, or with default options.
    // The skip list below removes it even though it is spelled in lowercase.
    EXPECT_EQ(count_rule(lint_source("", "containerfile.in", podman), "DF075"), 0u);
    EXPECT_EQ(count_rule(lint_source("", "<stdin>", podman), "DF075"), 0u);
    EXPECT_EQ(count_rule(lint_source("", "Containerfile.in", LintOptions{}), "DF075"), 0u);
    podman.skip = {"df075"};
    EXPECT_EQ(count_rule(lint_source("", "Containerfile.in", podman), "DF075"), 0u);
}

TEST(LintDriver, ReadingErrorsNameTheFile) {
    testing::TempDir dir;
    auto missing = lint_file(dir / "missing/Dockerfile", dir.path(), LintOptions{});
    ASSERT_FALSE(missing.ok());
    // The message quotes the path exactly as given, and the operating system's reason travels as
    // the single cause.
    EXPECT_EQ(missing.error().message(), "Failed to read '" + (dir / "missing/Dockerfile").string() + "'");
    EXPECT_EQ(missing.error().causes(), std::vector<std::string>{"No such file or directory"});

    // The explicit length of 11 keeps the bytes after the embedded NUL, which a C-string
    // constructor would cut off.
    const auto binary = dir.write("Dockerfile.bin", std::string("FROM a\n\xff\xfe\x00\x01", 11));
    auto invalid = lint_file(binary, dir.path(), LintOptions{});
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().causes(), std::vector<std::string>{"stream did not contain valid UTF-8"});

    // A directory given as the file also yields an error result rather than a report.
    EXPECT_FALSE(lint_file(dir.path(), dir.path(), LintOptions{}).ok());

    const auto good = dir.write("Dockerfile", "FROM scratch\n");
    // lint_target pairs a file with its root, and the report names the file by the path it was
    // given.
    auto report = lint_target(LintTarget{good, dir.path()}, LintOptions{});
    ASSERT_TRUE(report.ok()) << report.error().message();
    EXPECT_EQ(report->file, good.string());
}

TEST(LintDriver, InternalLimitsFailOnlyTheirTarget) {
    // A thrown InternalError becomes an error result for this one target. Its text is prefixed
    // with "Failed to lint '<name>': ".
    auto result = guard_internal_errors("Dockerfile", []() -> Result<FileReport> {
        throw InternalError("regular expression x failed: match limit exceeded");
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(),
              "Failed to lint 'Dockerfile': regular expression x failed: match limit exceeded");
}

TEST(LintDriver, StandardInputPath) {
    // The test compares paths component-wise, so trailing separators and "." components still
    // count as standard input. A "./" prefix or a second dash does not.
    EXPECT_TRUE(is_stdin_path("-"));
    EXPECT_TRUE(is_stdin_path("-/"));
    EXPECT_TRUE(is_stdin_path("-//."));  // compared as paths
    EXPECT_FALSE(is_stdin_path("./-"));
    EXPECT_FALSE(is_stdin_path("--"));
    // kStdinName shows up in reports as "<stdin>".
    EXPECT_EQ(lint_stdin("FROM scratch\n", kStdinName, LintOptions{}).file, "<stdin>");
}

TEST(LintDriver, PolicyFindingsFollowTheCatalogueAndPrecedeTheContainerfileNote) {
    LintOptions options;
    // DF001 is allowed but stays silent because alpine:3.19 carries a specific tag.
    options.only = {"DF065", "DF073", "DF075", "DF001"};
    options.engine = WorkflowEngine::Podman;
    // Engaged empty lists mean nothing is approved, which differs from leaving them unset, so the
    // policy rules DF065 and DF073 fire.
    options.approved_registries = std::vector<std::string>{};
    options.approved_base_images = std::vector<std::string>{};
    const FileReport report = lint_source("FROM alpine:3.19\n", "Containerfile.in", options);
    EXPECT_EQ(rules_of(report.findings), (std::vector<std::string>{"DF065", "DF073", "DF075"}));
}

TEST(LintDriver, BuildContextFindingsForFiles) {
    testing::TempDir dir;
    // The file copies a path under secrets/ and then the whole build context.
    const auto dockerfile = dir.write("Dockerfile", "FROM alpine:3.19\nCOPY secrets/key /run/\nCOPY . .\n");
    LintOptions options;
    options.only = {"DF007", "DF033", "DF077"};
    options.check_ignore_file = true;

    auto report = lint_file(dockerfile, dir.path(), options);
    ASSERT_TRUE(report.ok());
    // With no ignore file, DF033 reports that it is missing, and DF007 uses its plain wording.
    EXPECT_EQ(rules_of(report->findings), (std::vector<std::string>{"DF033", "DF007"}));
    // The test keeps the unprotected wording so it can check later that DF007 returns to it.
    const std::string plain_wording = report->findings[1].message.str();

    // This ignore file excludes secrets, which makes DF077 fire for secrets/key. It also lists
    // .git, node_modules, .env and dist, the entries the protected DF007 wording names.
    dir.write(".dockerignore", ".git\nnode_modules\n.env\ndist\nsecrets\n");
    report = lint_file(dockerfile, dir.path(), options);
    ASSERT_TRUE(report.ok());
    ASSERT_EQ(rules_of(report->findings), (std::vector<std::string>{"DF077", "DF007"}));
    const Finding& excluded = report->findings[0];
    EXPECT_EQ(excluded.message, "COPY/ADD source 'secrets/key' is excluded by the effective build-context ignore file");
    EXPECT_EQ(excluded.gribe,
              "That source is ignored before the build starts. Docker cannot copy a file it never received.");
    EXPECT_EQ(excluded.severity, Severity::Error);
    // Post-processing gave it the location of its instruction.
    EXPECT_EQ(std::tie(excluded.line, excluded.column, excluded.end_line, excluded.end_column),
              std::make_tuple(std::uint64_t{2}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{23}));
    const Finding& broad = report->findings[1];
    EXPECT_EQ(broad.message, "COPY . uses a protected build context but still broadens cache invalidation");
    EXPECT_EQ(broad.gribe,
              "Your ignore file keeps .git, node_modules, .env, and dist out of the build context. Nice. COPY . still "
              "makes every included file part of this layer's cache key, so prefer explicit copies when practical.");
    EXPECT_EQ(std::tie(broad.line, broad.severity), std::make_tuple(std::uint64_t{3}, Severity::Warning));

    // The ignore-file check runs only when asked for; disabling DF007 or
    // DF077 stops their part.
    options.check_ignore_file = false;
    options.only = {"DF007"};
    dir.write(".dockerignore", "secrets\n");
    // With the check off, DF007 falls back to the plain wording even though an ignore file now
    // exists.
    report = lint_file(dockerfile, dir.path(), options);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(rules_of(report->findings), (std::vector<std::string>{"DF007"}));
    EXPECT_EQ(report->findings[0].message, plain_wording);
    options.only = {"DF033", "DF077"};
    options.skip = {"DF077"};
    report = lint_file(dockerfile, dir.path(), options);
    ASSERT_TRUE(report.ok());
    // DF077 is skipped, and DF033 does not fire while the ignore-file check is off, so nothing
    // remains.
    EXPECT_TRUE(report->findings.empty());
}

TEST(LintDriver, StandardInputGetsOnlyTheIgnoreFileCheckOfTheCurrentDirectory) {
    testing::TempDir dir;
    // The working directory is process-wide. The test restores it before any assertion, so a
    // failed ASSERT cannot leave it changed for later tests.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    LintOptions options;
    options.only = {"DF007", "DF033", "DF077"};
    options.check_ignore_file = true;
    const std::string text = "FROM alpine\nCOPY secrets/key /run/\nCOPY . .\n";
    const FileReport missing = lint_stdin(text, kStdinName, options);
    // For standard input, the ignore file looked up in the current directory is
    // .kilnar-stdin.dockerignore.
    dir.write(".kilnar-stdin.dockerignore", ".git\nnode_modules\n.env\ndist\nsecrets\n");
    const FileReport present = lint_stdin(text, kStdinName, options);
    std::filesystem::current_path(previous);

    ASSERT_EQ(rules_of(missing.findings), (std::vector<std::string>{"DF033", "DF007"}));
    // Outside a repository the current directory is the root.
    EXPECT_EQ(missing.findings[0].message, "No effective build-context ignore file for '.' (expected '.dockerignore')");
    // No DF077 and no protected wording for standard input.
    ASSERT_EQ(rules_of(present.findings), (std::vector<std::string>{"DF007"}));
    // With the ignore file present, DF007 keeps the plain wording it had without one.
    EXPECT_EQ(present.findings[0].message, missing.findings[1].message);
}

}  // namespace
}  // namespace kilnar
