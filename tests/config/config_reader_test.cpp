/*
 * Tests read_kilnar_config_text, which turns a TOML text into a KilnarConfig or an error. The
 * tests check that every key lands in its field exactly as written and that equivalent TOML
 * spellings give equal results. They also check that a tool.kilnar table is read in place of the
 * document root, and that each failure gives one exact message with its line and column. read_ok
 * and read_error wrap the call so that a wrong outcome still records a failure and the test
 * carries on with an empty value.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/config_reader.hpp"

namespace kilnar {
namespace {

// On an unexpected success the EXPECT fails, and the empty string returned makes the caller's
// comparison fail as well, with the text printed.
std::string read_error(std::string_view text) {
    auto config = read_kilnar_config_text(text);
    EXPECT_FALSE(config.ok()) << text;
    return config.ok() ? std::string() : config.error().message();
}

// On failure the reader's message is printed and a default KilnarConfig is returned, so the
// caller's checks fail against unset fields instead of touching a value that does not exist.
KilnarConfig read_ok(std::string_view text) {
    auto config = read_kilnar_config_text(text);
    EXPECT_TRUE(config.ok()) << text << "\n" << (config.ok() ? "" : config.error().message());
    return config.ok() ? std::move(config).value() : KilnarConfig{};
}

// A default-constructed KilnarConfig is the all-unset state, and an empty document must produce
// exactly that.
TEST(ConfigReader, EmptyDocumentLeavesEverythingUnset) { EXPECT_EQ(read_ok(""), KilnarConfig{}); }

// Values are compared exactly as written, including "Strict", "df002", "ERROR" and "Auto", so the
// reader does no case normalising. A zero such as max-suppression-days = 0 comes back as 0.
TEST(ConfigReader, ReadsEveryKey) {
    const KilnarConfig config = read_ok(R"(
extends = ["base.toml", "more.toml"]
preset = "Strict"
skip = ["DF001", "df002"]
min-severity = "warning"
fail-on = "ERROR"
no-gribe = true
no-fail = false
format = "JSON"
categories = ["security"]
skip-categories = ["performance"]
inline-suppressions = false
require-suppression-reason = true
suppression-reason-pattern = "^JIRA-[0-9]+"
require-suppression-expiration = true
max-suppression-days = 0
report-unused-suppressions = true
approved-registries = ["ghcr.io"]
extend-approved-registries = ["quay.io"]
approved-base-images = ["alpine:*"]
extend-approved-base-images = []
strict-labels = true
buildkit-checks = false

[severity-overrides]
DF003 = "info"

[required-labels]
"org.opencontainers.image.source" = "url"

[shellcheck]
mode = "Auto"
exclude = ["SC2086"]
timeout = 30
cache = false
warn-if-missing = true

[workflow]
engine = "podman"

[[overrides]]
paths = ["services/**/Dockerfile"]
preset = "minimal"
skip = ["DF004"]

[overrides.severity-overrides]
DF005 = "error"

