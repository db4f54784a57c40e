/*
 * Tests the conversion of a Hadolint YAML configuration into a TOML configuration. A fixture
 * writes each YAML text into a temporary directory and runs import_hadolint on it. Each successful
 * import's generated text is fed back through load_config, proving that it loads. Tables check the
 * generated text, the unmapped rules and settings, the count of imported codes, the per-item
 * report, the notes on shared rules and the error messages. When a severity lookup is passed in,
 * the import also adds lines that keep the pass/fail verdict; further tests check the code table's
 * order and catalogue links and the TOML quoting of arbitrary text.
 */
#include "hadolint/hadolint_import.hpp"

#include <gtest/gtest.h>

#include <set>

#include "common/temp_dir.hpp"
#include "config/loader.hpp"
#include "hadolint/hadolint_codes.hpp"
#include "rules/catalogue.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// Every generated config_text starts with this header; the Conversions rows store only the part
// between it and kShellcheckTail.
constexpr std::string_view kHeader = "# Generated from a Hadolint configuration. Review reported unmapped items.\n\n";
// Every import ends with ShellCheck on, as Hadolint always runs it.
constexpr std::string_view kShellcheckTail =
    "\n[shellcheck]\n"
    "# Hadolint runs ShellCheck over every RUN script; auto keeps those findings\n"
    "# wherever shellcheck is installed (kilnar's own default is off) and warns\n"
    "# once per run where it is not. mode = \"required\" fails the run without it.\n"
    "mode = \"auto\"\n"
    "warn-if-missing = true\n";

class HadolintImportTest : public ::testing::Test {
protected:
    // Writes the text to .hadolint.yaml and imports it without a severity lookup, so no verdict
    // lines appear; tests that need them call import_hadolint directly with catalogue_severity.
    Result<HadolintImport> import(std::string_view yaml) { return import_hadolint(dir_.write(".hadolint.yaml", yaml)); }

    // Every generated text must load back through the configuration loader.
    void expect_loads(const std::string& config_text) {
        // The path is the same for every call and is overwritten each time, so one test can check
        // many generated texts in turn.
        const fs::path path = dir_.write("generated/kilnar.toml", config_text);
        auto config = load_config(path);
        // On failure, the generated text and the whole error chain are printed, so the failing
        // output is visible.
        EXPECT_TRUE(config) << config_text << "\n" << (config ? "" : config.error().chain_text());
    }

    // One temporary directory per test, shared by all its cases; files in it are overwritten, not
    // removed.
    testing::TempDir dir_;
};

