/*
 * Tests how message-override YAML files are read, checked against the rule catalogue, merged and
 * located. The MessageFileTest fixture writes each text to messages.yaml in its own temporary
 * directory and parses it against every catalogue ID. Its error_of helper flattens a failure's
 * message and causes, with the full path swapped for "{path}", so expected strings do not depend
 * on where the directory lives. Most tests are tables that compare whole error strings, so any
 * change in the parser's or validator's wording shows up here. Further tests check that the
 * presets and a generated catalogue parse back, how merge_message_file layers files, and where the
 * personal and project files are looked for.
 */
#include "messages/message_files.hpp"

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "messages/message_presets.hpp"
#include "rules/catalogue.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

namespace fs = std::filesystem;

// Only the catalogue's rules count as known, so keys outside it, such as DF080 or SC2086 below,
// fail validation.
KnownRuleIds catalogue_ids() {
    KnownRuleIds ids;
    for (const Rule& rule : rule_catalogue()) ids.emplace(rule.id);
    return ids;
}

// Feeds write_message_catalog; PresetsAndTheCatalogueAreValidFiles expects each title to come back
// as that rule's message.
std::vector<CatalogEntry> catalogue_entries() {
    std::vector<CatalogEntry> entries;
    for (const Rule& rule : rule_catalogue()) entries.push_back({rule.id, rule.title});
    return entries;
}

class MessageFileTest : public ::testing::Test {
protected:
    // Every call overwrites the same messages.yaml, so one test can parse several texts in turn.
    Result<MessageFile> parse(std::string_view text) {
        return parse_message_file(dir_.write("messages.yaml", text), catalogue_ids());
    }
    // The error's message and causes joined, with the file path as "{path}".
    std::string error_of(std::string_view text) {
        auto file = parse(text);
        // A success string lets valid and invalid cases sit in one table of expected strings.
        if (file) return "(parsed)";
        // Every occurrence of the full path is replaced, including any inside the causes.
        return replace_all(file.error().chain_text(), (dir_ / "messages.yaml").string(), "{path}");
    }
    testing::TempDir dir_;
};

std::string rules_with(std::string_view entry) { return "version: 1\nrules:\n" + std::string(entry); }

