// apt and apk cache checks: an install whose package cache can reach an
// image. DF004 (apt lists) and DF029 (apk cache) share one pass over the RUN
// instructions, so each check reports exactly what the combined pass reports
// under its identifier.
#include "rules/analysis/apt_cache_cleanup.hpp"
#include "rules/analysis/apt_installs.hpp"
#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/cache_mounts.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/package_cleanup.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/path_removal.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf004 = catalogue_row("DF004");
constexpr const Rule& kDf029 = catalogue_row("DF029");

constexpr std::string_view kAptListsPath = "/var/lib/apt/lists";
constexpr std::string_view kApkCachePath = "/var/cache/apk";

constexpr std::string_view kDf004Message = "apt cache not cleaned after install — adds unnecessary layer size";
constexpr std::string_view kDf004Gribe =
    "The package lists created by this install reach the final image. Remove /var/lib/apt/lists in the same RUN "
    "layer.";

constexpr std::string_view kDf029Message = "apk add without --no-cache flag";
constexpr std::string_view kDf029Gribe =
    "Using `apk add` without `--no-cache`? You chose Alpine to save space and then immediately gained it all back. "
    "That's impressive, in a bad way.";

bool apk_cache_removed(std::string_view script) { return removes_path(script, kApkCachePath); }

// "apt-get install" or "apt install" in a RUN's `arguments` (continuation
// lines joined with one blank); an install only when it runs as a command
// (runs_apt_install_subcommand), which is asked last.
bool holds_apt_install_text(std::string_view text) {
    return contains(text, "apt-get install") || contains(text, "apt install");
}

bool adds_with_apk_cache(std::string_view text) { return contains(text, "apk add") && !contains(text, "--no-cache"); }

// The first "apt-get install" text of `raw` whose apt word stands at a
// command position, else the first such "apt install", else the whole RUN.
Span df004_location(std::string_view source, const Instruction& run) {
    constexpr std::string_view kInstall = " install";
    const std::string text = command_search_text(run);
    const CommandWordPattern& apt = apt_command_words(NameCase::Exact);
    std::optional<ByteRange> apt_install;
    for (std::optional<ByteRange> word = apt.find(text); word; word = apt.find(text, word->end)) {
        if (!std::string_view(text).substr(word->end).starts_with(kInstall)) continue;
        const ByteRange install{word->start, word->end + kInstall.size()};
        if (word->end - word->start == std::string_view("apt-get").size()) {
            return raw_range_span(source, run, install.start, install.end);
        }
        if (!apt_install) apt_install = install;
    }
    return apt_install ? raw_range_span(source, run, apt_install->start, apt_install->end) : run.span;
}

Finding df004_finding(std::string_view source, const Instruction& run) {
    return kDf004.finding(df004_location(source, run), kDf004Message, kDf004Gribe);
}

// Fixed by --no-cache on every apk add of the RUN: the check reports a RUN
// whose text names it nowhere.
Finding df029_finding(const Instruction& run) {
    Finding finding = kDf029.finding_at_line(run.line, kDf029Message, kDf029Gribe);
    static constexpr std::string_view kApkAdd[] = {"apk add"};
    std::vector<FixEdit> edits = insertions_after(run, kApkAdd, " --no-cache");
    if (edits.empty()) return finding;
    return std::move(finding).with_fix(safe_fix("Add --no-cache", std::move(edits)));
}

// Which of the two rules of the shared pass to report for.
struct CacheRulesToReport {
    bool apt_lists = false;  // DF004
    bool apk_cache = false;  // DF029
};

// One pass over the RUN instructions in file order; per RUN at most one DF004
// finding and then at most one DF029 finding, for the rules asked for.
std::vector<Finding> cache_findings(const std::vector<Instruction>& instructions, std::string_view source,
                                    CacheRulesToReport rules) {
    std::vector<Finding> findings;
    CacheReachesImage apt_cache_reaches_image(instructions, apt_cache_cleaned);
    CacheReachesImage apk_cache_reaches_image(instructions, apk_cache_removed);
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& run = instructions[i];
        if (run.keyword != "RUN") continue;
        const std::string_view text = run.arguments;
        const bool apt = rules.apt_lists && words->may_hold(run, PackageWord::kApt) && holds_apt_install_text(text);
        const bool apk = rules.apk_cache && words->may_hold(run, PackageWord::kApk) && adds_with_apk_cache(text);
        if (!apt && !apk) continue;
        const std::vector<std::string> mounts = run_mount_flags(run.flags);
        if (apt && !apt_cache_cleaned(text) && !mount_targets_cover(mounts, kAptListsPath) &&
            apt_cache_reaches_image(i) && runs_apt_install_subcommand(RunScriptView(run).text())) {
            findings.push_back(df004_finding(source, run));
        }
        if (apk && !apk_cache_removed(text) && !mount_targets_cover(mounts, kApkCachePath) &&
            apk_cache_reaches_image(i)) {
            findings.push_back(df029_finding(run));
        }
    }
    return findings;
}

}  // namespace

// DF004: an apt install whose package lists can reach an image.
std::vector<Finding> check_df004(const std::vector<Instruction>& instructions, std::string_view source) {
    return cache_findings(instructions, source, {.apt_lists = true, .apk_cache = false});
}

// DF029: an apk add without --no-cache whose cache can reach an image.
std::vector<Finding> check_df029(const std::vector<Instruction>& instructions, std::string_view source) {
    return cache_findings(instructions, source, {.apt_lists = false, .apk_cache = true});
}

}  // namespace kilnar