TEST_F(HadolintImportTest, Conversions) {
    // imported counts the source codes handled, which can differ from the number of identifiers
    // emitted: dl3006 and DL3007 share one identifier and count 2, while DL3025 yields two and
    // counts 1.
    struct Case {
        std::string yaml;
        std::string config;  // after the header
        std::vector<std::string> unmapped_rules;
        std::vector<std::string> unmapped_settings;
        std::uint64_t imported;
    };
    // The trustedregistries row shows that keys match case-sensitively and that unknown keys are
    // reported in sorted order. Thresholds compare case-insensitively ("STYLE" gives info), but
    // formats do not ("JSON" stays unmapped). Override severities such as "Error" or "ignore" are
    // dropped without a note, and a code both ignored and overridden yields both lines and counts
    // twice.
    const Case cases[] = {
        {"ignored: [DL3008, SC2086]\noverride:\n  warning: [DL3007]\ntrustedRegistries: corp-mirror\n"
         "failure-threshold: Warning\n",
         "skip = [\"DF005\", \"SC2086\"]\napproved-registries = [\"corp-mirror\"]\nfail-on = \"warning\"\n"
         "\n[severity-overrides]\nDF001 = \"warning\"\n",
         {},
         {},
         3},
        // A single string works like a one-element list.
        {"ignored: DL3008\n", "skip = [\"DF005\"]\n", {}, {}, 1},
        // Two codes that map to one identifier: listed once, counted twice.
        {"ignored: [dl3006, DL3007]\n", "skip = [\"DF001\"]\n", {}, {}, 2},
        // One code that maps to two identifiers: counted once.
        {"ignored: [DL3025]\n", "skip = [\"DF018\", \"DF025\"]\n", {}, {}, 1},
        // ShellCheck codes go to skip as they are; codes without a counterpart are listed.
        {"ignored: [DL3027, sc2086, \"\", DL3010, DL9999]\n",
         "skip = [\"DF059\", \"SC2086\"]\n",
         {"", "DL3010", "DL9999"},
         {},
         2},
        // The codes a first import table missed.
        {"ignored: [DL3011, DL3020, DL3038, DL3057, DL3063, DL3064, DL3065, DL3049, DL3058, DL3005]\n",
         "skip = [\"DF006\", \"DF012\", \"DF014\", \"DF027\", \"DF040\", \"DF069\", \"DF074\", \"DF083\", "
         "\"DF084\"]\n",
         {},
         {},
         10},
        {"override: {warning: [SC2086]}\n", "\n[severity-overrides]\nSC2086 = \"warning\"\n", {}, {}, 1},
        // The later severity in the order error, warning, info, style wins.
        {"override: {error: [DL3008], info: [DL3008]}\n", "\n[severity-overrides]\nDF005 = \"info\"\n", {}, {}, 2},
        {"override: {style: [DL3059], Error: [DL3008], ignore: [DL3009]}\n",
         "\n[severity-overrides]\nDF003 = \"info\"\n",
         {},
         {},
         1},
        {"ignored: [DL3008]\noverride: {error: [DL3008]}\n",
         "skip = [\"DF005\"]\n\n[severity-overrides]\nDF005 = \"error\"\n",
         {},
         {},
         2},
        {"failure-threshold: none\nno-fail: false\n", "no-fail = true\n", {}, {}, 0},
        {"failure-threshold: STYLE\n", "fail-on = \"info\"\n", {}, {}, 0},
        {"failure-threshold: ignore\n", "fail-on = \"info\"\n", {}, {}, 0},
        {"failure-threshold: error\n", "fail-on = \"error\"\n", {}, {}, 0},
        {"failure-threshold: Fatal\n", "", {}, {"failure-threshold=fatal"}, 0},
        // A value that is not a string is passed over without a note.
        {"failure-threshold: 3\nformat: [json]\n", "", {}, {}, 0},
        {"format: tty\n", "format = \"terminal\"\n", {}, {}, 0},
        {"format: sarif\n", "format = \"sarif\"\n", {}, {}, 0},
        {"format: JSON\n", "", {}, {"format=JSON"}, 0},
        {"format: checkstyle\n", "format = \"checkstyle\"\n", {}, {}, 0},
        {"format: gitlab_codeclimate\n", "format = \"gitlab\"\n", {}, {}, 0},
        {"format: junit\n", "format = \"junit\"\n", {}, {}, 0},
        // Code Climate proper is read by other services than GitLab's widget.
        {"format: codeclimate\n", "", {}, {"format=codeclimate"}, 0},
        {"disable-ignore-pragma: true\nstrict-labels: true\n",
         "strict-labels = true\ninline-suppressions = false\nhadolint-pragmas = false\n",
         {},
         {},
         0},
        {"disable-ignore-pragma: false\n", "inline-suppressions = true\n", {}, {}, 0},
        {"trustedregistries: [a]\nrequire-labels: {}\nformat: json\n",
         "format = \"json\"\n",
         {},
         {"require-labels", "trustedregistries"},
         0},
        // The label rule keeps Hadolint's label severity rather than its own error.
        {"label-schema:\n  org.opencontainers.image.created: rfc3339\n  author: text\n",
         "\n[severity-overrides]\nDF074 = \"warning\"  # Hadolint: info for a missing label, warning for a malformed "
         "one\n"
         "\n[required-labels]\n\"author\" = \"text\"\n\"org.opencontainers.image.created\" = \"rfc3339\"\n",
         {},
         {},
         0},
        // ...unless the source gave a label code its own.
        {"label-schema: {author: text}\noverride: {error: [DL3049]}\n",
         "\n[severity-overrides]\nDF074 = \"error\"\n\n[required-labels]\n\"author\" = \"text\"\n",
         {},
         {},
         1},
        {"trustedRegistries: [\"a\\\"b\", 'c\\d', docker.io, docker.io]\n",
         "approved-registries = [\"a\\\"b\", \"c\\\\d\", \"docker.io\", \"docker.io\"]\n",
         {},
         {},
         0},
        // Non-string keys are passed over.
        {"1: x\n", "", {}, {}, 0},
        {"{}\n", "", {}, {}, 0},
        {"!custom {ignored: DL3008}\n", "skip = [\"DF005\"]\n", {}, {}, 1},
    };
    // ASSERT stops at a failed import, since the later checks read its fields.
    for (const Case& test : cases) {
        auto imported = import(test.yaml);
        ASSERT_TRUE(imported) << test.yaml << ": " << imported.error().chain_text();
        // The whole text is compared, so the order of top-level keys, then severity-overrides,
        // then required-labels, then the shellcheck section, is part of what is checked.
        EXPECT_EQ(imported->config_text, std::string(kHeader) + test.config + std::string(kShellcheckTail))
            << test.yaml;
        EXPECT_EQ(imported->unmapped_rules, test.unmapped_rules) << test.yaml;
        EXPECT_EQ(imported->unmapped_settings, test.unmapped_settings) << test.yaml;
        EXPECT_EQ(imported->imported_rules, test.imported) << test.yaml;
        // Each conversion must also load back, which catches output that matches the table but is
        // not a valid configuration.
        expect_loads(imported->config_text);
    }
}