TEST_F(MessageFileTest, ValidationErrors) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Two layers of errors show here. Shape errors from the YAML reader say "Invalid message YAML
    // in" and give a line and column. Checks made after parsing give only the path: the version
    // value, unknown rule IDs, empty messages and placeholders. Rule keys are upper-cased before
    // checking, so df999 is reported as 'DF999'. A message of only white space counts as empty,
    // including U+3000 and U+0085. A placeholder runs from '{' to the first '}', so "{{rule}}"
    // reports '{{rule}' and "{}" reports '{}'.
    const Case cases[] = {
        {"version: 2\n", "{path}: expected version: 1"},
        {"rules: {}\n", "Invalid message YAML in {path}: missing field `version`"},
        {"", "Invalid message YAML in {path}: the file holds no YAML document"},
        {"# only a comment\n", "Invalid message YAML in {path}: the file holds no YAML document"},
        {"- 1\n",
         "Invalid message YAML in {path}: invalid type: sequence, expected struct MessageFile at line 1 column 1"},
        {"version: 1\nextra: 1\n",
         "Invalid message YAML in {path}: unknown field `extra`, expected one of `version`, `defaults`, `rules` at line 2 column 1"},
        {"version: 1\nversion: 1\n", "Invalid message YAML in {path}: duplicate field `version` at line 2 column 1"},
        {"version: \"1\"\n",
         "Invalid message YAML in {path}: invalid type: string \"1\", expected u8 at line 1 column 10"},
        {"version: 256\n",
         "Invalid message YAML in {path}: invalid value: integer `256`, expected u8 at line 1 column 10"},
        {"version: 1\ndefaults:\n  mode: loud\n",
         "Invalid message YAML in {path}: unknown variant `loud`, expected one of `message`, `replace`, `append` at line 3 column 9"},
        {"version: 1\ndefaults:\n  mode: [message]\n",
         "Invalid message YAML in {path}: invalid type: sequence, expected variant identifier at line 3 column 9"},
        {"version: 1\ndefaults:\n  tone: calm\n",
         "Invalid message YAML in {path}: unknown field `tone`, expected `mode` at line 3 column 3"},
        {"version: 1\ndefaults: 3\n",
         "Invalid message YAML in {path}: invalid type: integer `3`, expected struct MessageDefaults at line 2 column 11"},
        // A mode inside an entry is an unknown field of the entry.
        {rules_with("  DF013:\n    message: m\n    mode: replace\n"),
         "Invalid message YAML in {path}: unknown field `mode`, expected `message` or `help` at line 5 column 5"},
        {rules_with("  DF013:\n    help: https://x.example\n"),
         "Invalid message YAML in {path}: missing field `message` at line 4 column 5"},
        {rules_with("  DF013: text\n"),
         "Invalid message YAML in {path}: invalid type: string \"text\", expected struct MessageOverride at line 3 column 10"},
        {rules_with("  DF013:\n    message: 12\n"),
         "Invalid message YAML in {path}: invalid type: integer `12`, expected a string at line 4 column 14"},
        {rules_with("  DF013:\n    message: a\n  DF013:\n    message: b\n"),
         "Invalid message YAML in {path}: duplicate entry with key \"DF013\" at line 5 column 3"},
        {rules_with("  df999:\n    message: m\n"), "{path}: unknown rule ID 'DF999'"},
        {rules_with("  DF080:\n    message: m\n"), "{path}: unknown rule ID 'DF080'"},
        {rules_with("  SC2086:\n    message: m\n"), "{path}: unknown rule ID 'SC2086'"},
        {rules_with("  P001:\n    message: m\n"), "{path}: unknown rule ID 'P001'"},
        {rules_with("  df013:\n    message: \"   \"\n"), "{path}: DF013 has an empty message"},
        {rules_with("  DF013:\n    message: \"\\u3000\\u0085\"\n"), "{path}: DF013 has an empty message"},
        {rules_with("  DF013:\n    message: \"see {rules}\"\n"), "{path}: DF013 uses unknown placeholder '{rules}'"},
        {rules_with("  DF013:\n    message: \"see {rule\"\n"), "{path}: DF013 has an unclosed placeholder"},
        {rules_with("  DF013:\n    message: \"{{rule}}\"\n"), "{path}: DF013 uses unknown placeholder '{{rule}'"},
        {rules_with("  DF013:\n    message: \"a {} b\"\n"), "{path}: DF013 uses unknown placeholder '{}'"},
    };
    // Streaming the input names the failing case when the strings differ.
    for (const Case& test : cases) EXPECT_EQ(error_of(test.text), test.error) << test.text;
}

// The scheme must be lower-case http or https and be followed by a host. No white space may appear
// anywhere, including a no-break space.
TEST_F(MessageFileTest, HelpMustBeAnHttpOrHttpsUrl) {
    const std::pair<std::string, bool> cases[] = {
        {"https://wiki.example.com/guide", true},
        {"http://wiki.example.com", true},
        {"HTTPS://wiki.example.com", false},
        {"ftp://wiki.example.com", false},
        {"https://", false},
        {"https:///path", false},
        {"https://wiki.example.com/a b", false},
        {"https://wiki.example.com/a\u00a0b", false},
        {"wiki.example.com/guide", false},
    };
    for (const auto& [help, valid] : cases) {
        // The help value is wrapped in double quotes so each candidate is read as a single YAML
        // scalar.
        const std::string error = error_of(rules_with("  DF013:\n    message: m\n    help: \"" + help + "\"\n"));
        EXPECT_EQ(error, valid ? "(parsed)" : "{path}: DF013 help URL must use http or https") << help;
    }
}

TEST_F(MessageFileTest, ReadsAndNormalisesAValidFile) {
    // "help: ~" is a YAML null and leaves the entry without help. A lone '}' with no opening brace
    // is accepted in a message.
    auto file = parse(
        "version: 1\n"
        "defaults:\n  mode: append\n"
        "rules:\n"
        "  DF013:\n    message: first\n"
        "  df013:\n    message: \"Rule {rule} at {file}:{line}, a lone } too\"\n    help: ~\n"
        "  DF021:\n    message: m\n    help: https://x.example/p\n");
    ASSERT_TRUE(file) << file.error().chain_text();
    EXPECT_EQ(file->defaults.mode, MessageMode::Append);
    // DF013 and df013 name one rule once upper-cased, so three entries give two keys.
    ASSERT_EQ(file->rules.size(), 2u);
    // "df013" sorts after "DF013", so its entry wins.
    EXPECT_EQ(file->rules.at("DF013").message, "Rule {rule} at {file}:{line}, a lone } too");
    EXPECT_FALSE(file->rules.at("DF013").help);
    EXPECT_EQ(file->rules.at("DF021").help, "https://x.example/p");

    // Null defaults and null rules are accepted as empty: no mode and no entries.
    auto bare = parse("version: 1\ndefaults:\nrules:\n");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->defaults.mode);
    EXPECT_TRUE(bare->rules.empty());
}

