// apt non-interactive install check (DF015).
#include <algorithm>

#include "fast/fast_path.hpp"
#include "parser/parser.hpp"
#include "rules/analysis/apt_installs.hpp"
#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/fix_edits.hpp"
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

// The words of an apt command from its apt word on: an install that neither
// answers the prompt nor only simulates asks.
bool waits_for_answer(const std::vector<std::string_view>& words) {
    return !has_apt_yes_flag(words) && !is_apt_simulation(words);
}

// True when an apt install of the RUN (its `arguments` and their apt
// install commands) would stop at apt's prompt.
bool install_waits_for_answer(std::string_view text, const std::vector<AptInstallInvocation>& invocations) {
    if (invocations.empty() || contains(text, "DEBIAN_FRONTEND=noninteractive")) return false;
    return std::any_of(invocations.begin(), invocations.end(),
                       [](const AptInstallInvocation& invocation) { return !has_apt_yes_flag(invocation.words); });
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
// it, as no later apt word of the segment has more text after it; a line of
// a here-document body ends it as ";" would. Searching
// per segment keeps long segments of apt words linear.
// Fast path kept: the plain form rescans a segment from each apt word in it, quadratic in them.
Span df015_location(std::string_view source, const Instruction& run) {
    static const Regex install_word(R"((?i)\binstall\b)");
    // The RUN keyword may stand before a command word only at a line start
    // of the text: at a segment's start after a separator, a RUN word is a
    // command of that name.
    static const Regex run_word(R"((?i)^\s*RUN(?=\s|$))");
    const std::string text = command_search_text(run);
    std::size_t offset = 0;
    for (const std::string_view segment : split_at_separator_characters(text)) {
        std::size_t from = 0;
        if (offset > 0 && ascii_icontains(segment, "run")) {
            if (const std::optional<RegexMatch> word = run_word.find(segment)) from = word->end;
        }
        const std::optional<ByteRange> apt = apt_command_words(NameCase::Ignored).find(segment, from);
        if (apt && install_word.is_match(segment, apt->end) &&
            waits_for_answer(split_white_space(segment.substr(apt->start)))) {
            return raw_range_span(source, run, offset + apt->start, offset + apt->end);
        }
        offset += segment.size() + 1;
    }
    return run.span;
}

// The plain form of df015_location: the single install pattern, which
// rescans a command segment from every apt word in it.
Span df015_location_by_pattern(std::string_view source, const Instruction& run) {
    static const Regex install(
        R"((?im)(?:\A\s*RUN(?:\s+--[^\s]+)*\s+|[;&|()]\s*|^\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))"
        R"((?:[A-Za-z_][A-Za-z0-9_]*=\S*\s+)*(?:sudo(?:\s+-\S+)*\s+)?)"
        R"((?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?)"
        R"((?P<apt>apt(?:-get)?)(?=\s|$)(?P<body>[^;&|\n]*\binstall\b[^;&|\n]*))");
    const std::string text = command_search_text(run);
    for (const RegexCaptures& match : install.captures_all(text)) {
        const RegexMatch apt = *match.name("apt");
        if (waits_for_answer(
                split_white_space(std::string_view(text).substr(apt.start, match.whole().end - apt.start)))) {
            return raw_range_span(source, run, apt.start, apt.end);
        }
    }
    return run.span;
}

// The location of each RUN of a file made of the text that the check
// reports (the only RUNs it locates), where it is not the whole RUN.
template <typename Locate>
std::vector<std::optional<Span>> df015_locations(std::string_view text, Locate&& locate) {
    const std::string source = "FROM a\nRUN " + std::string(text) + "\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    std::vector<std::optional<Span>> locations;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "RUN") continue;
        if (check_df015({instructions.front(), instruction}, source).empty()) continue;
        const Span span = locate(source, instruction);
        locations.push_back(span == instruction.span ? std::nullopt : std::optional<Span>(span));
    }
    return locations;
}

const FastPathPair kDf015LocationPair(
    "Df015Location", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"apt ",        "apt-get ", "APT ", "install ",  "install", "INSTALL ",
                                        "-y ",         "-q ",      "2 ",   "apt-getx ", "sudo ",   "A=1 ",
                                        "\\\n# -y\n ", "--yes ",   "-qq ", "<<E\n",     "\n",      "&&\n"};
    },
    [](std::string_view text) { return df015_locations(text, df015_location); },
    [](std::string_view text) { return df015_locations(text, df015_location_by_pattern); });

}  // namespace

// DF015: an apt-get install that would wait for an answer: no -y, no Assume-Yes in the stage.
std::vector<Finding> check_df015(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    StageWalk<bool> assume_yes;  // per stage: whether APT::Get::Assume-Yes is on
    FromExpansion from_words(instructions);
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const std::shared_ptr<const RunAptInstalls> installs = run_apt_install_invocations(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "FROM") {
            const std::optional<FromArguments> from = from_words.parse(instruction.arguments);
            if (!from) continue;  // a FROM without an image changes nothing
            const bool* earlier = assume_yes.stage_named(from->image);
            assume_yes.start_stage(earlier != nullptr && *earlier, from->alias);
        } else if (instruction.keyword == "RUN" && words->may_hold_ignoring_case(instruction, PackageWord::kApt)) {
            // Both the setting and an apt install name apt.
            const std::string_view text = instruction.arguments;
            if (const std::optional<bool> setting = assume_yes_setting(text)) assume_yes.state() = *setting;
            if (!assume_yes.state() && install_waits_for_answer(text, (*installs)[i])) {
                const Span location = df015_location(source, instruction);
                Finding finding = kDf015.finding(location, kDf015Message, kDf015Gribe);
                // Located at its apt word: the yes flag goes right after it.
                if (location != instruction.span) {
                    finding = std::move(finding).with_fix(safe_fix("Add -y", {insertion(location.end_offset, " -y")}));
                }
                findings.push_back(std::move(finding));
            }
        }
        assume_yes.record();
    }
    return findings;
}

}  // namespace kilnar