[overrides.required-labels]
maintainer = "email"
)");
    EXPECT_EQ(config.extends, (StringList{"base.toml", "more.toml"}));
    EXPECT_EQ(config.preset, "Strict");
    // Plain root keys fill config.settings, while extends and preset sit on the config itself, and
    // [shellcheck] and [workflow] get members of their own.
    const Settings& s = config.settings;
    EXPECT_EQ(s.skip, (StringList{"DF001", "df002"}));
    EXPECT_EQ(s.min_severity, "warning");
    EXPECT_EQ(s.fail_on, "ERROR");
    EXPECT_EQ(s.no_gribe, true);
    EXPECT_EQ(s.no_fail, false);
    EXPECT_EQ(s.format, "JSON");
    EXPECT_EQ(s.categories, StringList{"security"});
    EXPECT_EQ(s.skip_categories, StringList{"performance"});
    EXPECT_EQ(s.severity_overrides, (StringMap{{"DF003", "info"}}));
    EXPECT_EQ(s.inline_suppressions, false);
    EXPECT_EQ(s.require_suppression_reason, true);
    EXPECT_EQ(s.suppression_reason_pattern, "^JIRA-[0-9]+");
    EXPECT_EQ(s.require_suppression_expiration, true);
    EXPECT_EQ(s.max_suppression_days, 0u);
    EXPECT_EQ(s.report_unused_suppressions, true);
    EXPECT_EQ(s.approved_registries, StringList{"ghcr.io"});
    EXPECT_EQ(s.extend_approved_registries, StringList{"quay.io"});
    EXPECT_EQ(s.approved_base_images, StringList{"alpine:*"});
    EXPECT_EQ(s.extend_approved_base_images, StringList{});
    EXPECT_EQ(s.required_labels, (StringMap{{"org.opencontainers.image.source", "url"}}));
    EXPECT_EQ(s.strict_labels, true);
    EXPECT_EQ(s.buildkit_checks, false);
    EXPECT_EQ(config.shellcheck.mode, "Auto");
    EXPECT_EQ(config.shellcheck.exclude, StringList{"SC2086"});
    EXPECT_EQ(config.shellcheck.timeout, 30u);
    EXPECT_EQ(config.shellcheck.cache, false);
    EXPECT_EQ(config.shellcheck.warn_if_missing, true);
    EXPECT_EQ(config.workflow.engine, "podman");
    // ASSERT stops the test here, so overrides[0] is never indexed on an empty vector.
    ASSERT_EQ(config.overrides.size(), 1u);
    // The [overrides.severity-overrides] and [overrides.required-labels] tables attach to the
    // preceding [[overrides]] block and fill that block's settings.
    const PathOverride& block = config.overrides[0];
    EXPECT_EQ(block.paths, StringList{"services/**/Dockerfile"});
    EXPECT_EQ(block.preset, "minimal");
    EXPECT_EQ(block.settings.skip, StringList{"DF004"});
    EXPECT_EQ(block.settings.severity_overrides, (StringMap{{"DF005", "error"}}));
    EXPECT_EQ(block.settings.required_labels, (StringMap{{"maintainer", "email"}}));
    // Reading from text leaves the block's base_dir empty.
    EXPECT_TRUE(block.base_dir.empty());
}

