/*
 * Tests how configuration settings, a command-line request and run-wide choices combine into
 * per-target LintOptions and effective settings. The checks cover rule-list validation and case
 * handling, severity parsing and overrides, and the precedence of fail-on and the switches. They
 * also cover lenient handling of config names and the layering of path overrides and presets under
 * the command line.
 */
#include "run/target_options.hpp"

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"

namespace kilnar {
namespace {

// Resolves with default run choices and an empty ShellCheck exclude list, the case most tests
// need.
Result<LintOptions> resolve(const Settings& settings, const RunRequest& request) {
    return resolve_lint_options(settings, request, RunChoices{}, {});
}

TEST(TargetOptions, CommandLineRuleListsAreCheckedAndUpperCased) {
    RunRequest request;
    request.skip = {"df001"};
    request.only = {"DF003", "df003"};
    auto options = resolve(Settings{}, request);
    ASSERT_TRUE(options.ok()) << options.error().message();
    EXPECT_EQ(options->skip, std::vector<std::string>{"DF001"});
    // Command-line lists are upper-cased but not deduplicated.
    EXPECT_EQ(options->only, (std::vector<std::string>{"DF003", "DF003"}));

    request.skip = {"DF998"};
    request.only = {"DF999"};
    auto error = resolve(Settings{}, request);
    ASSERT_FALSE(error.ok());
    EXPECT_EQ(error.error().message(), "Unknown rule ID 'DF998' on the command line");
    // An empty identifier is rejected once the valid DF001 before it has been checked.
    request.skip = {"DF001", ""};
    EXPECT_EQ(resolve(Settings{}, request).error().message(), "Unknown rule ID '' on the command line");
    // ShellCheck codes are taken beside the catalogue identifiers, and upper-cased alike.
    request.skip = {"sc2046"};
    request.only = {"sc2086", "DF001"};
    options = resolve(Settings{}, request);
    ASSERT_TRUE(options.ok()) << options.error().message();
    EXPECT_EQ(options->skip, std::vector<std::string>{"SC2046"});
    EXPECT_EQ(options->only, (std::vector<std::string>{"SC2086", "DF001"}));
    // A ShellCheck code needs "SC" followed by exactly four digits; three or five digits, a wrong
    // prefix or a letter are all rejected.
    for (const std::string bad : {"SC208", "SC20866", "SX2086", "SC208x"}) {
        request.only = {bad};
        EXPECT_EQ(resolve(Settings{}, request).error().message(), "Unknown rule ID '" + bad + "' on the command line");
    }
}

TEST(TargetOptions, ConfiguredSkipKeepsItsSpellingAndAbsorbsDuplicates) {
    Settings settings;
    settings.skip = StringList{"df001"};
    RunRequest request;
    request.skip = {"DF001", "df002", "DF002"};
    auto options = resolve(settings, request);
    ASSERT_TRUE(options.ok());
    // The configured "df001" keeps its spelling and absorbs the command line's "DF001". "df002"
    // and "DF002" collapse into one upper-cased entry.
    EXPECT_EQ(options->skip, (std::vector<std::string>{"df001", "DF002"}));
}

TEST(TargetOptions, SeveritiesAndDefaults) {
    Settings settings;
    auto options = resolve(settings, RunRequest{});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->min_severity, Severity::Info);
    EXPECT_TRUE(options->inline_suppressions);
    EXPECT_FALSE(options->strict_labels || options->require_suppression_reason ||
                 options->require_suppression_expiration || options->report_unused_suppressions);
    EXPECT_TRUE(options->check_ignore_file);

    settings.min_severity = "Warning";
    // Severity names match without regard to case, and override keys are upper-cased.
    settings.severity_overrides = {{"df013", "error"}, {"DF020", "INFO"}};
    options = resolve(settings, RunRequest{});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->min_severity, Severity::Warning);
    EXPECT_EQ(options->severity_overrides,
              (std::map<std::string, Severity>{{"DF013", Severity::Error}, {"DF020", Severity::Info}}));

    RunRequest request;
    request.min_severity = Severity::Error;
    // check_dockerignore false on the request turns off check_ignore_file.
    request.check_dockerignore = false;
    options = resolve(settings, request);
    EXPECT_EQ(options->min_severity, Severity::Error);
    EXPECT_FALSE(options->check_ignore_file);

    // Keys equal but for case: the later one in byte order ("df013") wins.
    settings.severity_overrides = {{"DF013", "info"}, {"df013", "error"}};
    EXPECT_EQ(resolve(settings, RunRequest{})->severity_overrides.at("DF013"), Severity::Error);

    settings.severity_overrides = {{"df013", "loud"}};
    // An unknown severity name is an error that names the key as configured.
    EXPECT_EQ(resolve(settings, RunRequest{}).error().message(), "Invalid severity override for df013");
}

