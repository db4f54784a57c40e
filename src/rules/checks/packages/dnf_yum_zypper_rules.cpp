// dnf, yum and zypper checks: installs that would wait for an answer, the
// unpredictable zypper dist-upgrade, and package caches left in an image.
// Every text test reads a RUN's `arguments`, byte for byte and case-sensitive.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/cache_mounts.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/package_arguments.hpp"
#include "rules/analysis/package_cleanup.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/path_removal.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/shell_words.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf027 = catalogue_row("DF027");
constexpr const Rule& kDf043 = catalogue_row("DF043");
constexpr const Rule& kDf044 = catalogue_row("DF044");
constexpr const Rule& kDf045 = catalogue_row("DF045");
constexpr const Rule& kDf046 = catalogue_row("DF046");
constexpr const Rule& kDf047 = catalogue_row("DF047");

bool removes_any_path(std::string_view script, std::span<const std::string_view> paths) {
    for (const std::string_view path : paths) {
        if (removes_path(script, path)) return true;
    }
    return false;
}

// The short forms keep their trailing blank: "zypper in\tcurl" is not one.
constexpr std::array<std::string_view, 4> kZypperInstallTexts = {"zypper install", "zypper in ", "zypper -n install",
                                                                 "zypper -n in "};
constexpr std::array<std::string_view, 2> kRpmInstallTexts = {"yum install", "dnf install"};
constexpr std::array<std::string_view, 2> kZypperUpgradeTexts = {"zypper dist-upgrade", "zypper dup"};

// Whether one yum or dnf command's words answer its prompt: -y, alone or
// among short options (`-qy`), --assumeyes; --assumeno answers it too, and
// so does a test transaction, which installs nothing.
bool answers_rpm_prompt(std::string_view command) {
    const std::vector<std::string_view> words = split_white_space(command);
    return std::any_of(words.begin(), words.end(), [](std::string_view word) {
        word = trim_quotes(word);
        if (word.size() > 1 && word[0] == '-' && word[1] != '-' && contains(word, "y")) return true;
        return word == "--assumeyes" || word == "--assumeno" || contains(word, "assumeyes=") ||
               contains(word, "tsflags=test");
    });
}

// The install commands that a flag can follow; "zypper in " keeps its blank
// as above (insertions_after writes before it).
constexpr std::array<std::string_view, 2> kZypperCommandTexts = {"zypper install", "zypper in "};

// `finding` with a fix that writes " -y" after every install command of
// the RUN as written (none when they are split over a continuation line):
// the check reports a RUN whose whole text lacks the flag.
Finding with_yes_flag(Finding finding, const Instruction& run, std::span<const std::string_view> commands) {
    std::vector<FixEdit> edits = insertions_after(run, commands, " -y");
    if (edits.empty()) return finding;
    return std::move(finding).with_fix(safe_fix("Add -y", std::move(edits)));
}

bool is_zypper_install_text(std::string_view text) {
    return std::any_of(kZypperInstallTexts.begin(), kZypperInstallTexts.end(),
                       [text](std::string_view needle) { return contains(text, needle); });
}

bool zypper_cache_cleaned(std::string_view script) {
    return contains_any(script, {"zypper clean", "zypper cc"}) || removes_path(script, "/var/cache/zypp") ||
           removes_path(script, "/var/cache/zypper");
}

constexpr std::array<std::string_view, 2> kZypperCaches = {"/var/cache/zypp", "/var/cache/zypper"};
constexpr std::array<std::string_view, 3> kDnfCaches = {"/var/cache/dnf", "/var/cache/tdnf", "/var/cache/yum"};
constexpr std::array<std::string_view, 1> kYumCache = {"/var/cache/yum"};

bool dnf_cache_cleaned(std::string_view script) {
    if (contains(script, "dnf") && contains(script, "clean")) {
        static const Regex clean(R"(\b(?:microdnf|dnf|tdnf)\b[^;&|]*\bclean\b)");
        if (clean.is_match(script)) return true;
    }
    return removes_any_path(script, kDnfCaches);
}

bool yum_cache_cleaned(std::string_view script) {
    if (contains(script, "yum") && contains(script, "clean")) {
        static const Regex clean(R"(\byum\b[^;&|]*\bclean\b)");
        if (clean.is_match(script)) return true;
    }
    return removes_path(script, "/var/cache/yum");
}

