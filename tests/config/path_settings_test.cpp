/*
 * Tests how path-scoped override blocks in a KilnarConfig resolve to the settings for one target
 * file. Small helpers build a CurrentDir and a PathOverride, and severity_for runs
 * settings_for_path and reduces its Result to one string: the severity, "unset", or the error
 * chain. That lets each case end in a single comparison. The tests first check relative_path_text
 * and absolute_config_path. They then cover matching against a block's base directory and the
 * current directory, symlinks, block order, presets, errors, and blocks inherited through extends.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/temp_dir.hpp"
#include "config/loader.hpp"
#include "config/path_settings.hpp"
#include "support/paths.hpp"

namespace kilnar {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Wraps a known directory as a CurrentDir; cases that need a failed lookup build CurrentDir from
// an Error instead.
CurrentDir at(const fs::path& dir) { return CurrentDir(dir); }

// Arguments are taken by value and moved in, so callers can pass brace lists and temporaries;
// min_severity is the only setting filled, and tests set any other field after the call.
PathOverride block(StringList paths, fs::path base_dir, std::string min_severity) {
    PathOverride result;
    result.paths = std::move(paths);
    result.base_dir = std::move(base_dir);
    result.settings.min_severity = std::move(min_severity);
    return result;
}

// The min-severity a target ends up with, "unset", or the error chain.
std::string severity_for(const KilnarConfig& config, const fs::path& target, const CurrentDir& cwd) {
    auto settings = settings_for_path(config, target, cwd);
    // A failed resolution becomes its chain text, so error cases compare the whole message with
    // its causes.
    if (!settings) return settings.error().chain_text();
    // value_or keeps "unset" apart from every real severity, so a block that does not match shows
    // as "unset" when the base settings leave min_severity empty.
    return settings->min_severity.value_or("unset");
}

TEST(Paths, RelativeTextsCompareComponents) {
    // Each case is a path, a directory and the expected relative text, or nullopt when the path is
    // not below the directory. Comparison is by component, so /repository is not below /repo, and
    // "." and doubled slashes drop out. A relative directory such as "." never matches an absolute
    // path, and equal paths give the empty string. The "../x" case shows that a ".." in the path
    // is kept as a component, not folded away.
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {
        {"/repo/Dockerfile", "/repo", "Dockerfile"},
        {"/repo/./a//b/Dockerfile", "/repo/", "a/b/Dockerfile"},
        {"/repo/a/Dockerfile", "/repo/./a/.", "Dockerfile"},
        {"/repository/Dockerfile", "/repo", std::nullopt},
        {"/repo", "/repo/a", std::nullopt},
        {"/repo/Dockerfile", ".", std::nullopt},
        {"/repo/../x", "/repo", "../x"},
        {"/repo", "/repo", ""},
        {"/a/Dockerfile", "/", "a/Dockerfile"},
    };
    for (const auto& [path, dir, expected] : cases) {
        // Streaming the path and directory names the failing case, since the loop otherwise
        // reports only this shared line.
        EXPECT_EQ(relative_path_text(path, dir), expected) << path << " below " << dir;
    }
    // Backslashes become forward slashes, so a backslash-separated text compares like a
    // slash-separated one.
    EXPECT_EQ(slash_path("a\\b/c"), "a/b/c");
    // A byte that is not valid UTF-8 turns into U+FFFD instead of failing or being dropped.
    EXPECT_EQ(slash_path("bad\xFFname"), "bad\uFFFDname");
}

TEST(Paths, AbsoluteConfigPath) {
    // An absolute path comes back unchanged even though the current directory could not be found.
    EXPECT_EQ(*absolute_config_path("/etc/kilnar.toml", CurrentDir(Error("gone"))), fs::path("/etc/kilnar.toml"));
    EXPECT_EQ(*absolute_config_path("sub/kilnar.toml", CurrentDir(fs::path("/work"))),
              fs::path("/work/sub/kilnar.toml"));
    // A relative path needs the current directory, so that failure becomes the cause under a fixed
    // message.
    auto failed = absolute_config_path("kilnar.toml", CurrentDir(Error("No such file or directory")));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), Error("Cannot resolve the current directory", {"No such file or directory"}));
}

// With no override blocks the base settings come back as they are. They are still validated, the
// target need not exist, and the current directory need not resolve.
TEST(PathSettings, WithoutBlocksTheSettingsAreOnlyValidated) {
    KilnarConfig config;
    config.settings.min_severity = "warning";
    EXPECT_EQ(severity_for(config, "no/such/Dockerfile", CurrentDir(Error("gone"))), "warning");
    config.settings.format = "yaml";
    // The bad format is reported with the label "effective configuration", not the file-level
    // "configuration" label.
    EXPECT_EQ(severity_for(config, "Dockerfile", at("/")), "Unknown output format 'yaml' in effective configuration");
}

TEST(PathSettings, PatternsMatchAgainstBaseAndCurrentDirectory) {
    TempDir tmp;
    // The targets are real files so the matcher can resolve them; the missing/Dockerfile cases
    // rely on no such file existing.
    const fs::path repo = tmp.mkdir("repo");
    tmp.write("repo/Dockerfile", "FROM scratch\n");
    tmp.write("repo/services/Dockerfile", "FROM scratch\n");
    tmp.write("repo/services/api/v1/Dockerfile", "FROM scratch\n");
    tmp.write("repo/Services/Dockerfile", "FROM scratch\n");
    tmp.write("repo/deep/er/Dockerfile", "FROM scratch\n");
    const fs::path elsewhere = tmp.mkdir("elsewhere");

    // pattern is tried against base_dir and against cwd as anchors; target is taken relative to
    // cwd unless absolute; matches says whether the block should apply.
    struct Case {
        std::string pattern;
        fs::path base_dir;
        fs::path cwd;
        fs::path target;
        bool matches;
    };
    const Case cases[] = {
        // The bare name matches directly inside the declaring file's directory or the current directory only.
        {"Dockerfile", repo, repo, "Dockerfile", true},
        {"Dockerfile", repo, elsewhere, (repo / "Dockerfile"), true},
        {"Dockerfile", elsewhere, repo, "Dockerfile", true},
        {"Dockerfile", repo, repo, "services/Dockerfile", false},
        // `*` crosses "/", so this matches the absolute text at any depth.
        {"*/Dockerfile", elsewhere, elsewhere, (repo / "deep/er/Dockerfile"), true},
        {"services/**/Dockerfile", repo, elsewhere, (repo / "services/Dockerfile"), true},
        {"services/**/Dockerfile", repo, elsewhere, (repo / "services/api/v1/Dockerfile"), true},
        {"services/**/Dockerfile", repo, repo, "Services/Dockerfile", false},
        // A block from a file kept elsewhere matches through the current directory only.
        {"services/Dockerfile", elsewhere, repo, "services/Dockerfile", true},
        {"services/Dockerfile", elsewhere, elsewhere, (repo / "services/Dockerfile"), false},
        // The full text is the resolved absolute path.
        {(repo / "services/Dockerfile").string(), elsewhere, elsewhere, "../repo/./services/Dockerfile", true},
        // A target that does not exist keeps its absolute form, below the current directory.
        {"missing/Dockerfile", elsewhere, repo, "missing/Dockerfile", true},
        {"missing/Dockerfile", elsewhere, repo, "./missing/Dockerfile", true},
        // A name holding a NUL byte is not the file its first part names.
        {"Dockerfile", repo, repo, std::string("Dockerfile\0x", 12), false},
    };
    // Each case gets a fresh one-block config whose block sets min-severity to error, so a match
    // reads "error" and a miss reads "unset".
    for (const auto& c : cases) {
        KilnarConfig config;
        config.overrides.push_back(block({c.pattern}, c.base_dir, "error"));
        EXPECT_EQ(severity_for(config, c.target, at(c.cwd)), c.matches ? "error" : "unset")
            << c.pattern << " base " << c.base_dir << " cwd " << c.cwd << " target " << c.target;
    }
}