// fail-on, no-gribe and no-fail: the command line, else the target's own
// setting, else the run's (for the two switches), else the default.
TEST(TargetOptions, FailOnAndTheSwitchesAreSettledPerTarget) {
    Settings settings;
    auto options = resolve(settings, RunRequest{});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->fail_on, Severity::Error);
    EXPECT_FALSE(options->no_gribe || options->no_fail);

    settings.fail_on = "WARNING";
    settings.no_fail = false;
    // The run-wide choices turn on both switches. The target setting below turns no_fail back off.
    const RunChoices run_wide{.no_gribe = true, .no_fail = true};
    options = resolve_lint_options(settings, RunRequest{}, run_wide, {});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->fail_on, Severity::Warning);
    EXPECT_TRUE(options->no_gribe);  // unset here: the run's
    EXPECT_FALSE(options->no_fail);  // the target's own wins over the run's

    RunRequest request;
    request.fail_on = Severity::Info;
    request.no_fail = true;
    options = resolve_lint_options(settings, request, run_wide, {});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->fail_on, Severity::Info);
    EXPECT_TRUE(options->no_fail);
}

TEST(TargetOptions, RunWideValuesAreCopied) {
    Settings settings;
    settings.max_suppression_days = 30;
    settings.approved_registries = StringList{"docker.io"};
    settings.required_labels = {{"org.example", "url"}};
    auto options = resolve_lint_options(
        settings, RunRequest{}, {.mode = ShellcheckMode::Required, .engine = WorkflowEngine::Podman}, {"sc2086"});
    ASSERT_TRUE(options.ok());
    EXPECT_EQ(options->max_suppression_days, 30u);
    EXPECT_EQ(options->approved_registries, StringList{"docker.io"});
    // An optional list left unset in the settings stays unset.
    EXPECT_FALSE(options->approved_base_images);
    EXPECT_EQ(options->required_labels.at("org.example"), "url");
    EXPECT_EQ(options->shellcheck_exclude, std::vector<std::string>{"SC2086"});
    EXPECT_EQ(options->shellcheck_mode, ShellcheckMode::Required);
    EXPECT_EQ(options->engine, WorkflowEngine::Podman);
}

TEST(TargetOptions, ConfigNamesIgnoreCase) {
    EXPECT_EQ(parse_config_severity(std::string("ERROR")), Severity::Error);
    EXPECT_EQ(parse_config_severity(std::nullopt), std::nullopt);
    EXPECT_EQ(resolve_output_format(std::nullopt, std::string("SARIF")), OutputFormat::Sarif);
    EXPECT_EQ(resolve_output_format(std::nullopt, std::string("GitLab")), OutputFormat::Gitlab);
    // A format given on the command line beats the configured one.
    EXPECT_EQ(resolve_output_format(OutputFormat::Json, std::string("compact")), OutputFormat::Json);
    EXPECT_EQ(resolve_output_format(std::nullopt, std::nullopt), std::nullopt);
    ::testing::internal::CaptureStderr();
    // Unknown configured names warn on standard error and resolve to nothing instead of failing.
    EXPECT_EQ(resolve_output_format(std::nullopt, std::string("xml")), std::nullopt);
    EXPECT_EQ(parse_config_severity(std::string("loud")), std::nullopt);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("! kilnar.toml: unknown format xml, ignoring\n"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("! kilnar.toml: unknown min-severity loud, ignoring\n"), std::string::npos);
}

TEST(TargetOptions, EffectiveSettingsLayCommandLineOverConfiguration) {
    testing::TempDir dir;
    const auto dockerfile = dir.write("svc/Dockerfile", "FROM scratch\n");
    KilnarConfig config;
    config.settings.categories = StringList{"security"};
    config.settings.skip_categories = StringList{"performance"};
    PathOverride block;
    block.paths = {"svc/**"};
    block.base_dir = dir.path();
    block.settings.no_fail = false;
    config.overrides.push_back(block);
    config.settings.no_fail = true;

    RunRequest request;
    request.category = {"correctness", "reliability"};
    // Skip categories are lower-cased, with later case variants dropped. The command-line list
    // replaces the configured one.
    request.skip_category = {"PERFORMANCE", "maintainability", "Maintainability"};
    request.preset = "strict";
    auto settings = effective_config_for_path(config, request, dockerfile);
    ASSERT_TRUE(settings.ok()) << settings.error().message();
    EXPECT_EQ(settings->categories, (StringList{"correctness", "reliability"}));
    EXPECT_EQ(settings->skip_categories, (StringList{"performance", "maintainability"}));
    // The path override's no_fail beats the top-level true.
    EXPECT_EQ(settings->no_fail, false);
    EXPECT_EQ(settings->require_suppression_reason, true);  // from the preset

    request.skip_category = {"nonsense"};
    EXPECT_EQ(effective_config_for_path(config, request, dockerfile).error().message(),
              "Unknown rule category 'nonsense' in effective CLI configuration");
    request.skip_category = {};
    // An unknown preset makes resolution fail.
    request.preset = "loose";
    EXPECT_FALSE(effective_config_for_path(config, request, dockerfile).ok());
}

}  // namespace
}  // namespace kilnar