TEST_F(MessageFileTest, ReadErrorsNameThePath) {
    auto missing = parse_message_file(dir_ / "absent.yaml", catalogue_ids());
    ASSERT_FALSE(missing);
    // The OS failure is kept as the single cause under a message naming the path.
    EXPECT_EQ(missing.error().message(), "Failed to read message overrides from " + (dir_ / "absent.yaml").string());
    EXPECT_EQ(missing.error().causes().size(), 1u);
    // A 0xff byte is not valid UTF-8, so it fails as a read error before any YAML parsing. The
    // unclosed flow sequence on the next line fails in the YAML layer.
    EXPECT_TRUE(error_of("version: 1\n\xff\n").starts_with("Failed to read message overrides from {path}: "));
    EXPECT_TRUE(error_of("version: [1\n").starts_with("Invalid message YAML in {path}: "));
}

TEST_F(MessageFileTest, PresetsAndTheCatalogueAreValidFiles) {
    // Every named preset must pass the same validation as a user file and set the mode to message.
    for (const char* name : {"default", "friendly", "onboarding"}) {
        auto text = message_preset(std::string(name));
        ASSERT_TRUE(text);
        auto file = parse(*text);
        ASSERT_TRUE(file) << name << ": " << file.error().chain_text();
        EXPECT_EQ(file->defaults.mode, MessageMode::Message);
    }
    // Passing no name selects the default preset; the following line checks it equals the one
    // named "default".
    auto default_file = parse(*message_preset(std::nullopt));
    ASSERT_TRUE(default_file);
    // The folded block scalar has no final line feed.
    EXPECT_EQ(default_file->rules.at("DF013").message,
              "Credentials in RUN commands persist in image layers and history. Use BuildKit secrets instead.");
    EXPECT_EQ(*message_preset(std::nullopt), *message_preset(std::string("default")));
    // Preset names are case sensitive.
    EXPECT_EQ(message_preset(std::string("Friendly")).error().message(),
              "Unknown message preset 'Friendly'. Use friendly or onboarding.");

    // The generated catalogue holds one entry per rule and no defaults block, so it sets no mode.
    auto catalogue = parse(write_message_catalog(catalogue_entries()));
    ASSERT_TRUE(catalogue) << catalogue.error().chain_text();
    ASSERT_EQ(catalogue->rules.size(), rule_catalogue().size());
    for (const Rule& rule : rule_catalogue()) EXPECT_EQ(catalogue->rules.at(std::string(rule.id)).message, rule.title);
    EXPECT_FALSE(catalogue->defaults.mode);
}

TEST_F(MessageFileTest, CatalogueTitlesWithControlCharactersReadBack) {
    // Quotes, a backslash, a non-ASCII letter, every control byte from 1 to 0x1f and DEL. NUL is
    // left out. The writer must escape all of them so the title reads back byte for byte.
    std::string awkward = "a\"b\\c \u00e9";
    for (int c = 1; c < 0x20; ++c) awkward += static_cast<char>(c);
    awkward += '\x7f';
    const CatalogEntry entries[] = {{"DF001", awkward}};
    auto file = parse(write_message_catalog(entries));
    ASSERT_TRUE(file) << file.error().chain_text();
    EXPECT_EQ(file->rules.at("DF001").message, awkward);
}

TEST(MessageCatalog, QuotesTitlesAsYamlStrings) {
    const CatalogEntry entries[] = {{"DF001", "say \"hi\" \\ there"}, {"DF002", "tab\there"}};
    // Fixed header and comment, then each title double-quoted with backslash escapes; the tab
    // becomes \t.
    EXPECT_EQ(write_message_catalog(entries),
              "version: 1\n\n# Reference catalog. Copy only the rules you want to override.\nrules:\n"
              "  DF001:\n    message: \"say \\\"hi\\\" \\\\ there\"\n"
              "  DF002:\n    message: \"tab\\there\"\n");
}