TEST(PathSettings, SymlinkedTargetsMatchByTheirRealPath) {
    TempDir tmp;
    tmp.write("repo/services/api/Dockerfile", "FROM scratch\n");
    fs::create_symlink(tmp / "repo/services/api/Dockerfile", tmp / "repo/Dockerfile.link");
    KilnarConfig config;
    config.overrides.push_back(block({"services/**"}, tmp / "repo", "error"));
    EXPECT_EQ(severity_for(config, "Dockerfile.link", at(tmp / "repo")), "error");
}

// Traced: the first block (*) replaces the base info with warning, and the second matches nothing.
// The third matches /w/Dockerfile through base /w and raises the result to error. strict_labels
// stays true although the third block sets false. The skip lists merge with df001 counted as the
// DF001 already present, giving DF001 and DF002.
TEST(PathSettings, BlocksApplyInOrderWithTighteningRules) {
    KilnarConfig config;
    config.settings.min_severity = "info";
    PathOverride first = block({"*"}, "/", "warning");
    first.settings.strict_labels = true;
    first.settings.skip = StringList{"DF001"};
    PathOverride second = block({"nothing-matches-this"}, "/", "info");
    PathOverride third = block({"Dockerfile"}, "/w", "error");
    third.settings.strict_labels = false;
    third.settings.skip = StringList{"df001", "DF002"};
    config.overrides = {first, second, third};
    auto settings = settings_for_path(config, "/w/Dockerfile", at("/w"));
    ASSERT_TRUE(settings.ok()) << settings.error().chain_text();
    EXPECT_EQ(settings->min_severity, "error");
    EXPECT_EQ(settings->strict_labels, true);
    EXPECT_EQ(settings->skip, (StringList{"DF001", "DF002"}));
}

