/*
 * Finds apt install commands in RUN scripts and judges their words. apt_install_invocations splits
 * a script into separator pieces, reads the command-position text once, and passes each candidate
 * piece to invocation_in_segment, which keeps the words after the first apt word.
 * compute_run_apt_installs does this for each RUN and rebinds the word views to the instruction's
 * texts, and run_apt_install_invocations shares that result through LintScope. is_apt_simulation
 * and has_apt_yes_flag then inspect an invocation's words.
 */
#include "rules/analysis/apt_installs.hpp"

#include <algorithm>
#include <utility>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/script_masks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// An optional "+" and one or more ASCII digits with a value of 0 to 255, at least 2.
bool is_quiet_level_two(std::string_view text) {
    // "+2" is read as 2.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stopping at the first value above 255 keeps long digit runs from overflowing; "256"
        // gives false.
        if (value > 255) return false;
    }
    // "0" and "1" give false.
    return value >= 2;
}

bool is_short_option_cluster(std::string_view word) {
    // A lone "-" and long options such as "--yes" are not clusters.
    return word.size() >= 2 && word.starts_with('-') && !word.starts_with("--");
}

bool answers_prompt(std::string_view word, std::string_view next) {
    if (word == "--yes" || word == "--assume-yes") return true;
    if (is_short_option_cluster(word)) {
        const std::string_view letters = word.substr(1);
        // "-yq" answers through "y" and "-qq" through two "q"; "-q" alone has one "q" and falls
        // through to the next-word test.
        if (contains(letters, "y") || std::count(letters.begin(), letters.end(), 'q') >= 2) return true;
    }
    if (word.starts_with("-q=") && is_quiet_level_two(word.substr(3))) return true;
    if (word.starts_with("--quiet=") && is_quiet_level_two(word.substr(8))) return true;
    // "-q 2" and "--quiet 3" read the level from the following word.
    return (word == "-q" || word == "--quiet") && is_quiet_level_two(next);
}

RunAptInstalls compute_run_apt_installs(const std::vector<Instruction>& instructions) {
    RunAptInstalls installs(instructions.size());
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& run = instructions[i];
        // Non-RUN instructions and RUNs whose package words rule out apt keep an empty entry.
        if (run.keyword != "RUN" || !words->may_hold(run, PackageWord::kApt)) continue;
        const RunScriptView script(run);
        installs[i] = apt_install_invocations(script.text());
        // Kept beyond the script: words as views into the RUN's own texts.
        for (AptInstallInvocation& invocation : installs[i]) {
            // The views pointed into script.text(); lasting_view rebinds them to the instruction's
            // texts so they stay valid after `script` is destroyed.
            for (std::string_view& word : invocation.words) word = script.lasting_view(word);
        }
    }
    return installs;
}

// The invocation of a command segment, read at the first apt word at a
// command position of `commands` (the segment as script_command_text reads
// it).
std::optional<AptInstallInvocation> invocation_in_segment(std::string_view segment, std::string_view commands) {
    // Both words are exact, so a segment without both texts needs no search.
    if (!contains(segment, "apt") || !contains(segment, "install")) return std::nullopt;
    // The apt word is found in `commands`, but its end offset is then applied to `segment`, so the
    // two texts must line up byte for byte.
    const std::optional<ByteRange> apt = apt_command_words(NameCase::Exact).find(commands);
    if (!apt) return std::nullopt;
    AptInstallInvocation invocation;
    invocation.words = split_white_space(segment.substr(apt->end));
    const auto install = std::find(invocation.words.begin(), invocation.words.end(), "install");
    // "install" may appear anywhere after the apt word, so `apt-get -y install x` counts here; a
    // simulation gives none.
    if (install == invocation.words.end() || is_apt_simulation(invocation.words)) return std::nullopt;
    invocation.install_index = static_cast<std::size_t>(install - invocation.words.begin());
    return invocation;
}

