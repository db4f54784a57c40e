// Runtime user and privilege checks: the identity the final stage runs as,
// its default command, sudo in RUN and high-UID useradd without -l.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "fast/fast_path.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf002 = catalogue_row("DF002");
constexpr const Rule& kDf010 = catalogue_row("DF010");
constexpr const Rule& kDf020 = catalogue_row("DF020");
constexpr const Rule& kDf036 = catalogue_row("DF036");
constexpr const Rule& kDf064 = catalogue_row("DF064");

// The runtime state of the last stage after the last instruction. Absent
// without FROM, or when a FROM has no image word. An earlier stage reaches
// the result only through an image word that names its alias.
std::optional<StageRuntimeState> final_stage_user(const std::vector<Instruction>& instructions) {
    StageWalk<StageRuntimeState> walk;
    FromExpansion from_words(instructions);
    bool in_stage = false;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = from_words.parse(instruction.arguments);
            if (!from) return std::nullopt;
            walk.start_stage(classify_base_image(from->image, walk.table()), from->alias);
            in_stage = true;
        } else if (!in_stage) {
            continue;
        } else {
            apply_runtime_instruction(walk.state(), instruction);
        }
        walk.record();
    }
    if (!in_stage) return std::nullopt;
    return walk.state();
}

}  // namespace

// DF002: a final stage whose last USER is root.
std::vector<Finding> check_df002(const std::vector<Instruction>& instructions, std::string_view) {
    const auto state = final_stage_user(instructions);
    if (!state || !state->user || !is_root_user(state->user->name)) return {};
    return {kDf002.finding_at_line(
        state->user->line, "Container is explicitly set to run as root",
        "Congratulations, you're running as root. Your security team is crying, your CISO is drafting a "
        "strongly-worded email, and a hacker somewhere just smiled.")};
}

// DF020: a final stage without USER: one finding for the file.
std::vector<Finding> check_df020(const std::vector<Instruction>& instructions, std::string_view) {
    const auto state = final_stage_user(instructions);
    if (!state || state->user) return {};
    if (state->from_scratch && !state->has_default_command) return {};  // an image that never runs
    if (state->from_scratch) {
        return {kDf020.finding_for_file(
            "No USER instruction found \u2014 container will run as root by default",
            "The final stage has no USER, so its process runs as root. Declare the intended runtime identity "
            "explicitly.")};
    }
    return {kDf020.finding_for_file(
        "No USER declared in the final stage \u2014 the runtime user depends on the base image",
        "The runtime identity comes from external image metadata. Declare USER explicitly if that dependency is "
        "unintended.")};
}

// DF036: a final stage without CMD or ENTRYPOINT, in a file of three instructions or more.
std::vector<Finding> check_df036(const std::vector<Instruction>& instructions, std::string_view) {
    const auto state = final_stage_user(instructions);
    if (!state || instructions.size() < 3 || state->has_default_command) return {};
    if (state->from_scratch) {
        return {kDf036.finding_for_file(
            "No CMD or ENTRYPOINT defined \u2014 the container has no default command",
            "The final stage has no default process. Add one if this stage is intended to run.")};
    }
    return {kDf036.finding_for_file(
        "No CMD or ENTRYPOINT declared in the final stage \u2014 the default command depends on the base image",
        "This stage inherits its default process from external image metadata. Declare it explicitly if that "
        "dependency is unintended.")};
}

// DF010: sudo in a RUN that does not run as a declared non-root user.
// sudo is only judged by the user the build runs as at that RUN: a declared
// non-root user may need it; root (declared, or a scratch stage) never does;
// without any USER it depends on the base image.
std::vector<Finding> check_df010(const std::vector<Instruction>& instructions, std::string_view source) {
    static const ShellCommand sudo("sudo");
    std::vector<Finding> findings;
    StageWalk<StageRuntimeState> walk;
    FromExpansion from_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            if (const auto from = from_words.parse(instruction.arguments)) {
                walk.start_stage(classify_base_image(from->image, walk.table()), from->alias);
            }
        } else if (instruction.keyword == "USER") {
            apply_runtime_instruction(walk.state(), instruction);
        } else if (instruction.keyword == "RUN") {
            const StageRuntimeState& state = walk.state();
            const RunScriptView run_script(instruction);
            const std::string_view script = run_script.text();
            if (contains(script, "sudo") && script_invokes_command(script, sudo) &&
                !(state.user && !is_root_user(state.user->name))) {
                const bool known_root = state.user || state.from_scratch;
                const Span span = command_invocation_span(source, instruction, sudo);
                constexpr std::string_view gribe =
                    "Use sudo only when the effective build user is non-root; otherwise invoke the command directly.";
                // With no USER and an outside base image, the build user is
                // not known here, so the sudo may be needed: info, not warning.
                findings.push_back(
                    known_root ? kDf010.finding(span, "sudo used while the build is already running as root", gribe)
                               : kDf010.finding(Severity::Info, span,
                                                "sudo use depends on the external base image's runtime user", gribe));
            }
        }
        walk.record();
    }
    return findings;
}