TEST_F(HadolintImportTest, Errors) {
    // Each pair is a YAML input and its expected message, with the configuration path written as
    // {path}.
    const std::pair<std::string, std::string> cases[] = {
        {"# only a comment\n", "Hadolint config '{path}' must be a YAML mapping"},
        {"", "Hadolint config '{path}' must be a YAML mapping"},
        {"- DL3008\n", "Hadolint config '{path}' must be a YAML mapping"},
        {"ignored:\n", "Hadolint 'ignored' must be a string or list of strings"},
        {"ignored: {a: b}\n", "Hadolint 'ignored' must be a string or list of strings"},
        {"ignored: 3008\n", "Hadolint 'ignored' must be a string or list of strings"},
        {"ignored: !codes DL3008\n", "Hadolint 'ignored' must be a string or list of strings"},
        {"ignored: [DL3008, 3009]\n", "Hadolint 'ignored' must contain strings"},
        {"override: [DL3008]\n", "Hadolint 'override' must be a mapping"},
        {"override:\n", "Hadolint 'override' must be a mapping"},
        {"override: {warning: [true]}\n", "Hadolint 'warning' must contain strings"},
        {"trustedRegistries: true\n", "Hadolint 'trustedRegistries' must be a string or list of strings"},
        {"label-schema: [a]\n", "Hadolint 'label-schema' must be a mapping"},
        {"label-schema: {1: url}\n", "Hadolint 'label-schema' keys must be strings"},
        {"label-schema: {a: [url]}\n", "Hadolint 'label-schema' values must be strings"},
        {"disable-ignore-pragma: \"yes\"\n", "Hadolint 'disable-ignore-pragma' must be true or false"},
        {"strict-labels: 1\n", "Hadolint 'strict-labels' must be true or false"},
        {"no-fail:\n", "Hadolint 'no-fail' must be true or false"},
    };
    for (const auto& [yaml, error] : cases) {
        auto imported = import(yaml);
        ASSERT_FALSE(imported) << yaml;
        // The temporary directory's path is replaced by {path}, so the messages compare the same
        // wherever the directory is.
        EXPECT_EQ(replace_all(imported.error().message(), (dir_ / ".hadolint.yaml").string(), "{path}"), error) << yaml;
        // Validation errors carry no cause, unlike the read and parse failures below, which each
        // wrap exactly one.
        EXPECT_TRUE(imported.error().causes().empty()) << yaml;
    }
    // A path that was never written, to reach the read failure.
    auto missing = import_hadolint(dir_ / "absent.yaml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to read Hadolint config '" + (dir_ / "absent.yaml").string() + "'");
    EXPECT_EQ(missing.error().causes().size(), 1u);
    // An unclosed flow sequence: the YAML parse error becomes the single cause of the import
    // error.
    auto broken = import("ignored: [DL3008\n");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "Invalid Hadolint YAML config '" + (dir_ / ".hadolint.yaml").string() + "'");
    EXPECT_EQ(broken.error().causes().size(), 1u);
}

