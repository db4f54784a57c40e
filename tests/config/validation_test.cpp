/*
 * Tests validate_config and validate_settings on configurations read from TOML text.
 * config_problem reads the text, prefixing read failures with "read: " to keep them apart from
 * validation failures. It then validates and returns "ok" or the error chain. The tables pin exact
 * messages, the label naming where the settings came from, and the check that wins when several
 * fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/config_reader.hpp"
#include "config/validation.hpp"

namespace kilnar {
namespace {

// The configuration's problem: message and causes, or "ok".
std::string config_problem(std::string_view text) {
    auto config = read_kilnar_config_text(text);
    if (!config) return "read: " + config.error().message();
    Status status = validate_config(*config);
    return status.ok() ? "ok" : status.error().chain_text();
}

TEST(Validation, SettingsMessagesInOrderWithLabels) {
    // Rule IDs, severities and formats match without regard to case, but surrounding spaces are
    // kept, so ' DF001' is unknown. ShellCheck codes need exactly four digits. Required-label
    // formats match a fixed list without case, except the regex: prefix, which must be lower case;
    // an empty pattern after it passes. max-suppression-days accepts 0 through 365000.
    const std::pair<const char*, const char*> cases[] = {
        {"", "ok"},
        {"skip = ['df001']", "ok"},
        {"skip = ['DF080']", "Unknown rule ID 'DF080' in configuration"},
        {"skip = [' DF001']", "Unknown rule ID ' DF001' in configuration"},
        // ShellCheck codes are skipped and given severities like catalogue rules.
        {"skip = ['sc2086', 'DF001']", "ok"},
        {"skip = ['SC20866']", "Unknown rule ID 'SC20866' in configuration"},
        {"[severity-overrides]\nSC2046 = 'error'", "ok"},
        {"[severity-overrides]\nSC204 = 'error'", "Unknown rule ID 'SC204' in configuration"},
        {"[severity-overrides]\ndf002 = 'ERROR'", "ok"},
        {"[severity-overrides]\nDF999 = 'error'", "Unknown rule ID 'DF999' in configuration"},
        {"fixable = ['df015', 'SC2086']\nunfixable = ['DF076']", "ok"},
        {"fixable = ['DF999']", "Unknown rule ID 'DF999' in configuration"},
        {"unfixable = ['DF080']", "Unknown rule ID 'DF080' in configuration"},
        {"min-severity = ''", "Unknown severity '' in configuration"},
        {"fail-on = 'fatal'", "Unknown severity 'fatal' in configuration"},
        {"[severity-overrides]\nDF001 = 'warn'", "Unknown severity 'warn' in configuration"},
        {"format = 'SARIF'", "ok"},
        {"format = 'checkstyle'", "ok"},
        {"format = 'html'", "Unknown output format 'html' in configuration"},
        {"format = ''", "Unknown output format '' in configuration"},
        {"categories = ['Supply-Chain']", "ok"},
        {"skip-categories = ['style']", "Unknown rule category 'style' in configuration"},
        {"[required-labels]\n' ' = 'text'", "Required label names cannot be empty in configuration"},
        {"[required-labels]\nsource = 'URL'", "ok"},
        {"[required-labels]\nsource = 'regex:'", "ok"},
        {"[required-labels]\nsource = 'Regex:^a'",
         "Invalid format for required label 'source' in configuration: expected text, url, semver, hash, rfc3339, "
         "spdx, email, or regex:<pattern>"},
        {"[required-labels]\nsource = ''",
         "Invalid format for required label 'source' in configuration: expected text, url, semver, hash, rfc3339, "
         "spdx, email, or regex:<pattern>"},
        {"approved-registries = ['']", "Empty glob pattern in approved-registries in configuration"},
        {"extend-approved-base-images = ['  ']", "Empty glob pattern in extend-approved-base-images in configuration"},
        {"approved-base-images = ['a**']",
         "Invalid glob pattern 'a**' in approved-base-images in configuration: invalid use of **; it must be a whole "
         "path component"},
        {"max-suppression-days = 365000", "ok"},
        {"max-suppression-days = 0", "ok"},
        {"max-suppression-days = 365001", "max-suppression-days cannot exceed 365000 in configuration"},
        {"suppression-reason-pattern = '^[A-Z]+-[0-9]+'", "ok"},
        // The first failing check wins: rule identifiers come before severities.
        {"min-severity = 'x'\nskip = ['DF080']", "Unknown rule ID 'DF080' in configuration"},
        {"format = 'x'\nfail-on = 'y'", "Unknown severity 'y' in configuration"},
    };
    // Streaming the text names the failing case within the shared loop.
    for (const auto& [text, expected] : cases) EXPECT_EQ(config_problem(text), expected) << text;
}

TEST(Validation, RegularExpressionErrorsCarryTheEngineMessage) {
    // An unclosed group makes the regular expression invalid.
    auto config = read_kilnar_config_text("[required-labels]\nversion = 'regex:(unclosed'");
    ASSERT_TRUE(config.ok());
    Status status = validate_config(*config);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Invalid format for required label 'version' in configuration");
    // There are two causes: a fixed text, then the regex engine's own wording, which is only
    // checked for being non-empty.
    ASSERT_EQ(status.error().causes().size(), 2u);
    EXPECT_EQ(status.error().causes()[0], "invalid regular expression");
    EXPECT_FALSE(status.error().causes()[1].empty());

    auto pattern = read_kilnar_config_text("suppression-reason-pattern = '[a-'");
    ASSERT_TRUE(pattern.ok());
    status = validate_config(*pattern);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "Invalid suppression-reason-pattern in configuration");
    // The suppression pattern's error carries a single cause under its message.
    ASSERT_EQ(status.error().causes().size(), 1u);
}

TEST(Validation, ShellcheckWorkflowAndOverrideBlocks) {
    // The ShellCheck mode and workflow engine match without case. The engine error shows the name
    // lowered (Kube becomes kube), while the mode error keeps it as written. The timeout accepts 1
    // through 86400. Exclusions need SC followed by four digits, and a non-ASCII character in a
    // digit position is refused. Override blocks are checked for empty path lists, bad globs,
    // unknown presets, and severities, whose label is "path override".
    const std::pair<const char*, const char*> cases[] = {
        {"[shellcheck]\nmode = 'REQUIRED'\nexclude = ['sc2086']", "ok"},
        {"[shellcheck]\nmode = ''", "Unknown ShellCheck mode ''; expected off, auto, or required"},
        {"[shellcheck]\nmode = 'On'", "Unknown ShellCheck mode 'On'; expected off, auto, or required"},
        {"[shellcheck]\ntimeout = 1", "ok"},
        {"[shellcheck]\ntimeout = 86400", "ok"},
        {"[shellcheck]\ntimeout = 0", "Invalid ShellCheck timeout 0; expected a number of seconds from 1 to 86400"},
        {"[shellcheck]\ntimeout = 86401",
         "Invalid ShellCheck timeout 86401; expected a number of seconds from 1 to 86400"},
        {"[shellcheck]\nexclude = ['SC20']", "Invalid ShellCheck exclusion 'SC20'; expected an SC#### rule ID"},
        {"[shellcheck]\nexclude = ['SC20866']", "Invalid ShellCheck exclusion 'SC20866'; expected an SC#### rule ID"},
        {"[shellcheck]\nexclude = ['SC208\u0661']",
         "Invalid ShellCheck exclusion 'SC208\u0661'; expected an SC#### rule ID"},
        {"[workflow]\nengine = 'PODMAN'", "ok"},
        {"[workflow]\nengine = 'Kube'", "Unknown workflow engine 'kube'; expected docker or podman"},
        // The mode is checked before the engine, the engine before the exclusions.
        {"[shellcheck]\nexclude = ['x']\n[workflow]\nengine = 'x'",
         "Unknown workflow engine 'x'; expected docker or podman"},
        {"[[overrides]]\npaths = []", "Every [[overrides]] block must contain at least one path pattern"},
        {"[[overrides]]\npaths = ['ok', '[z-a]']",
         "Invalid path override glob pattern '[z-a]': invalid range; 'z' > 'a'"},
        {"[[overrides]]\npaths = ['a']\npreset = 'loose'",
         "Unknown preset 'loose'; expected minimal, security, performance, production, or strict"},
        {"[[overrides]]\npaths = ['a']\nmin-severity = 'loud'", "Unknown severity 'loud' in path override"},
        {"[[overrides]]\npaths = ['a']\npreset = 'STRICT'\nskip = ['df001']", "ok"},
        // The file's own settings are checked before the blocks.
        {"format = 'x'\n[[overrides]]\npaths = []", "Unknown output format 'x' in configuration"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(config_problem(text), expected) << text;
}

TEST(Validation, OtherLabels) {
    // validate_settings takes the label that ends each message; here it gets the two labels used
    // for resolved and command-line settings.
    Settings settings;
    settings.categories = StringList{"speed"};
    for (const char* label : {"effective configuration", "effective CLI configuration"}) {
        Status status = validate_settings(settings, label);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), std::string("Unknown rule category 'speed' in ") + label);
    }
}

}  // namespace
}  // namespace kilnar