// The first dnf-family command whose subcommand is `install`: the manager as
// written and the byte range of the subcommand word.
struct DnfInvocation {
    std::string_view manager;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The subcommand word of one dnf command body: its range in the searched text when it is
// `install` in any ASCII case, else nothing.
std::optional<ByteRange> dnf_install_word(const RegexMatch& body) {
    bool skip_value = false;
    for (const ByteRange& range : quoted_word_ranges(body.text)) {
        if (skip_value) {
            skip_value = false;
            continue;
        }
        const std::string_view word = trim_quotes(body.text.substr(range.start, range.end - range.start));
        if (word.empty()) return std::nullopt;
        if (word.starts_with('-')) {
            skip_value = rpm_option_takes_value(word);
            continue;
        }
        if (!ascii_iequals(word, "install")) return std::nullopt;
        return ByteRange{body.start + range.start, body.start + range.end};
    }
    return std::nullopt;
}

std::optional<DnfInvocation> parse_dnf_invocation(std::string_view text) {
    if (!ascii_icontains(text, "dnf")) return std::nullopt;
    static const Regex invocation(R"((?i)\b(?P<manager>microdnf|dnf|tdnf)\b(?P<body>[^;&|\n]*))");
    for (const RegexCaptures& match : invocation.captures_all(text)) {
        if (const std::optional<ByteRange> word = dnf_install_word(*match.name("body"))) {
            return DnfInvocation{match.name("manager")->text, word->start, word->end};
        }
    }
    return std::nullopt;
}

bool mounts_cover_any(const Instruction& run, std::span<const std::string_view> paths) {
    const std::vector<std::string> targets = run_mount_flags(run.flags);
    for (const std::string_view path : paths) {
        if (mount_targets_cover(targets, path)) return true;
    }
    return false;
}

// The RUN instructions that `leaves_cache` accepts (an install without its
// own cleanup or cache mount) and whose cache reaches an image: on the
// final-stage chain always, elsewhere unless a later RUN of the stage passes
// `cleaned`.
template <typename LeavesCache>
std::vector<const Instruction*> installs_due(const std::vector<Instruction>& instructions, CleanupTest cleaned,
                                             LeavesCache leaves_cache) {
    std::vector<const Instruction*> due_runs;
    CacheReachesImage cache_reaches_image(instructions, std::move(cleaned));
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& run = instructions[i];
        if (run.keyword == "RUN" && leaves_cache(run) && cache_reaches_image(i)) due_runs.push_back(&run);
    }
    return due_runs;
}

// The RUN instructions whose arguments hold one of `needed`, in file order.
std::vector<const Instruction*> runs_holding(const std::vector<Instruction>& instructions,
                                             std::initializer_list<PackageWord> needed) {
    std::vector<const Instruction*> runs;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& run : instructions) {
        if (run.keyword != "RUN") continue;
        for (const PackageWord word : needed) {
            if (!words->may_hold(run, word)) continue;
            runs.push_back(&run);
            break;
        }
    }
    return runs;
}

}  // namespace

// DF027: a yum or dnf install without -y.
std::vector<Finding> check_df027(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    for (const Instruction* run : runs_holding(instructions, {PackageWord::kYum, PackageWord::kDnf})) {
        const std::string_view text = run->arguments;
        if (!contains_any(text, {"yum install", "dnf install"})) continue;
        // Each install answers with its own words: `grep -y` in another command is no -y for yum.
        const bool unanswered =
            std::any_of(kRpmInstallTexts.begin(), kRpmInstallTexts.end(), [&](std::string_view install) {
                return any_separator_piece_holding(
                    text, install, [](std::string_view command) { return !answers_rpm_prompt(command); });
            });
        if (!unanswered) continue;
        Finding finding = kDf027.finding_at_command(
            run_script_line_span_of_first(source, *run, kRpmInstallTexts), run->line,
            "yum/dnf install without -y flag will hang waiting for user input",
            "yum install without -y. Your build will hang indefinitely, waiting for input in a non-interactive "
            "environment. It's not coming. Add -y and move on.");
        findings.push_back(with_yes_flag(std::move(finding), *run, kRpmInstallTexts));
    }
    return findings;
}