TEST_F(HadolintImportTest, ListsWhatBecameWhat) {
    // Touches every kind of setting, including several with no counterpart, so the per-item report
    // is checked in full.
    auto imported = import(
        "ignored: [DL3025, SC2086, DL3010]\noverride: {style: [dl3059]}\ntrustedRegistries: [a]\n"
        "label-schema: {author: text}\nstrict-labels: true\nno-fail: false\ndisable-ignore-pragma: false\n"
        "failure-threshold: style\nformat: gnu\nno-color: true\nverbose: true\n");
    ASSERT_TRUE(imported) << imported.error().chain_text();
    const std::vector<ImportedItem> expected{
        {"ignored DL3025", "skip DF018, DF025"},
        {"ignored SC2086", "skip SC2086"},
        {"ignored DL3010",
         "no counterpart: whether ADD should unpack an archive depends on the context (DF067 is reserved for it)"},
        {"override.style DL3059", "severity-overrides DF003 = \"info\""},
        {"trustedRegistries", "approved-registries"},
        {"label-schema", "required-labels, severity-overrides DF074 = \"warning\""},
        {"strict-labels", "strict-labels = true"},
        {"no-fail", "no-fail = false"},
        {"disable-ignore-pragma", "inline-suppressions = true"},
        {"failure-threshold: style", "fail-on = \"info\""},
        {"format: gnu", "no counterpart: no such kilnar report format"},
        {"no-color", "no counterpart: use --color never or the NO_COLOR variable"},
        {"verbose", "no counterpart: kilnar prints no progress"},
        {"(ShellCheck)", "[shellcheck] mode = \"auto\", as Hadolint always runs it"},
    };
    // The whole vector is compared, so the order of items matters, including where the ShellCheck
    // entry falls.
    EXPECT_EQ(imported->items, expected);
}

// One kilnar rule for several Hadolint codes: an import that treats them
// differently widens the ignore or severity, and says so.
TEST_F(HadolintImportTest, NotesWhereOneRuleStandsForCodesTreatedDifferently) {
    // Each row gives the YAML and the notes expected; an empty list means every code behind a
    // shared rule was treated alike.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"ignored: [DL3008]\n",
         {"skip DF005 also waives DL3033, DL3037, DL3041, which the Hadolint configuration does not ignore"}},
        {"ignored: [DL3008, DL3033, DL3037, DL3041]\n", {}},
        {"override: {info: [DL3006]}\n",
         {"DF001 = \"info\" also applies to DL3007, which the Hadolint configuration does not give that severity"}},
        {"override: {info: [DL3006, DL3007]}\n", {}},
        // An ignore wins over a severity for the same code.
        {"ignored: [DL3006, DL3007]\noverride: {error: [DL3007]}\n", {}},
        // DL3025 stands alone behind its two rules.
        {"ignored: [DL3025]\n", {}},
    };
    for (const auto& [yaml, notes] : cases) {
        auto imported = import(yaml);
        ASSERT_TRUE(imported) << yaml;
        EXPECT_EQ(imported->notes, notes) << yaml;
    }
}

// Scans the catalogue for the rule id and returns its severity, or nullopt for an unknown id; the
// import uses it as its source of rule severities.
std::optional<Severity> catalogue_severity(std::string_view id) {
    for (const Rule& rule : rule_catalogue())
        if (rule.id == id) return rule.severity;
    return std::nullopt;
}

// Hadolint fails its run on a finding at or above its threshold (info when
// none is given); the import makes kilnar fail on the same findings.
TEST_F(HadolintImportTest, KeepsTheVerdict) {
    // present entries must match a whole line of the text; absent entries must not occur anywhere
    // in it, even as part of a line.
    struct Case {
        std::string yaml;
        std::vector<std::string> present;  // lines of the generated text
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        // No threshold: Hadolint's default, and its default-off code stays off.
        {"{}\n", {"fail-on = \"info\"", "skip = [\"DF012\"]"}, {"[severity-overrides]"}},
        // DL3002 is a warning there, DF002 an error here; DL3000 the other way round.
        {"failure-threshold: error\n",
         {"fail-on = \"error\"", "DF002 = \"warning\"  # Hadolint's default for DL3002",
          "DF009 = \"error\"  # Hadolint's default for DL3000", "DF019 = \"error\"  # Hadolint's default for DL4000"},
         {"DF005 ="}},
        // At warning Hadolint's info codes stop failing and its warnings start.
        {"failure-threshold: warning\n",
         {"DF004 = \"info\"  # Hadolint's default for DL3009",
          "DF005 = \"warning\"  # Hadolint's default for DL3008 ... DL3041"},
         {"DF002 =", "DF009 =", "DF003 ="}},
        // What the configuration decided stays decided.
        {"failure-threshold: error\nignored: [DL3002]\noverride: {info: [DL3000]}\n",
         {"skip = [\"DF002\", \"DF012\"]", "DF009 = \"info\""},
         {"DF002 =", "DF009 = \"error\""}},
        // A run that never fails has no verdict to keep.
        {"failure-threshold: none\n", {"no-fail = true"}, {"fail-on", "DF012", "[severity-overrides]"}},
        {"failure-threshold: fatal\n", {}, {"fail-on", "[severity-overrides]"}},
    };
    for (const Case& test : cases) {
        // Passing catalogue_severity turns on the verdict lines that the fixture's import() leaves
        // out.
        auto imported = import_hadolint(dir_.write(".hadolint.yaml", test.yaml), catalogue_severity);
        ASSERT_TRUE(imported) << test.yaml << ": " << imported.error().chain_text();
        // Splitting on newlines lets present lines match exactly, trailing comments included.
        const std::vector<std::string_view> lines = split(imported->config_text, '\n');
        for (const std::string& line : test.present)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << test.yaml << imported->config_text;
        for (const std::string& text : test.absent)
            EXPECT_EQ(imported->config_text.find(text), std::string::npos) << test.yaml << imported->config_text;
        expect_loads(imported->config_text);
    }
}

