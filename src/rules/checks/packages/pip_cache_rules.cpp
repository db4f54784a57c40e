// pip and uv cache check: a Python package install in an image-reaching
// stage that leaves the installer's download cache in the layer.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/cache_mounts.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/env_assignments.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/image_reaching_stages.hpp"
#include "rules/analysis/package_words.hpp"
#include "rules/analysis/path_removal.hpp"
#include "rules/analysis/python_installs.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/occurrence_index.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf030 = catalogue_row("DF030");

// The settings in force, followed through ENV and into stages built FROM a
// named stage by a StageWalk that compares stage names byte for byte.
struct CacheSettings {
    bool pip_no_cache = false;  // PIP_NO_CACHE_DIR set to a value pip accepts
    // UV_CACHE_DIR, none when absent; shared, as the walk copies the settings
    // into a named stage's record after each of its instructions.
    std::shared_ptr<const std::string> uv_cache_dir;
};

// pip turns its cache off for any boolean word it can read in
// PIP_NO_CACHE_DIR, false ones included ("off", "0"); a value it cannot read
// makes it fail, so the word is checked, not its truth.
bool pip_reads_as_boolean(std::string_view value) {
    static constexpr std::string_view kBooleans[] = {"y", "yes", "t", "true",  "on",  "1",
                                                     "n", "no",  "f", "false", "off", "0"};
    const std::string lower = ascii_lower(value);
    return std::find(std::begin(kBooleans), std::end(kBooleans), lower) != std::end(kBooleans);
}

void apply_env(CacheSettings& settings, const Instruction& env) {
    for (const EnvAssignment& assignment : env_assignments(env.words)) {
        if (assignment.key == "UV_CACHE_DIR") {
            settings.uv_cache_dir = std::make_shared<const std::string>(trim_quotes(assignment.value));
        } else if (assignment.key == "PIP_NO_CACHE_DIR") {
            settings.pip_no_cache = pip_reads_as_boolean(assignment.value);
        }
    }
}

// The alias word: the word after the first word "as" (any ASCII case).
std::optional<std::string> stage_alias_word(const Instruction& from) {
    for (std::size_t i = 0; i < from.words.size(); ++i) {
        if (!ascii_iequals(from.words[i].value, "as")) continue;
        if (i + 1 < from.words.size()) return std::string(from.words[i + 1].value);
        return std::nullopt;
    }
    return std::nullopt;
}

// A FROM without an image word starts from no settings, like one that names
// no recorded stage.
void apply_from(StageWalk<CacheSettings>& walk, const Instruction& from) {
    const std::optional<FromArguments> arguments = parse_from_arguments(from.arguments);
    const CacheSettings* earlier = arguments ? walk.stage_named(arguments->image) : nullptr;
    const std::optional<std::string> alias = stage_alias_word(from);
    walk.start_stage(earlier ? *earlier : CacheSettings{},
                     alias ? std::optional<std::string_view>(*alias) : std::nullopt);
}

// Whether [start, end) of the text holds pip's --no-cache-dir, which pip
// also takes abbreviated: "--no-cache" and every longer prefix of it, given
// the occurrences of "--no-cache".
bool turns_pip_cache_off(std::string_view text, const OccurrenceIndex& no_cache, std::size_t start, std::size_t end) {
    static constexpr std::string_view kOption = "--no-cache-dir";
    static constexpr std::size_t kShortest = std::string_view("--no-cache").size();
    for (std::optional<std::size_t> at = no_cache.first_within(start, end); at;
         at = no_cache.first_within(*at + 1, end)) {
        const std::string_view rest = text.substr(*at, end - *at);
        if (rest.starts_with(kOption)) return true;
        std::size_t length = kShortest;
        while (length < kOption.size() && length < rest.size() && rest[length] == kOption[length]) ++length;
        const bool word_ends = length == rest.size() ||
                               !(is_ascii_alphanumeric(rest[length]) || rest[length] == '-' || rest[length] == '_');
        if (word_ends) return true;
    }
    return false;
}

// Whether PIP_NO_CACHE_DIR is set to a value pip reads for an install at `start`
// of the text whose command begins at `command_start`: as an assignment
// before the command word (`PIP_NO_CACHE_DIR=1 pip install x`), or exported
// by an earlier command of the RUN.
bool sets_pip_no_cache(std::string_view text, std::size_t command_start, std::size_t start) {
    static constexpr std::string_view kName = "PIP_NO_CACHE_DIR=";
    for (std::size_t at = text.find(kName); at != std::string_view::npos && at < start; at = text.find(kName, at + 1)) {
        const std::string_view before = trim_ascii_white_space_end(text.substr(0, at));
        if (!before.empty() && !is_ascii_white_space(text[at - 1]) && before.back() != ';' && before.back() != '&') {
            continue;  // inside another word
        }
        const std::string_view rest = text.substr(at + kName.size());
        const std::string_view value = rest.substr(0, std::min(rest.find_first_of(" \t\n;&|"), rest.size()));
        if (!pip_reads_as_boolean(trim_quotes(value))) continue;
        if (at >= command_start || before.ends_with("export")) return true;
    }
    return false;
}