// Three TOML spellings of the same two tables must give equal configs: header tables, inline
// tables and dotted keys.
TEST(ConfigReader, TablesInlineTablesAndDottedKeysAreEquivalent) {
    const KilnarConfig a = read_ok("[shellcheck]\nmode = 'auto'\n[severity-overrides]\nDF001 = 'info'\n");
    const KilnarConfig b = read_ok("shellcheck = {mode = 'auto'}\nseverity-overrides = {DF001 = 'info'}\n");
    const KilnarConfig c = read_ok("shellcheck.mode = 'auto'\nseverity-overrides.DF001 = 'info'\n");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

TEST(ConfigReader, ExtendsIsOneOrMany) {
    EXPECT_EQ(read_ok("extends = 'base.toml'").extends, StringList{"base.toml"});
    EXPECT_EQ(read_ok("extends = ['base.toml']").extends, StringList{"base.toml"});
    EXPECT_EQ(read_ok("extends = []").extends, StringList{});
    // None of these values is a string or a list of strings, so each fails with the same message.
    // The column is 11, where the value starts after the ten characters of "extends = ".
    for (const char* text : {"extends = 1", "extends = ['a', 1]", "extends = {a = 'b'}", "extends = 1979-05-27"}) {
        EXPECT_EQ(read_error(text), "data did not match any variant of untagged enum OneOrMany at line 1, column 11")
            << text;
    }
}

// Only the [tool.kilnar] table is read. [project] and [tool.other] beside it are ignored, and its
// subtables and overrides array are read as if they were root keys.
TEST(ConfigReader, ToolKilnarTableReplacesTheRoot) {
    const KilnarConfig config = read_ok(R"(
[project]
name = "anything"
[tool.other]
x = 1
[tool.kilnar]
min-severity = "error"
[tool.kilnar.shellcheck]
mode = "off"
[[tool.kilnar.overrides]]
paths = ["a"]
)");
    EXPECT_EQ(config.settings.min_severity, "error");
    EXPECT_EQ(config.shellcheck.mode, "off");
    ASSERT_EQ(config.overrides.size(), 1u);
    // Without a tool.kilnar table, tool is an ordinary unknown root key. The error points at the
    // key name: column 2 inside a header, column 1 for a plain key.
    EXPECT_EQ(read_error("[tool.other]\nx = 1\n"), "unknown field `tool` at line 1, column 2");
    EXPECT_EQ(read_error("tool = 1\n"), "unknown field `tool` at line 1, column 1");
    // Errors inside tool.kilnar name the full key path and point at the value, for example column
    // 10 after the nine characters of "kilnar = ".
    EXPECT_EQ(read_error("[tool]\nkilnar = 1\n"),
              "invalid type: integer `1`, expected struct KilnarConfig for key `tool.kilnar` at line 2, column 10");
    EXPECT_EQ(read_error("[tool.kilnar]\nno-gribe = 'yes'\n"),
              "invalid type: string \"yes\", expected a boolean for key `tool.kilnar.no-gribe` at line 2, column 12");
}

// Each row pairs a text with its exact message. Type and value errors point at the value: in
// "max-suppression-days = -1" the value starts at column 24, after 23 characters. Unknown keys
// point at the key, and a missing field points at its table header. A near name gets a "did you
// mean" hint at the root and in override blocks, while [shellcheck] and [workflow] list their
// allowed keys instead. extends, workflow, overrides and shellcheck are unknown inside an override
// block. A TOML syntax error passes through as the parser's own message.
TEST(ConfigReader, ReadingErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"min_severity = 'info'", "unknown field `min_severity` at line 1, column 1; did you mean `min-severity`?"},
        // The suggestion comes from the keys of the table at hand.
        {"\n  nogribe = true", "unknown field `nogribe` at line 2, column 3; did you mean `no-gribe`?"},
        {"[[overrides]]\npaths = ['a']\nprest = 'strict'",
         "unknown field `prest` at line 3, column 1; did you mean `preset`?"},
        {"\"weird\\u0007key\" = 1", "unknown field `\"weird\\u{7}key\"` at line 1, column 1"},
        {"[[overrides]]\npath = 'Dockerfile'", "missing field `paths` at line 1, column 1"},
        {"[[overrides]]\npath = 'Dockerfile'\npaths = ['Dockerfile']",
         "unknown field `path` at line 2, column 1; did you mean `paths`?"},
        {"[[overrides]]\npaths = ['a']\n[overrides.shellcheck]\nmode = 'auto'",
         "unknown field `shellcheck` at line 3, column 12"},
        {"[[overrides]]\npaths = ['a']\nextends = 'x'", "unknown field `extends` at line 3, column 1"},
        {"[[overrides]]\npaths = ['a']\nworkflow = {}", "unknown field `workflow` at line 3, column 1"},
        {"[[overrides]]\npaths = ['a']\noverrides = []", "unknown field `overrides` at line 3, column 1"},
        {"[overrides]\npaths = ['a']",
         "invalid type: map, expected a sequence for key `overrides` at line 1, column 1"},
        {"overrides = [1]",
         "invalid type: integer `1`, expected struct PathOverride for key `overrides[0]` at line 1, column 14"},
        {"[[overrides]]\npaths = 'services/*'",
         "invalid type: string \"services/*\", expected a sequence for key `overrides[0].paths` at line 2, column 9"},
        {"[[overrides]]\npaths = ['a']\n[[overrides]]\npaths = ['b']\nno-fail = 1",
         "invalid type: integer `1`, expected a boolean for key `overrides[1].no-fail` at line 5, column 11"},
        {"no-gribe = \"true\"",
         "invalid type: string \"true\", expected a boolean for key `no-gribe` at line 1, column 12"},
        {"max-suppression-days = -1",
         "invalid value: integer `-1`, expected u64 for key `max-suppression-days` at line 1, column 24"},
        {"max-suppression-days = 1.5",
         "invalid type: floating point `1.5`, expected u64 for key `max-suppression-days` at line 1, column 24"},
        {"[severity-overrides]\nDF001 = 2",
         "invalid type: integer `2`, expected a string for key `severity-overrides.DF001` at line 2, column 9"},
        {"[shellcheck]\nmodes = 'auto'",
         "unknown field `modes`, expected one of `mode`, `exclude`, `timeout`, `cache`, `warn-if-missing` at line 2, column 1"},
        {"[shellcheck]\ncache = 'no'",
         "invalid type: string \"no\", expected a boolean for key `shellcheck.cache` at line 2, column 9"},
        {"[shellcheck]\ntimeout = '60'",
         "invalid type: string \"60\", expected u64 for key `shellcheck.timeout` at line 2, column 11"},
        {"[shellcheck]\ntimeout = 0.5",
         "invalid type: floating point `0.5`, expected u64 for key `shellcheck.timeout` at line 2, column 11"},
        {"[workflow]\nengines = 'docker'", "unknown field `engines`, expected `engine` at line 2, column 1"},
        {"shellcheck = 'auto'",
         "invalid type: string \"auto\", expected struct ShellcheckSettings for key `shellcheck` at line 1, column 14"},
        {"workflow = ['docker']",
         "invalid type: sequence, expected struct WorkflowSettings for key `workflow` at line 1, column 12"},
        {"[workflow]\nengine = 1979-05-27T07:32:00Z",
         "invalid type: datetime `1979-05-27T07:32:00Z`, expected a string for key `workflow.engine` at line 2, column 10"},
        {"format = 1979-05-27",
         "invalid type: datetime `1979-05-27`, expected a string for key `format` at line 1, column 10"},
        {"skip = 'DF001'", "invalid type: string \"DF001\", expected a sequence for key `skip` at line 1, column 8"},
        {"categories = [[]]", "invalid type: sequence, expected a string for key `categories[0]` at line 1, column 15"},
        {"required-labels = ['a']",
         "invalid type: sequence, expected a map for key `required-labels` at line 1, column 19"},
        {"preset = true", "invalid type: boolean `true`, expected a string for key `preset` at line 1, column 10"},
        {"suppression-reason-pattern = 7",
         "invalid type: integer `7`, expected a string for key `suppression-reason-pattern` at line 1, column 30"},
        {"a = 'x\n",
         "TOML parse error at line 1, column 7: Error while parsing literal string: control characters other than TAB "
         "(U+0009) are explicitly prohibited"},
    };
    // Streaming text shows which row failed.
    for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
}