TEST_F(HadolintImportTest, TableLinesOfTheVerdict) {
    // One ignored code with a severity lookup, so the report gains verdict items after the
    // ShellCheck entry.
    auto imported = import_hadolint(dir_.write(".hadolint.yaml", "ignored: [DL3016]\n"), catalogue_severity);
    ASSERT_TRUE(imported);
    const std::vector<ImportedItem> expected{
        {"ignored DL3016",
         "skip DF031; loosely: DF031 reports npm install without ci or --production, not unpinned versions"},
        {"(ShellCheck)", "[shellcheck] mode = \"auto\", as Hadolint always runs it"},
        {"(failure-threshold)", "fail-on = \"info\", Hadolint's default"},
        {"DL3057 (Hadolint: ignore)", "skip DF012, off by default"},
        // Where one rule stands for codes Hadolint's threshold parts.
        {"DL3048 (Hadolint: style)",
         "no severity below info: DF088 fails at fail-on = \"info\"; skip it to keep the verdict"},
    };
    EXPECT_EQ(imported->items, expected);
}

TEST(HadolintCodes, EveryCounterpartIsACatalogueRuleAndTheTableIsOrdered) {
    // Every catalogue id, so that each code's counterparts can be checked to exist.
    std::set<std::string_view> ids;
    for (const Rule& rule : rule_catalogue()) ids.insert(rule.id);
    std::string_view previous;
    for (const HadolintCode& row : hadolint_codes()) {
        // Starting from an empty view, each code must sort strictly after the one before it, which
        // also rules out duplicate codes.
        EXPECT_LT(previous, row.code);
        previous = row.code;
        // A row has a counterpart exactly when it gives no reason for lacking one.
        EXPECT_EQ(row.has_counterpart(), row.no_counterpart_reason.empty()) << row.code;
        for (std::string_view id : row.rules) {
            // Empty ids in a row's rules are skipped rather than looked up.
            if (!id.empty()) {
                EXPECT_TRUE(ids.contains(id)) << row.code << " -> " << id;
            }
        }
        // Looking a code up returns the table row itself, compared by address.
        EXPECT_EQ(find_hadolint_code(row.code), &row);
    }
    EXPECT_EQ(find_hadolint_code("DL9999"), nullptr);
    // Lookup ignores case: "dl3008" gets a hint naming DL3008, while a ShellCheck code gets an
    // empty hint.
    EXPECT_EQ(hadolint_hint("dl3008"), "; DL3008 is DF005 in kilnar");
    EXPECT_EQ(hadolint_hint("SC2086"), "");
    // The unknown DL9999 gets an answer that names it in upper case, while the longer DL30080 gets
    // an empty answer.
    EXPECT_EQ(hadolint_code_answer("dl9999"), "DL9999 has no counterpart in kilnar: not a Hadolint rule kilnar knows");
    EXPECT_EQ(hadolint_code_answer("DL30080"), "");
}

TEST_F(HadolintImportTest, QuotedTextsAlwaysLoadBack) {
    // Every ASCII control character and DEL, quote, backslash and non-ASCII text.
    std::string awkward = "a\"b\\c \u00e9\u2028\U0001F600";
    for (int c = 0; c < 0x20; ++c) awkward += static_cast<char>(c);
    awkward += '\x7f';
    EXPECT_EQ(toml_quote("\x7f\x01\b\t\n\f\r"), "\"\\u007f\\u0001\\b\\t\\n\\f\\r\"");
    HadolintSettings settings;
    // The text goes in both as a label key and as a registry, the places where arbitrary text is
    // rendered.
    settings.labels[awkward] = "text";
    settings.registries = {awkward};
    const std::string text = render_hadolint_config(settings);
    // DEL must appear only in escaped form, never as a raw byte.
    EXPECT_EQ(text.find('\x7f'), std::string::npos);
    expect_loads(text);
}

}  // namespace
}  // namespace kilnar