// Each merge replaces a rule's override whole. Rules absent from a later file are kept. The mode
// changes only when a later file sets one.
TEST(MessageOverrideMerge, LaterFilesWinPerRuleAndForTheMode) {
    MessageOverrideSet set;
    MessageFile personal;
    personal.defaults.mode = MessageMode::Append;
    personal.rules["DF013"] = {"personal", "https://x.example"};
    personal.rules["DF021"] = {"kept", std::nullopt};
    merge_message_file(set, personal);
    MessageFile repository;
    repository.rules["DF013"] = {"repository", std::nullopt};
    merge_message_file(set, repository);
    // The repository file set no mode, so the personal Append survives.
    EXPECT_EQ(set.mode, MessageMode::Append);
    EXPECT_EQ(set.rules.at("DF013").message, "repository");
    EXPECT_FALSE(set.rules.at("DF013").help);  // replaced as a whole
    EXPECT_EQ(set.rules.at("DF021").message, "kept");
    MessageFile extra;
    extra.defaults.mode = MessageMode::Message;
    merge_message_file(set, extra);
    EXPECT_EQ(set.mode, MessageMode::Message);
}

TEST(MessageFileLocations, PersonalFileNeverUnderTheCurrentDirectory) {
    struct Case {
        MessageEnvironment environment;
        std::optional<fs::path> path;
    };
    // The three fields are tried in order, with .config added only under the third. Any empty or
    // relative value is skipped, and when no absolute value remains the result is nullopt.
    const Case cases[] = {
        {{"/appdata", "/xdg", "/home/u"}, fs::path("/appdata/kilnar/messages.yaml")},
        {{std::nullopt, "/xdg", "/home/u"}, fs::path("/xdg/kilnar/messages.yaml")},
        {{std::nullopt, "", "/home/u"}, fs::path("/home/u/.config/kilnar/messages.yaml")},
        {{std::nullopt, std::nullopt, "/home/u"}, fs::path("/home/u/.config/kilnar/messages.yaml")},
        // Empty or relative values would point into the current directory.
        {{"", "relative", "/home/u"}, fs::path("/home/u/.config/kilnar/messages.yaml")},
        {{".", std::nullopt, "home"}, std::nullopt},
        {{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case& test : cases) EXPECT_EQ(user_messages_path(test.environment), test.path);
}

// The search checks .kilnar/messages.yaml in the start directory and each ancestor. Sibling
// directories are never looked into.
TEST(MessageFileLocations, RepositoryFileIsFoundUpwardOnly) {
    testing::TempDir dir;
    dir.write("a/.kilnar/messages.yaml", "version: 1\n");
    dir.write("a/sibling/.kilnar/messages.yaml", "version: 1\n");
    const fs::path start = dir.mkdir("a/b/c");
    EXPECT_EQ(find_project_messages_file(start), dir / "a/.kilnar/messages.yaml");
    // Starting at the temporary root sees none of the files below it.
    EXPECT_EQ(find_project_messages_file(dir.path()), std::nullopt);
}

// A file above the repository's top (a stray one in /tmp or the home
// directory) belongs to no project of it; one at the top does.
TEST(MessageFileLocations, RepositoryFileSearchStopsAtTheRepositoryTop) {
    testing::TempDir dir;
    dir.write(".kilnar/messages.yaml", "version: 1\n");
    const fs::path start = dir.mkdir("repo/src");
    dir.mkdir("repo/.git");
    // repo/.git marks repo as the top, so the file in the directory above repo is ignored.
    EXPECT_EQ(find_project_messages_file(start), std::nullopt);
    dir.write("repo/.kilnar/messages.yaml", "version: 1\n");
    // A file in the top directory itself is found.
    EXPECT_EQ(find_project_messages_file(start), dir / "repo/.kilnar/messages.yaml");
    // A linked work tree has a `.git` file.
    dir.write("linked/.git", "gitdir: /elsewhere\n");
    EXPECT_EQ(find_project_messages_file(dir.mkdir("linked/src")), std::nullopt);
}

}  // namespace
}  // namespace kilnar