// When a text has several problems only one is reported, and these cases fix which one comes
// first.
TEST(ConfigReader, FailureOrderNamedKeysThenRequiredThenSettingsThenUnknown) {
    // An unknown key written first is reported after a settings key's type error.
    EXPECT_EQ(read_error("bogus = 1\nno-fail = 'x'"),
              "invalid type: string \"x\", expected a boolean for key `no-fail` at line 2, column 11");
    // Named keys are read before the settings keys, whatever their place.
    EXPECT_EQ(read_error("no-fail = 'x'\npreset = 1"),
              "invalid type: integer `1`, expected a string for key `preset` at line 2, column 10");
    // A missing `paths` comes before the block's other problems.
    EXPECT_EQ(read_error("[[overrides]]\nbogus = 1\nno-fail = 'x'"), "missing field `paths` at line 1, column 1");
    // Among unknown keys the first in the document is named.
    EXPECT_EQ(read_error("zzz = 1\naaa = 2"), "unknown field `zzz` at line 1, column 1");
}

// The reader neither trims nor case-folds values or table keys, so " df001" stays a key distinct
// from DF001.
TEST(ConfigReader, ValuesAreKeptAsWritten) {
    const KilnarConfig config = read_ok("format = ' JSON '\n[severity-overrides]\n' df001' = 'ERROR'\n");
    EXPECT_EQ(config.settings.format, " JSON ");
    EXPECT_EQ(config.settings.severity_overrides, (StringMap{{" df001", "ERROR"}}));
}

}  // namespace
}  // namespace kilnar
