#include "config/settings_keys.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/config_reader.hpp"
#include "config/validation.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

// The reference with its example lines uncommented: `# key = value` and
// `# [table]` lines, but not the prose around them.
std::string uncommented_examples(std::string_view reference) {
    std::string out;
    for (std::string_view line : split(reference, '\n')) {
        if (line.starts_with("# ")) {
            const std::string_view rest = line.substr(2);
            const std::size_t equals = rest.find(" = ");
            const bool example = rest.starts_with('[') || (equals != std::string_view::npos &&
                                                           rest.substr(0, equals).find(' ') == std::string_view::npos);
            if (example) line = rest;
        }
        out += line;
        out += '\n';
    }
    return out;
}

bool is_set(const Settings& settings, const SettingsKey& key) {
    return std::visit(
        [&](auto member) {
            const auto& value = settings.*member;
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, StringMap>) return !value.empty();
            else return value.has_value();
        },
        key.field);
}

// Each key's reference holds an example that, uncommented, is read into
// that key's own field and passes validation; with every example
// uncommented at once, every key is set (so no plain key follows a table).
TEST(SettingsKeys, EachReferenceExampleSetsItsKeyAlone) {
    for (const SettingsKey& key : settings_keys()) {
        auto config = read_kilnar_config_text(uncommented_examples(key.reference));
        ASSERT_TRUE(config.ok()) << key.name << ": " << config.error().message();
        for (const SettingsKey& other : settings_keys()) {
            EXPECT_EQ(is_set(config->settings, other), other.name == key.name) << key.name << " sets " << other.name;
        }
        EXPECT_TRUE(validate_settings(config->settings, "reference").ok()) << key.name;
    }
    auto all = read_kilnar_config_text(uncommented_examples(settings_reference_text()));
    ASSERT_TRUE(all.ok()) << all.error().message();
    for (const SettingsKey& key : settings_keys()) EXPECT_TRUE(is_set(all->settings, key)) << key.name;
}

// Every key's applied value is shown, but for the `extend-` lists, which
// are shown inside the lists they extend; tables are shown when they hold
// entries.
TEST(SettingsKeys, AppliedSettingsShowEveryKey) {
    LintOptions options;
    options.suppression_reason_pattern = "^JIRA-";
    options.max_suppression_days = 30;
    options.approved_registries = std::vector<std::string>{"docker.io", "mirror.example.com"};
    options.approved_base_images = std::vector<std::string>{"alpine:3.*"};
    options.severity_overrides = {{"DF013", Severity::Error}};
    options.required_labels = {{"org.opencontainers.image.source", "url"}};
    options.fail_on = Severity::Warning;
    options.fixable = std::vector<std::string>{"DF015"};
    const std::string shown = applied_settings_text({options, OutputFormat::Sarif});
    std::set<std::string> keys;
    for (std::string_view line : split(shown, '\n')) {
        if (line.starts_with('[')) keys.emplace(line.substr(1, line.size() - 2));
        else if (const std::size_t equals = line.find(" = "); equals != std::string_view::npos && line[0] != '"')
            keys.emplace(line.substr(0, equals));
    }
    for (const SettingsKey& key : settings_keys()) {
        EXPECT_EQ(keys.contains(std::string(key.name)), !key.name.starts_with("extend-")) << key.name << "\n" << shown;
    }
    EXPECT_NE(shown.find("approved-registries = [\"docker.io\", \"mirror.example.com\"]\n"), std::string::npos);
    EXPECT_NE(shown.find("fail-on = \"warning\"\n"), std::string::npos);
    EXPECT_NE(shown.find("format = \"sarif\"\n"), std::string::npos);
    EXPECT_NE(shown.find("\n[required-labels]\n\"org.opencontainers.image.source\" = \"url\"\n"), std::string::npos);

    // Unset optional keys and empty tables are left out.
    const std::string plain = applied_settings_text({LintOptions{}, OutputFormat::Terminal});
    for (std::string_view absent :
         {"suppression-reason-pattern", "max-suppression-days", "approved-registries", "\n["}) {
        EXPECT_EQ(plain.find(absent), std::string::npos) << absent;
    }
}

}  // namespace
}  // namespace kilnar
