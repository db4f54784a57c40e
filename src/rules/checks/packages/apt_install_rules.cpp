// apt non-interactive install check (DF015) and the apt install commands it
// shares with the pinning check.
#include "rules/checks/packages/apt_install_rules.hpp"

#include <algorithm>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/script_masks.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf015 = catalogue_row("DF015");

constexpr std::string_view kDf015Message = "apt-get install without -y flag will hang waiting for user input";
constexpr std::string_view kDf015Gribe =
    "apt-get install without -y? Your build is going to sit there, patiently waiting for a 'yes' that will never "
    "come, like a golden retriever waiting for an owner who's on a cruise ship.";

// An optional "+" and one or more ASCII digits with a value of 0 to 255, at least 2.
bool is_quiet_level_two(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255) return false;
    }
    return value >= 2;
}

bool is_short_option_cluster(std::string_view word) {
    return word.size() >= 2 && word.starts_with('-') && !word.starts_with("--");
}

bool answers_prompt(std::string_view word, std::string_view next) {
    if (word == "--yes" || word == "--assume-yes") return true;
    if (is_short_option_cluster(word)) {
        const std::string_view letters = word.substr(1);
        if (contains(letters, "y") || std::count(letters.begin(), letters.end(), 'q') >= 2) return true;
    }
    if (word.starts_with("-q=") && is_quiet_level_two(word.substr(3))) return true;
    if (word.starts_with("--quiet=") && is_quiet_level_two(word.substr(8))) return true;
    return (word == "-q" || word == "--quiet") && is_quiet_level_two(next);
}

// True when an apt install of the RUN (its `arguments` and their apt
// install commands) would stop at apt's prompt.
bool install_waits_for_answer(std::string_view text, const std::vector<AptInstallInvocation>& invocations) {
    if (invocations.empty() || contains(text, "DEBIAN_FRONTEND=noninteractive")) return false;
    return std::any_of(invocations.begin(), invocations.end(),
                       [](const AptInstallInvocation& invocation) { return !has_apt_yes_flag(invocation.words); });
}

RunAptInstalls compute_run_apt_installs(const std::vector<Instruction>& instructions) {
    RunAptInstalls installs(instructions.size());
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& run = instructions[i];
        if (run.keyword != "RUN" || !words->may_hold(run, PackageWord::kApt)) continue;
        const RunScriptView script(run);
        installs[i] = apt_install_invocations(script.text());
        // Kept beyond the script: words as views into the RUN's own texts.
        for (AptInstallInvocation& invocation : installs[i]) {
            for (std::string_view& word : invocation.words) word = script.lasting_view(word);
        }
    }
    return installs;
}

// `script` as the command-position test reads it, of the same length: its
// multi-line arrays masked and escaped line breaks blanked. Both need a line
// feed, so a script without one is read as it stands.
std::string_view command_text(std::string_view script, std::string& storage) {
    if (script.find('\n') == std::string_view::npos) return script;
    storage = mask_shell_arrays(script);
    blank_escaped_line_breaks(storage);
    return storage;
}

// The invocation of a command segment, read at the first apt word at a
// command position of `commands` (the segment as command_text reads it).
std::optional<AptInstallInvocation> invocation_in_segment(std::string_view segment, std::string_view commands) {
    // Both words are exact, so a segment without both texts needs no search.
    if (!contains(segment, "apt") || !contains(segment, "install")) return std::nullopt;
    const std::optional<ByteRange> apt = apt_command_words(NameCase::Exact).find(commands);
    if (!apt) return std::nullopt;
    AptInstallInvocation invocation;
    invocation.words = split_white_space(segment.substr(apt->end));
    const auto install = std::find(invocation.words.begin(), invocation.words.end(), "install");
    if (install == invocation.words.end()) return std::nullopt;
    invocation.install_index = static_cast<std::size_t>(install - invocation.words.begin());
    return invocation;
}

std::shared_ptr<const RunAptInstalls> share_run_apt_installs(const std::vector<Instruction>& instructions) {
    return std::make_shared<const RunAptInstalls>(compute_run_apt_installs(instructions));
}

// An APT::Get::Assume-Yes setting in the text: its value, when there is one.
std::optional<bool> assume_yes_setting(std::string_view text) {
    if (!may_contain_ignoring_case(text, "APT::Get::Assume-Yes")) return std::nullopt;
    static const Regex setting(R"((?i)APT::Get::Assume-Yes[\s=\"']+(true|false|1|0))");
    const std::optional<RegexCaptures> found = setting.captures(text);
    if (!found) return std::nullopt;
    const std::string value = ascii_lower(found->get(1)->text);
    return value == "1" || value == "true";
}