namespace {

// A command separator standing as a word of its own; glued to another word
// ("app;") it is only part of that argument.
bool is_command_separator(std::string_view word) { return word == ";" || word == "|" || word == "&&" || word == "||"; }

// An unsigned 64-bit decimal number, one leading "+" allowed.
std::optional<std::uint64_t> parse_uid(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_high_uid(std::string_view value) {
    const auto uid = parse_uid(value);
    return uid && *uid > 99999;
}

bool skips_lastlog(std::string_view argument) { return argument == "-l" || argument == "--no-log-init"; }

bool is_useradd_word(std::string_view word) {
    const std::size_t slash = word.rfind('/');
    return (slash == std::string_view::npos ? word : word.substr(slash + 1)) == "useradd";
}

// True when some useradd invocation in the RUN sets a UID above 99999
// without -l / --no-log-init among its own arguments (the words up to the
// next separator word). "-u" and "--uid" take the next word as their value.
//
// One backward pass: high_uid_from[p] tells whether scanning arguments from
// word p to the separator finds a high UID, so each invocation is judged at
// once instead of rescanning the rest of its command.
// Fast path kept: the plain form rescans the arguments for each useradd word, quadratic in them.
bool runs_useradd_with_high_uid(const Instruction& run) {
    if (!contains(run.arguments, "useradd")) return false;
    const std::vector<std::string_view> words = split_white_space(run.arguments);
    std::vector<bool> high_uid_from(words.size() + 1, false);
    bool lastlog_skipped_later = false;  // a -l after this word, before the separator
    for (std::size_t p = words.size(); p-- > 0;) {
        const std::string_view word = words[p];
        if (is_command_separator(word)) {
            lastlog_skipped_later = false;
            continue;  // high_uid_from[p] stays false: the scan ends here
        }
        if (is_useradd_word(word) && !lastlog_skipped_later && high_uid_from[p + 1]) return true;
        const bool has_value = p + 1 < words.size() && !is_command_separator(words[p + 1]);
        if (word == "--uid" || word == "-u") {
            high_uid_from[p] = has_value && (is_high_uid(words[p + 1]) || high_uid_from[p + 2]);
        } else if (word.starts_with("--uid=")) {
            high_uid_from[p] = is_high_uid(word.substr(6)) || high_uid_from[p + 1];
        } else if (word.size() > 2 && word.starts_with("-u")) {
            high_uid_from[p] = is_high_uid(word.substr(2)) || high_uid_from[p + 1];
        } else {
            high_uid_from[p] = high_uid_from[p + 1];
        }
        lastlog_skipped_later = lastlog_skipped_later || skips_lastlog(word);
    }
    return false;
}

// The plain form of runs_useradd_with_high_uid: every useradd word rescans
// its arguments up to the next separator word.
bool runs_useradd_with_high_uid_by_definition(std::string_view arguments) {
    // A UID above 99999 that fits 64 bits: six digits or more without leading zeros.
    const auto high = [](std::string_view v) {
        if (v.starts_with('+')) v.remove_prefix(1);
        if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos) return false;
        v.remove_prefix(std::min(v.find_first_not_of('0'), v.size()));
        return v.size() > 5 && (v.size() < 20 || (v.size() == 20 && v <= "18446744073709551615"));
    };
    const std::vector<std::string_view> words = split_white_space(arguments);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t slash = words[i].rfind('/');
        if ((slash == std::string_view::npos ? words[i] : words[i].substr(slash + 1)) != "useradd") continue;
        std::vector<std::string_view> args;
        for (std::size_t j = i + 1; j < words.size() && !is_command_separator(words[j]); ++j) args.push_back(words[j]);
        if (std::find(args.begin(), args.end(), "-l") != args.end() ||
            std::find(args.begin(), args.end(), "--no-log-init") != args.end()) {
            continue;
        }
        for (std::size_t j = 0; j < args.size(); ++j) {
            const std::string_view a = args[j];
            if (a == "-u" || a == "--uid") {
                if (j + 1 < args.size() && high(args[++j])) return true;
            } else if (a.starts_with("--uid=")) {
                if (high(a.substr(6))) return true;
            } else if (a.size() > 2 && a.starts_with("-u") && high(a.substr(2))) {
                return true;
            }
        }
    }
    return false;
}

const FastPathPair kHighUidUseraddPair(
    "HighUidUseradd", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"useradd ",
                                        "/usr/sbin/useradd ",
                                        "-u ",
                                        "--uid ",
                                        "100000 ",
                                        "5 ",
                                        "-u100000 ",
                                        "--uid=100000 ",
                                        "--uid=1 ",
                                        "-l ",
                                        "--no-log-init ",
                                        "; ",
                                        "&& ",
                                        "|| ",
                                        "| ",
                                        "app; ",
                                        "+100000 ",
                                        "-u+200000 ",
                                        "-lm "};
    },
    [](std::string_view arguments) {
        Instruction run;
        run.keyword = "RUN";
        run.arguments = arguments;
        return runs_useradd_with_high_uid(run);
    },
    [](std::string_view arguments) { return runs_useradd_with_high_uid_by_definition(arguments); });

}  // namespace

// DF064: useradd with a high UID and without -l.
std::vector<Finding> check_df064(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) {
        // The test's own first step, here too: most RUNs fail it, and the test
        // is not inlined (its pair calls it as well).
        if (!contains(run->arguments, "useradd") || !runs_useradd_with_high_uid(*run)) continue;
        Finding finding = kDf064.finding_at_line(
            run->line, "useradd without -l flag \u2014 high UIDs create oversized /var/log/lastlog entries",
            "useradd without -l (--no-log-init): with a high UID, this creates a sparse file in /var/log/lastlog that "
            "can balloon your image size by gigabytes. Add -l or use --no-log-init.");
        static constexpr std::string_view kUseradd[] = {"useradd "};
        if (std::vector<FixEdit> edits = insertions_after(*run, kUseradd, " -l"); !edits.empty()) {
            finding = std::move(finding).with_fix(safe_fix("Add -l", std::move(edits)));
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

}  // namespace kilnar