std::shared_ptr<const RunAptInstalls> share_run_apt_installs(const std::vector<Instruction>& instructions) {
    return std::make_shared<const RunAptInstalls>(compute_run_apt_installs(instructions));
}

}  // namespace

const CommandWordPattern& apt_command_words(NameCase name_case) {
    static constexpr std::string_view kNames[] = {"apt-get", "apt"};
    static const CommandWordPattern exact(kNames, NameCase::Exact);
    static const CommandWordPattern caseless(kNames, NameCase::Ignored);
    return name_case == NameCase::Exact ? exact : caseless;
}

std::optional<AptInstallInvocation> apt_install_invocation(std::string_view segment) {
    // `storage` holds the command text when script_command_text has to build one.
    std::string storage;
    return invocation_in_segment(segment, script_command_text(segment, storage));
}

std::vector<AptInstallInvocation> apt_install_invocations(std::string_view script) {
    std::vector<AptInstallInvocation> invocations;
    std::string storage;
    std::optional<std::string_view> commands;  // read once a segment may be an install
    // Only a segment holding "apt" can be one.
    any_separator_piece_holding(script, "apt", [&](std::string_view segment) {
        if (!contains(segment, "install")) return false;
        // The command text is read for the whole script on the first candidate piece only; later
        // pieces take slices of it.
        if (!commands) commands = script_command_text(script, storage);
        const std::string_view segment_commands =
            commands->substr(static_cast<std::size_t>(segment.data() - script.data()), segment.size());
        if (auto invocation = invocation_in_segment(segment, segment_commands)) {
            invocations.push_back(std::move(*invocation));
        }
        return false;
    });
    return invocations;
}

bool runs_apt_install_subcommand(std::string_view script) {
    std::string storage;
    const std::string_view commands = script_command_text(script, storage);
    const CommandWordPattern& apt = apt_command_words(NameCase::Exact);
    // Each apt word at a command position is tried in turn.
    for (std::optional<ByteRange> word = apt.find(commands); word; word = apt.find(commands, word->end)) {
        std::size_t next = word->end;
        while (const std::size_t blank = white_space_length_at(commands, next)) next += blank;
        const std::string_view rest = commands.substr(next);
        constexpr std::string_view kInstall = "install";
        // "install" must be a whole word: "installer" does not match.
        if (rest.starts_with(kInstall) &&
            (rest.size() == kInstall.size() || white_space_length_at(rest, kInstall.size()) > 0)) {
            // The simulation test reads only up to the next ";", "&", "|" or newline, the end of
            // this command.
            const std::size_t end = std::min(rest.find_first_of(";&|\n"), rest.size());
            if (!is_apt_simulation(split_white_space(rest.substr(0, end)))) return true;
        }
    }
    return false;
}

std::shared_ptr<const RunAptInstalls> run_apt_install_invocations(const std::vector<Instruction>& instructions) {
    // Computed once for the open scope, then shared by every check that asks.
    return LintScope::shared(instructions, share_run_apt_installs);
}

bool is_apt_simulation(const std::vector<std::string_view>& words) {
    static constexpr std::string_view kLong[] = {"--simulate", "--dry-run", "--just-print", "--recon", "--no-act"};
    return std::any_of(words.begin(), words.end(), [](std::string_view word) {
        // A cluster counts as a simulation when it holds an "s" anywhere, so both "-ys" and "-sy"
        // do.
        return (is_short_option_cluster(word) && contains(word, "s")) ||
               std::find(std::begin(kLong), std::end(kLong), word) != std::end(kLong);
    });
}

bool has_apt_yes_flag(const std::vector<std::string_view>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-") continue;
        // At the last word, `next` is empty, so a trailing "-q" gives no quiet level.
        const std::string_view next = i + 1 < words.size() ? words[i + 1] : std::string_view{};
        if (answers_prompt(words[i], next)) return true;
    }
    return false;
}

}  // namespace kilnar
