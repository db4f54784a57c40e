// apt command checks: update and install in separate RUNs (DF028), the `apt`
// front end in scripts (DF059), and whole-system upgrades (DF069).
#include <optional>
#include <string>

#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/script_masks.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf028 = catalogue_row("DF028");
constexpr const Rule& kDf059 = catalogue_row("DF059");
constexpr const Rule& kDf069 = catalogue_row("DF069");

constexpr std::string_view kDf028Message =
    "apt-get update in a separate RUN from apt-get install causes cache poisoning";
constexpr std::string_view kDf028Gribe =
    "Splitting `apt-get update` and `apt-get install` into separate RUN layers is a classic mistake. Docker caches "
    "the update layer and your install may use a stale index. Combine them with && or enjoy mysterious 404 errors.";

constexpr std::string_view kDf059Message =
    "apt used instead of apt-get — apt is an end-user tool, not suited for scripts";
constexpr std::string_view kDf059Gribe =
    "`apt` is designed for humans: it has progress bars, color output, and a warning that says 'do not use in "
    "scripts'. You are in a script. Use apt-get or apt-cache instead.";

constexpr std::string_view kDf069Message = "apt-get upgrade/dist-upgrade makes builds non-reproducible";
constexpr std::string_view kDf069Gribe =
    "apt-get upgrade: 'let's upgrade everything and see what breaks in six months'. Your image will be different "
    "every time you build it. Pin the packages you actually need instead of upgrading everything blindly.";

// Whether the text has "apt" (any case) followed by a byte that may begin
// white space: the pattern below needs that, and most scripts only have
// "apt-get", which a search of the whole pattern would scan for in vain.
bool may_have_apt_word(std::string_view text) {
    constexpr std::size_t npos = std::string_view::npos;
    for (std::size_t at = ascii_ifind(text, "apt"); at != npos; at = ascii_ifind(text, "apt", at + 1)) {
        if (at + 3 == text.size()) return false;
        if (may_be_pattern_white_space(text[at + 3])) return true;
    }
    return false;
}

bool runs_apt_package_command(const Instruction& run) {
    if (!may_have_apt_word(run.raw)) return false;
    static const Regex apt_command(
        R"((?im)(?:^\s*RUN(?:\s+--[^\s]+)*\s+|[;&|]\s*|^\s*|\bsudo\s+)apt\s+(?:install|remove|update|upgrade|list|search|show|purge)\b)");
    std::string text = mask_comment_lines(run.raw);
    blank_continued_line_breaks(text, run);
    return apt_command.is_match(text);
}

// Where the first upgrade of every package starts in `text`.
std::optional<std::size_t> upgrade_of_all_packages(std::string_view text) {
    if (!contains(text, "upgrade")) return std::nullopt;
    static const Regex upgrade(R"(\bapt(-get)?\s+(dist-upgrade|upgrade)\b)");
    if (const std::optional<RegexMatch> found = upgrade.find(text)) return found->start;
    return std::nullopt;
}

}  // namespace

// DF028: an update-only apt RUN followed by an install RUN without update, at the update's line.
std::vector<Finding> check_df028(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    const Instruction* pending_update = nullptr;  // an update-only RUN just before
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "RUN") continue;
        const std::string_view text = instruction.arguments;
        const bool apt = words->may_hold(instruction, PackageWord::kApt);
        const bool update = apt && (contains(text, "apt-get update") || contains(text, "apt update"));
        const bool install = apt && (contains(text, "apt-get install") || contains(text, "apt install"));
        if (update && !install) {
            pending_update = &instruction;
            continue;
        }
        if (install && !update && pending_update) {
            findings.push_back(kDf028.finding_at_line(pending_update->line, kDf028Message, kDf028Gribe));
        }
        pending_update = nullptr;
    }
    return findings;
}

// DF059: the `apt` front end running a package command in a script.
std::vector<Finding> check_df059(const std::vector<Instruction>& instructions, std::string_view source) {
    static const ShellCommand apt("apt");
    std::vector<Finding> findings;
    for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) {
        if (runs_apt_package_command(*run)) {
            findings.push_back(kDf059.finding(command_invocation_span(source, *run, apt), kDf059Message, kDf059Gribe));
        }
    }
    return findings;
}

// DF069: apt or apt-get upgrade and dist-upgrade.
std::vector<Finding> check_df069(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (const Instruction& run : instructions) {
        if (run.keyword != "RUN" || !words->may_hold(run, PackageWord::kApt)) continue;
        if (!upgrade_of_all_packages(run.arguments)) continue;
        // An upgrade in a here-document body is reported on its own line.
        std::optional<Span> body_line;
        if (!run.heredocs.empty()) {
            const std::string script = run_script_text(run);
            if (const std::optional<std::size_t> at = upgrade_of_all_packages(script)) {
                body_line = run_script_line_span(source, run, *at);
            }
        }
        findings.push_back(kDf069.finding_at_command(body_line, run.line, kDf069Message, kDf069Gribe));
    }
    return findings;
}

}  // namespace kilnar
