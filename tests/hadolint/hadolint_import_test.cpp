#include "hadolint/hadolint_import.hpp"

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "config/loader.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "# Generated from a Hadolint configuration. Review reported unmapped items.\n\n";

class HadolintImportTest : public ::testing::Test {
protected:
    Result<HadolintImport> import(std::string_view yaml) { return import_hadolint(dir_.write(".hadolint.yaml", yaml)); }

    // Every generated text must load back through the configuration loader.
    void expect_loads(const std::string& config_text) {
        const fs::path path = dir_.write("generated/kilnar.toml", config_text);
        auto config = load_config(path);
        EXPECT_TRUE(config) << config_text << "\n" << (config ? "" : config.error().chain_text());
    }

    testing::TempDir dir_;
};

TEST_F(HadolintImportTest, Conversions) {
    struct Case {
        std::string yaml;
        std::string config;  // after the header
        std::vector<std::string> unmapped_rules;
        std::vector<std::string> unmapped_settings;
        std::uint64_t imported;
    };
    const Case cases[] = {
        {"ignored: [DL3008, SC2086]\noverride:\n  warning: [DL3007]\ntrustedRegistries: corp-mirror\n"
         "failure-threshold: Warning\n",
         "skip = [\"DF005\"]\napproved-registries = [\"corp-mirror\"]\nfail-on = \"warning\"\n"
         "\n[severity-overrides]\nDF001 = \"warning\"\n",
         {"SC2086"},
         {},
         2},
        // A single string works like a one-element list.
        {"ignored: DL3008\n", "skip = [\"DF005\"]\n", {}, {}, 1},
        // Two codes that map to one identifier: listed once, counted twice.
        {"ignored: [dl3006, DL3007]\n", "skip = [\"DF001\"]\n", {}, {}, 2},
        // One code that maps to two identifiers: counted once.
        {"ignored: [DL3025]\n", "skip = [\"DF018\", \"DF025\"]\n", {}, {}, 1},
        {"ignored: [DL3027, sc2086, \"\"]\n", "", {"", "DL3027", "SC2086"}, {}, 0},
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
         "strict-labels = true\ninline-suppressions = false\n",
         {},
         {},
         0},
        {"disable-ignore-pragma: false\n", "inline-suppressions = true\n", {}, {}, 0},
        {"trustedregistries: [a]\nrequire-labels: {}\nformat: json\n",
         "format = \"json\"\n",
         {},
         {"require-labels", "trustedregistries"},
         0},
        {"label-schema:\n  org.opencontainers.image.created: rfc3339\n  author: text\n",
         "\n[required-labels]\n\"author\" = \"text\"\n\"org.opencontainers.image.created\" = \"rfc3339\"\n",
         {},
         {},
         0},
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
    for (const Case& test : cases) {
        auto imported = import(test.yaml);
        ASSERT_TRUE(imported) << test.yaml << ": " << imported.error().chain_text();
        EXPECT_EQ(imported->config_text, std::string(kHeader) + test.config) << test.yaml;
        EXPECT_EQ(imported->unmapped_rules, test.unmapped_rules) << test.yaml;
        EXPECT_EQ(imported->unmapped_settings, test.unmapped_settings) << test.yaml;
        EXPECT_EQ(imported->imported_rules, test.imported) << test.yaml;
        expect_loads(imported->config_text);
    }
}

TEST_F(HadolintImportTest, Errors) {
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
        EXPECT_EQ(replace_all(imported.error().message(), (dir_ / ".hadolint.yaml").string(), "{path}"), error) << yaml;
        EXPECT_TRUE(imported.error().causes().empty()) << yaml;
    }
    auto missing = import_hadolint(dir_ / "absent.yaml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to read Hadolint config '" + (dir_ / "absent.yaml").string() + "'");
    EXPECT_EQ(missing.error().causes().size(), 1u);
    auto broken = import("ignored: [DL3008\n");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "Invalid Hadolint YAML config '" + (dir_ / ".hadolint.yaml").string() + "'");
    EXPECT_EQ(broken.error().causes().size(), 1u);
}

TEST_F(HadolintImportTest, QuotedTextsAlwaysLoadBack) {
    // Every ASCII control character and DEL, quote, backslash and non-ASCII text.
    std::string awkward = "a\"b\\c \u00e9\u2028\U0001F600";
    for (int c = 0; c < 0x20; ++c) awkward += static_cast<char>(c);
    awkward += '\x7f';
    EXPECT_EQ(toml_quote("\x7f\x01\b\t\n\f\r"), "\"\\u007f\\u0001\\b\\t\\n\\f\\r\"");
    HadolintSettings settings;
    settings.labels[awkward] = "text";
    settings.registries = {awkward};
    const std::string text = render_hadolint_config(settings);
    EXPECT_EQ(text.find('\x7f'), std::string::npos);
    expect_loads(text);
}

}  // namespace
}  // namespace kilnar