// DF043: a zypper install without a non-interactive flag.
std::vector<Finding> check_df043(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    for (const Instruction* run : runs_holding(instructions, {PackageWord::kZypper})) {
        const std::string_view text = run->arguments;
        if (!is_zypper_install_text(text)) continue;
        if (contains_any(text, {"-y", "--non-interactive", " -n ", " -n\n"}) || text.starts_with("-n ")) continue;
        Finding finding = kDf043.finding_at_command(
            run_script_line_span_of_first(source, *run, kZypperInstallTexts), run->line,
            "zypper install without non-interactive flag (-y) will hang in a build",
            "zypper install without -y in a container build? It'll wait for input that will never arrive, like a "
            "chatbot asking for emotional validation.");
        findings.push_back(with_yes_flag(std::move(finding), *run, kZypperCommandTexts));
    }
    return findings;
}

// DF044: zypper dist-upgrade (dup).
std::vector<Finding> check_df044(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    for (const Instruction* run : runs_holding(instructions, {PackageWord::kZypper})) {
        if (!contains_any(run->arguments, {"zypper dist-upgrade", "zypper dup"})) continue;
        findings.push_back(kDf044.finding_at_command(
            run_script_line_span_of_first(source, *run, kZypperUpgradeTexts), run->line,
            "zypper dist-upgrade upgrades all packages unpredictably \u2014 avoid in Dockerfiles",
            "zypper dist-upgrade: the 'nuke everything and hope for the best' approach to package management. Your "
            "image will be different every single build. Congrats."));
    }
    return findings;
}

// DF045: a zypper install whose cache reaches an image without zypper clean
// or a cache mount of the zypper cache.
std::vector<Finding> check_df045(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const auto leaves_cache = [&words](const Instruction& run) {
        return words->may_hold(run, PackageWord::kZypper) && is_zypper_install_text(run.arguments) &&
               !zypper_cache_cleaned(run.arguments) && !mounts_cover_any(run, kZypperCaches);
    };
    for (const Instruction* run : installs_due(instructions, zypper_cache_cleaned, leaves_cache)) {
        findings.push_back(kDf045.finding_at_line(
            run->line, "zypper cache not cleaned after install \u2014 adds unnecessary image bloat",
            "zypper install without `zypper clean --all` afterwards. You're hoarding package metadata in your image. "
            "Clean it up."));
    }
    return findings;
}

// DF046: a dnf install whose RPM cache can reach an image: no clean all, no cache mount.
std::vector<Finding> check_df046(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const auto leaves_cache = [&words](const Instruction& run) {
        return words->may_hold_ignoring_case(run, PackageWord::kDnf) && parse_dnf_invocation(run.arguments) &&
               !mounts_cover_any(run, kDnfCaches) && !dnf_cache_cleaned(run.arguments);
    };
    for (const Instruction* run : installs_due(instructions, dnf_cache_cleaned, leaves_cache)) {
        // The message names the manager as the script spells it; the span is
        // found in `raw`, where a command split over a continuation line is not.
        const std::string manager(parse_dnf_invocation(run->arguments)->manager);
        const std::optional<DnfInvocation> written = parse_dnf_invocation(run->raw);
        const Span span = written ? raw_range_span(source, *run, written->start, written->end) : run->span;
        findings.push_back(kDf046.finding(
            span, manager + " clean all missing after " + manager + " install \u2014 RPM cache bloats the image",
            "The RPM package cache reaches the final image. Clean it in the install layer, or before copying a "
            "stage filesystem snapshot."));
    }
    return findings;
}

// DF047: a yum install whose cache can reach an image: no yum clean all, no cache mount.
std::vector<Finding> check_df047(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const auto leaves_cache = [&words](const Instruction& run) {
        return words->may_hold(run, PackageWord::kYum) && contains(run.arguments, "yum install") &&
               !yum_cache_cleaned(run.arguments) && !mounts_cover_any(run, kYumCache);
    };
    for (const Instruction* run : installs_due(instructions, yum_cache_cleaned, leaves_cache)) {
        findings.push_back(kDf047.finding(
            first_listed_text_span(source, *run, {"yum install"}),
            "yum clean all missing after yum install \u2014 cache stays in the image",
            "The Yum cache reaches the final image. Clean it in the install layer, or before copying a stage "
            "filesystem snapshot."));
    }
    return findings;
}

}  // namespace kilnar
