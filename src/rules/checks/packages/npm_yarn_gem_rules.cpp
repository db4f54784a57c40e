// npm, yarn and gem checks: non-reproducible npm installs, the yarn cache
// left in an image, and unpinned gems. Every text test reads a RUN's
// `arguments`, byte for byte and case-sensitive.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/analysis/cache_mounts.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/image_reaching_stages.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf031 = catalogue_row("DF031");
constexpr const Rule& kDf053 = catalogue_row("DF053");
constexpr const Rule& kDf055 = catalogue_row("DF055");

enum class NpmInstall { None, Local, Global };

// A `-g`/`--global` word anywhere in the RUN makes the install global; it is
// then pinned when every package word after the first word "install" (the
// first in the RUN, whatever command it belongs to) carries an "@".
bool global_install_unpinned(std::string_view text) {
    const std::vector<std::string_view> words = split_white_space(text);
    std::size_t word = 0;
    while (word < words.size() && words[word] != "install") ++word;
    if (word == words.size()) return false;
    for (++word; word < words.size(); ++word) {
        if (words[word].starts_with('-')) continue;
        if (!contains(words[word], "@")) return true;
    }
    return false;
}

NpmInstall npm_install_kind(std::string_view text) {
    static const Regex npm_install(R"(\bnpm\s+install\b)");
    if (!contains(text, "npm") || !npm_install.is_match(text)) return NpmInstall::None;
    static const Regex global(R"((?:^|\s)--global(?:\s|$)|(?:^|\s)-g(?:\s|$))");
    if (contains(text, "-g") && global.is_match(text)) {
        return global_install_unpinned(text) ? NpmInstall::Global : NpmInstall::None;
    }
    if (contains(text, "--production") || contains(text, "--omit=dev")) return NpmInstall::None;
    return NpmInstall::Local;
}

// A YARN_CACHE_FOLDER set in the RUN under a cache mount keeps the cache out.
bool yarn_cache_folder_mounted(std::string_view text, const std::vector<std::string>& targets) {
    static const Regex assignment(R"((?:^|\s)YARN_CACHE_FOLDER=["']?(?P<value>[^\s"']+))");
    if (!contains(text, "YARN_CACHE_FOLDER")) return false;
    const std::optional<RegexCaptures> found = assignment.captures(text);
    if (!found) return false;
    std::string_view folder = found->name("value")->text;
    while (folder.ends_with('\\') || folder.ends_with(';')) folder.remove_suffix(1);
    return mount_targets_cover(targets, folder);
}

bool yarn_cache_left(const Instruction& run) {
    const std::string_view text = run.arguments;
    if (!contains(text, "yarn install") && !contains(text, "yarn add")) return false;
    if (contains(text, "yarn cache clean")) return false;
    const std::vector<std::string> targets = run_mount_flags(run.flags);
    return !mount_targets_tool_cache(targets, "yarn") && !yarn_cache_folder_mounted(text, targets);
}

// A colon anywhere counts as a `name:version` pin.
bool gem_install_unpinned(std::string_view text) {
    return contains(text, "gem install") && !contains(text, " -v ") && !contains(text, "--version") &&
           !contains(text, ":");
}

}  // namespace

// DF031: npm install where npm ci fits, and global npm installs without a version.
std::vector<Finding> check_df031(const std::vector<Instruction>& instructions, std::string_view source) {
    static const ShellCommand npm("npm");
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "RUN" || !words->may_hold(instruction, PackageWord::kNpm)) continue;
        const Instruction* run = &instruction;
        const NpmInstall kind = npm_install_kind(run->arguments);
        if (kind == NpmInstall::None) continue;
        const Span span = command_invocation_span(source, *run, npm);
        if (kind == NpmInstall::Global) {
            findings.push_back(kDf031.finding(
                span, "npm global install without version pinning",
                "A global npm package without a version means this build installs whatever happens to be latest. Pin "
                "it with package@version."));
        } else {
            findings.push_back(kDf031.finding(
                span, "npm install used \u2014 consider npm ci for reproducible builds",
                "`npm install` in a Dockerfile: non-deterministic, slower than `npm ci`, and potentially installs "
                "different versions than your lockfile specifies. `npm ci` exists specifically for CI/CD and "
                "containers. Use it."));
        }
    }
    return findings;
}

// DF055: a yarn install whose cache reaches an image.
// Only the installing RUN counts: a later `yarn cache clean` leaves the layer as it was.
std::vector<Finding> check_df055(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const auto holds_yarn = [&](const Instruction& run) { return words->may_hold(run, PackageWord::kYarn); };
    // The stages are worked out only for a file that runs yarn at all.
    if (std::none_of(instructions.begin(), instructions.end(), holds_yarn)) return findings;
    for (const Instruction* run : image_reaching_runs(instructions, package_cleanup_analysis(instructions))) {
        if (!holds_yarn(*run) || !yarn_cache_left(*run)) continue;
        findings.push_back(kDf055.finding_at_line(
            run->line, "yarn install without yarn cache clean \u2014 yarn cache is left in the image",
            "yarn install without cleaning the cache. Yarn dutifully stores downloaded packages in a cache that you "
            "are now shipping to production. Add `&& yarn cache clean` after install."));
    }
    return findings;
}

// DF053: a gem install without a version.
std::vector<Finding> check_df053(const std::vector<Instruction>& instructions, std::string_view source) {
    static constexpr std::array<std::string_view, 1> gem_install = {"gem install"};
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "RUN" || !words->may_hold(instruction, PackageWord::kGem)) continue;
        const Instruction* run = &instruction;
        if (!gem_install_unpinned(run->arguments)) continue;
        findings.push_back(kDf053.finding_at_command(
            run_script_line_span_of_first(source, *run, gem_install), run->line,
            "gem install without version pinning \u2014 use gem install <gem>:<version>",
            "gem install with no version. RubyGems will grab whatever's latest today. Next week it grabs something "
            "else. Your builds are a dice roll. Use gem install name:version."));
    }
    return findings;
}

}  // namespace kilnar