// The Strict preset lies under the block's own keys. warning and report_unused_suppressions false
// come from the block, while no_gribe and require_suppression_reason come out true, the latter
// over the base's false. max_suppression_days ends at the base's 30, not the block's 90.
TEST(PathSettings, BlockPresetLiesUnderTheBlockKeys) {
    KilnarConfig config;
    config.settings.require_suppression_reason = false;
    config.settings.max_suppression_days = 30;
    PathOverride strict = block({"*"}, "/", "warning");
    strict.preset = "Strict";
    strict.settings.report_unused_suppressions = false;
    strict.settings.max_suppression_days = 90;
    config.overrides = {strict};
    auto settings = settings_for_path(config, "/w/Dockerfile", at("/w"));
    ASSERT_TRUE(settings.ok()) << settings.error().chain_text();
    EXPECT_EQ(settings->min_severity, "warning");
    EXPECT_EQ(settings->no_gribe, true);
    EXPECT_EQ(settings->require_suppression_reason, true);
    EXPECT_EQ(settings->report_unused_suppressions, false);
    EXPECT_EQ(settings->max_suppression_days, 30u);
}

TEST(PathSettings, Errors) {
    KilnarConfig config;
    // A reversed character range makes the glob invalid; settings_for_path itself reports it, with
    // no separate validation call.
    config.overrides.push_back(block({"[z-a]"}, "/", "error"));
    EXPECT_EQ(severity_for(config, "/w/Dockerfile", at("/w")),
              "Invalid path override glob pattern '[z-a]': invalid range; 'z' > 'a'");
    config.overrides = {block({"*"}, "/", "error")};
    // Preset names are checked against a fixed list, and "none" is not in it.
    config.overrides[0].preset = "none";
    EXPECT_EQ(severity_for(config, "/w/Dockerfile", at("/w")),
              "Unknown preset 'none'; expected minimal, security, performance, production, or strict");
    // Clearing the preset lets the next check reach the severity.
    config.overrides[0].preset.reset();
    config.overrides[0].settings.min_severity = "loud";
    EXPECT_EQ(severity_for(config, "/w/Dockerfile", at("/w")), "Unknown severity 'loud' in effective configuration");
    // Without a current directory a relative target cannot be placed; an absolute one can.
    config.overrides[0].settings.min_severity = "error";
    // A relative target needs the current directory, so its failure surfaces as the error.
    EXPECT_EQ(severity_for(config, "Dockerfile", CurrentDir(Error("gone"))),
              "Cannot resolve the current directory: gone");
    // An absolute target is placed without the current directory and still matches the * block.
    EXPECT_EQ(severity_for(config, "/w/Dockerfile", CurrentDir(Error("gone"))), "error");
}

TEST(PathSettings, LoadedInheritedBlocksKeepTheirOwnDirectory) {
    TempDir tmp;
    // The inherited block's bare Dockerfile pattern has org as its base, so it can reach
    // repo/Dockerfile only through the current directory.
    tmp.write("org/policy.toml", "[[overrides]]\npaths = ['Dockerfile']\nmin-severity = 'warning'\n");
    tmp.write("repo/kilnar.toml",
              "extends = '../org/policy.toml'\n[[overrides]]\npaths = ['app/Dockerfile']\nmin-severity = 'error'\n");
    tmp.write("repo/Dockerfile", "FROM scratch\n");
    tmp.write("repo/app/Dockerfile", "FROM scratch\n");
    // load_config follows extends and keeps each block's own directory as its base.
    auto config = load_config(tmp / "repo/kilnar.toml", at(tmp / "repo"));
    ASSERT_TRUE(config.ok()) << config.error().chain_text();
    // Run from the repository root: the inherited block matches through the current directory.
    EXPECT_EQ(severity_for(*config, "Dockerfile", at(tmp / "repo")), "warning");
    EXPECT_EQ(severity_for(*config, tmp / "repo/app/Dockerfile", at(tmp / "repo")), "error");
    // Run from elsewhere: only the repository's own block, through its directory.
    EXPECT_EQ(severity_for(*config, tmp / "repo/Dockerfile", at(tmp.path())), "unset");
    // The repository's own block still matches through its base, repo, whatever the current
    // directory.
    EXPECT_EQ(severity_for(*config, tmp / "repo/app/Dockerfile", at(tmp.path())), "error");
}

}  // namespace
}  // namespace kilnar