// The first apt word at a command position (caseless, in `raw` as
// command_search_text reads it) of an install command without a yes flag;
// else the whole RUN. A command runs from an apt word with an install word
// after it to the next ";", "&" or "|": the segment's first apt word starts
// it, as no later apt word of the segment has more text after it. Searching
// per segment keeps long segments of apt words linear.
Span df015_location(std::string_view source, const Instruction& run) {
    static const Regex install_word(R"((?i)\binstall\b)");
    const std::string text = command_search_text(run);
    std::size_t offset = 0;
    for (const std::string_view segment : split_at_separator_characters(text)) {
        const std::optional<ByteRange> apt = apt_command_words(NameCase::Ignored).find(segment);
        if (apt && install_word.is_match(segment, apt->end) &&
            !has_apt_yes_flag(split_white_space(segment.substr(apt->start)))) {
            return raw_range_span(source, run, offset + apt->start, offset + apt->end);
        }
        offset += segment.size() + 1;
    }
    return run.span;
}

}  // namespace

const CommandWordPattern& apt_command_words(NameCase name_case) {
    static constexpr std::string_view kNames[] = {"apt-get", "apt"};
    static const CommandWordPattern exact(kNames, NameCase::Exact);
    static const CommandWordPattern caseless(kNames, NameCase::Ignored);
    return name_case == NameCase::Exact ? exact : caseless;
}

std::optional<AptInstallInvocation> apt_install_invocation(std::string_view segment) {
    std::string storage;
    return invocation_in_segment(segment, command_text(segment, storage));
}

std::vector<AptInstallInvocation> apt_install_invocations(std::string_view script) {
    std::vector<AptInstallInvocation> invocations;
    std::string storage;
    std::optional<std::string_view> commands;  // read once a segment may be an install
    // Only a segment holding "apt" can be one.
    any_separator_piece_holding(script, "apt", [&](std::string_view segment) {
        if (!contains(segment, "install")) return false;
        if (!commands) commands = command_text(script, storage);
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
    const std::string_view commands = command_text(script, storage);
    const CommandWordPattern& apt = apt_command_words(NameCase::Exact);
    for (std::optional<ByteRange> word = apt.find(commands); word; word = apt.find(commands, word->end)) {
        std::size_t next = word->end;
        while (const std::size_t blank = white_space_length_at(commands, next)) next += blank;
        const std::string_view rest = commands.substr(next);
        constexpr std::string_view kInstall = "install";
        if (rest.starts_with(kInstall) && (rest.size() == kInstall.size() || white_space_length_at(rest, kInstall.size()) > 0)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<const RunAptInstalls> run_apt_install_invocations(const std::vector<Instruction>& instructions) {
    return LintScope::shared(instructions, share_run_apt_installs);
}

bool has_apt_yes_flag(const std::vector<std::string_view>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-") continue;
        const std::string_view next = i + 1 < words.size() ? words[i + 1] : std::string_view{};
        if (answers_prompt(words[i], next)) return true;
    }
    return false;
}

// DF015: an apt-get install that would wait for an answer: no -y, no Assume-Yes in the stage.
std::vector<Finding> check_df015(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    StageWalk<bool> assume_yes;  // per stage: whether APT::Get::Assume-Yes is on
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const std::shared_ptr<const RunAptInstalls> installs = run_apt_install_invocations(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "FROM") {
            const std::optional<FromArguments> from = parse_from_arguments(instruction.arguments);
            if (!from) continue;  // a FROM without an image changes nothing
            const bool* earlier = assume_yes.stage_named(from->image);
            assume_yes.start_stage(earlier != nullptr && *earlier, from->alias);
        } else if (instruction.keyword == "RUN" && words->may_hold_ignoring_case(instruction, PackageWord::kApt)) {
            // Both the setting and an apt install name apt.
            const std::string_view text = instruction.arguments;
            if (const std::optional<bool> setting = assume_yes_setting(text)) assume_yes.state() = *setting;
            if (!assume_yes.state() && install_waits_for_answer(text, (*installs)[i])) {
                findings.push_back(kDf015.finding(df015_location(source, instruction),
                                                  kDf015Message, kDf015Gribe));
            }
        }
        assume_yes.record();
    }
    return findings;
}

}  // namespace kilnar