// The number of the first install of the RUN that nothing keeps from leaving
// its cache behind, and whether it is a uv install.
struct UncoveredInstall {
    std::size_t match = 0;
    bool uv = false;
};

std::optional<UncoveredInstall> first_uncovered_install(const Instruction& run, const CacheSettings& settings) {
    const std::string_view text = run.arguments;
    const std::vector<PythonInstallMatch> matches =
        python_install_matches(python_install_expression(PipxInstalls::Excluded), text);
    if (matches.empty()) return std::nullopt;

    const bool pip_cleanup = contains(text, "pip cache purge") || removes_path(text, "/root/.cache/pip") ||
                             removes_path(text, "/root/.cache") || settings.pip_no_cache;
    const bool uv_cleanup = contains(text, "uv cache clean");
    const std::vector<std::string> targets = run_mount_flags(run.flags);
    const bool pip_mount = mount_targets_tool_cache(targets, "pip");
    const bool uv_mount = mount_targets_tool_cache(targets, "uv") ||
                          (settings.uv_cache_dir && mount_targets_cover(targets, *settings.uv_cache_dir));

    SegmentCursor segments(text);
    QuotedTextCursor quoted(text);
    const OccurrenceIndex no_cache(text, "--no-cache");
    for (std::size_t number = 0; number < matches.size(); ++number) {
        // The tail: from the match to the end of its command segment.
        const std::size_t start = matches[number].start;
        const std::optional<ByteRange> segment = segments.segment_at(start);
        if (!segment) continue;
        if (matches[number].uv) {
            if (uv_cleanup || uv_mount || no_cache.occurs_within(start, segment->end)) continue;
        } else if (pip_cleanup || pip_mount || turns_pip_cache_off(text, no_cache, start, segment->end) ||
                   sets_pip_no_cache(text, segment->start, start)) {
            continue;
        }
        // Asked last: only an install that nothing covers needs its quoting.
        if (quoted.inert_at(start)) continue;
        return UncoveredInstall{number, matches[number].uv};
    }
    return std::nullopt;
}

// Where the first install word after the installer word at `installer`
// ends, in the same command (before a separator or the line's end), when it
// stands as a word of its own.
std::optional<std::uint64_t> install_word_end(std::string_view source, const Span& installer) {
    if (installer.end_offset > source.size()) return std::nullopt;
    const std::string_view after = source.substr(installer.end_offset);
    const std::string command = ascii_lower(after.substr(0, after.find_first_of(";&|\n")));
    for (std::size_t at = command.find("install"); at != std::string::npos; at = command.find("install", at + 1)) {
        const std::size_t end = at + 7;
        const bool starts_word = at == 0 || command[at - 1] == ' ' || command[at - 1] == '\t';
        const bool ends_word = end == command.size() || command[end] == ' ' || command[end] == '\t' ||
                               command[end] == '\r' || command[end] == '\\';
        if (starts_word && ends_word) return installer.end_offset + end;
    }
    return std::nullopt;
}

}  // namespace

// DF030: a pip or uv pip install that leaves its cache in an image layer.
std::vector<Finding> check_df030(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    // Every install names pip: a file without it needs neither its stages nor its settings.
    const std::shared_ptr<const PackageWords> words = run_package_words(instructions);
    const auto may_name_pip = [&](const Instruction& run) {
        return words->may_hold_ignoring_case(run, PackageWord::kPip);
    };
    if (std::none_of(instructions.begin(), instructions.end(), may_name_pip)) return findings;
    const std::vector<const Instruction*> reaching_runs =
        image_reaching_runs(instructions, package_cleanup_analysis(instructions));
    std::size_t next_reaching = 0;  // both lists are in file order
    StageWalk<CacheSettings> walk(AliasCase::Exact);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "ENV") {
            apply_env(walk.state(), instruction);
        } else if (instruction.keyword == "FROM") {
            apply_from(walk, instruction);
        } else if (next_reaching < reaching_runs.size() && reaching_runs[next_reaching] == &instruction) {
            ++next_reaching;
            std::optional<UncoveredInstall> install;
            if (may_name_pip(instruction)) {
                install = first_uncovered_install(instruction, walk.state());
            }
            if (install) {
                const Regex& expression = python_install_expression(PipxInstalls::Excluded);
                const Span span = install_match_span(source, instruction, expression, install->match);
                Finding finding = kDf030.finding(
                    span,
                    install->uv ? CompactText("uv pip install without --no-cache wastes space in the image layer")
                                : CompactText("pip install without --no-cache-dir wastes space in the image layer"),
                    "pip install without --no-cache-dir? You're carrying around a pip cache in your production image "
                    "like a tourist with a suitcase full of hotel shampoos. You don't need those. Add the "
                    "installer-specific no-cache flag.");
                // The span is the installer word; the flag follows the
                // install word after it, in the same command.
                if (std::optional<std::uint64_t> at = install_word_end(source, span); at && span != instruction.span) {
                    const std::string_view flag = install->uv ? " --no-cache" : " --no-cache-dir";
                    finding = std::move(finding).with_fix(
                        safe_fix("Add" + std::string(flag), {insertion(*at, std::string(flag))}));
                }
                findings.push_back(std::move(finding));
            }
        }
        walk.record();
    }
    return findings;
}

}  // namespace kilnar
