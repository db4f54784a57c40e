#include "rules/analysis/package_cleanup.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <utility>

#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/shell_text.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/finding.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

struct CleanupStage {
    std::optional<std::size_t> base_stage;  // the earlier stage this one is built FROM
    bool has_alias = false;
};

using StageAliases = std::map<std::string, std::size_t, std::less<>>;

struct StageTableResult {
    std::vector<CleanupStage> stages;
    StageAliases aliases;  // lower-cased alias -> the last stage that has it
};

// An optional "+" and one or more ASCII digits whose value fits 64 bits.
std::optional<std::uint64_t> parse_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A stage alias (any ASCII case) or a stage number below `limit`.
std::optional<std::size_t> resolve_stage_reference(std::string_view text, const StageAliases& aliases,
                                                   std::size_t limit) {
    if (const auto alias = aliases.find(ascii_lower(text)); alias != aliases.end()) return alias->second;
    const std::optional<std::uint64_t> number = parse_decimal(text);
    if (number && *number < limit) return static_cast<std::size_t>(*number);
    return std::nullopt;
}

StageTableResult build_stage_table(const std::vector<Instruction>& instructions) {
    StageTableResult table;
    for (const Instruction* from : instructions_with_keyword(instructions, "FROM")) {
        const std::size_t index = table.stages.size();
        const std::optional<FromArguments> arguments = parse_from_arguments(from->arguments);
        if (!arguments) {
            table.stages.push_back({});
            continue;
        }
        // Resolved before this stage's own alias is recorded: a FROM never names itself.
        table.stages.push_back({resolve_stage_reference(arguments->image, table.aliases, index),
                                arguments->alias.has_value()});
        if (arguments->alias) table.aliases[ascii_lower(*arguments->alias)] = index;
    }
    return table;
}

// The stage a COPY's first "from" flag names, resolved against every alias of the file.
std::optional<std::size_t> copy_from_stage(const Instruction& copy, const StageTableResult& table) {
    for (const InstructionFlag& flag : copy.flags) {
        if (!ascii_iequals(flag.name, "from")) continue;
        if (!flag.value) return std::nullopt;
        return resolve_stage_reference(*flag.value, table.aliases, table.stages.size());
    }
    return std::nullopt;
}

// True when the COPY's first source is the whole file system of its stage.
bool copies_whole_file_system(const Instruction& copy) {
    std::optional<std::string_view> first;
    if (copy.exec_form.is_json()) {
        if (!copy.exec_form.json.empty()) first = copy.exec_form.json.front();
    } else if (copy.words.size() > copy.flags.size()) {
        first = copy.words[copy.flags.size()].value;
    }
    return first && (*first == "/" || *first == "/.");
}

// True when a command can start at `pos`: at the very start of the text, or
// after ";", "&" or "|" and optional white space.
bool command_starts_at(std::string_view text, std::size_t pos) {
    if (pos == 0) return true;
    while (pos > 0) {
        pos = utf8_prev_boundary(text, pos);
        const char32_t c = decode_utf8(text, pos).code_point;
        if (!is_white_space(c)) return c == ';' || c == '&' || c == '|';
    }
    return false;
}

// True when the script starts bash: "bash" in any case, ending a word, at a
// command start or right after a "/.../" path in the same word that begins at
// one. The same as the pattern (?i)(?:^|[;&|]\s*)(?:/[^\s]*/)?bash(?:\s|$),
// without its rescan of the rest of a word from every separator in the word.
bool starts_bash(std::string_view script) {
    static const Regex bash_word(R"((?i)bash(?:\s|$))");
    for (const RegexMatch& match : bash_word.find_all(script)) {
        const std::size_t bash = match.start;
        if (command_starts_at(script, bash)) return true;
        if (bash < 2 || script[bash - 1] != '/') continue;
        // The path's first "/": walk back through the word from before its last one.
        std::size_t pos = bash - 1;
        while (pos > 0) {
            pos = utf8_prev_boundary(script, pos);
            const char32_t c = decode_utf8(script, pos).code_point;
            if (is_white_space(c)) break;
            if (c == '/' && command_starts_at(script, pos)) return true;
        }
    }
    return false;
}

// `text` with the first letter of each "python" word that cannot start a
// match of the "python" branch replaced by "X" (a word character, so word
// boundaries stay), or nothing when there is none. The branch runs from the
// word over anything but ";", "&", "|" and line feeds to white space, "-m",
// "pip" and "install"; that white space may begin at the line feed itself.
// So a word fails exactly when no such white-space run starts between it and
// the next of those characters. No other branch can match any part of such a
// word, so every match of the expression stays the same.
std::optional<std::string> hide_unreachable_python_words(std::string_view text) {
    if (!may_contain_ignoring_case(text, "python")) return std::nullopt;
    static const Regex python_word(R"((?i)\bpython)");
    static const Regex module_install(R"((?i)\s+-m\s+pip\s+install)");
    std::vector<std::size_t> install_starts;  // each begins its whole white-space run
    // The pattern is tried at every white space: only a text holding its words can match.
    if (may_contain_ignoring_case(text, "-m") && may_contain_ignoring_case(text, "pip") &&
        may_contain_ignoring_case(text, "install")) {
        for (const RegexMatch& install : module_install.find_all(text)) install_starts.push_back(install.start);
    }
    std::optional<std::string> hidden;
    std::size_t next_install = 0;
    std::optional<std::size_t> command_end;  // the first ";", "&", "|" or line feed at or after the word
    for (const RegexMatch& word : python_word.find_all(text)) {
        if (!command_end || word.start > *command_end) {
            command_end = std::min(text.find_first_of(";&|\n", word.start), text.size());
        }
        while (next_install < install_starts.size() && install_starts[next_install] < word.start) ++next_install;
        if (next_install < install_starts.size() && install_starts[next_install] <= *command_end) continue;
        if (!hidden) hidden = std::string(text);
        (*hidden)[word.start] = 'X';
    }
    return hidden;
}

// The stretch of `text` that holds every match of a Python install
// expression. Each match holds "pip" (any case), at most one "3" or "x",
// white space and "install", with no ";", "&" or "|" between the match's
// start and that "pip"; so every match starts after the last of those bytes
// before the first such "pip ... install", and ends by the end of the last
// one. White space is taken broadly, so no such install is missed. A text
// holding a long s, which caselessly matches the "s" of "install", is taken
// whole. Nothing when the text holds no such install.
std::optional<ByteRange> python_install_window(std::string_view text) {
    if (contains(text, "\u017F")) return ByteRange{0, text.size()};
    std::optional<ByteRange> window;
    for (std::size_t pip = ascii_ifind(text, "pip"); pip != std::string_view::npos;
         pip = ascii_ifind(text, "pip", pip + 3)) {
        std::size_t pos = pip + 3;
        if (pos < text.size() && (text[pos] == '3' || text[pos] == 'x' || text[pos] == 'X')) ++pos;
        const std::size_t blank = pos;
        while (pos < text.size() && may_be_pattern_white_space(text[pos])) ++pos;
        if (pos == blank || !ascii_istarts_with(text.substr(pos), "install")) continue;
        if (!window) {
            const std::size_t separator = text.find_last_of(";&|", pip);
            window = ByteRange{separator == std::string_view::npos ? 0 : separator + 1, 0};
        }
        window->end = pos + 7;
    }
    return window;
}

}  // namespace

bool StageSet::insert(std::size_t stage) {
    if (stage >= members_.size()) members_.resize(stage + 1, false);
    if (members_[stage]) return false;
    members_[stage] = true;
    ++count_;
    return true;
}

namespace {

StageSet compute_package_cleanup_analysis(const std::vector<Instruction>& instructions) {
    const StageTableResult table = build_stage_table(instructions);
    const std::size_t stage_count = table.stages.size();
    StageSet reaching;
    if (stage_count == 0) return reaching;

    std::vector<bool> referenced(stage_count, false);
    for (const CleanupStage& stage : table.stages) {
        if (stage.base_stage) referenced[*stage.base_stage] = true;
    }
    // Per stage, the stages its whole-file-system copies bring in.
    std::vector<std::vector<std::size_t>> copied_whole(stage_count);
    const std::vector<std::optional<std::size_t>> stage_of = stage_index_by_instruction(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword != "COPY") continue;
        const std::optional<std::size_t> from = copy_from_stage(instruction, table);
        if (!from) continue;
        referenced[*from] = true;
        if (stage_of[i] && copies_whole_file_system(instruction)) copied_whole[*stage_of[i]].push_back(*from);
    }

    std::vector<std::size_t> pending;
    const auto add = [&](std::size_t stage) {
        if (reaching.insert(stage)) pending.push_back(stage);
    };
    add(stage_count - 1);
    for (std::size_t stage = 0; stage < stage_count; ++stage) {
        if (table.stages[stage].has_alias && !referenced[stage]) add(stage);
    }
    while (!pending.empty()) {
        const std::size_t stage = pending.back();
        pending.pop_back();
        if (table.stages[stage].base_stage) add(*table.stages[stage].base_stage);
        for (const std::size_t copied : copied_whole[stage]) add(copied);
    }
    return reaching;
}

}  // namespace

StageSet stage_cleanup_scan(const std::vector<Instruction>& instructions) {
    const StageTableResult table = build_stage_table(instructions);
    StageSet chain;
    if (table.stages.empty()) return chain;
    std::optional<std::size_t> stage = table.stages.size() - 1;
    while (stage && chain.insert(*stage)) stage = table.stages[*stage].base_stage;
    return chain;
}

StageSet package_cleanup_analysis(const std::vector<Instruction>& instructions) {
    return LintScope::shared(instructions, compute_package_cleanup_analysis);
}

namespace {

std::shared_ptr<const PackageCleanupStages> compute_package_cleanup_stages(
    const std::vector<Instruction>& instructions) {
    return std::make_shared<const PackageCleanupStages>(PackageCleanupStages{
        stage_index_by_instruction(instructions), package_cleanup_analysis(instructions),
        stage_cleanup_scan(instructions)});
}

}  // namespace

std::shared_ptr<const PackageCleanupStages> package_cleanup_stages(const std::vector<Instruction>& instructions) {
    return LintScope::shared(instructions, compute_package_cleanup_stages);
}

StageOfInstructionLookup::StageOfInstructionLookup(const std::vector<Instruction>& instructions,
                                                   CleanupTest cleanup_test)
    : instructions_(instructions), cleanup_test_(std::move(cleanup_test)) {}

bool StageOfInstructionLookup::operator()(std::size_t position) {
    if (!stages_) {
        stages_ = package_cleanup_stages(instructions_);
        for (std::size_t i = 0; i < stages_->stage_of.size(); ++i) {
            const std::optional<std::size_t> stage = stages_->stage_of[i];
            if (!stage) continue;
            if (*stage == stage_cleanups_.size()) stage_cleanups_.push_back({i, i, false, std::nullopt});
            stage_cleanups_[*stage].end = i + 1;
        }
    }
    if (position >= stages_->stage_of.size()) return false;
    const std::optional<std::size_t> stage = stages_->stage_of[position];
    if (!stage || !stages_->image_reaching.contains(*stage)) return false;
    if (stages_->final_chain.contains(*stage)) return true;
    const std::optional<std::size_t> last_cleanup = last_cleanup_in_stage(*stage);
    return !last_cleanup || *last_cleanup <= position;
}

std::optional<std::size_t> StageOfInstructionLookup::last_cleanup_in_stage(std::size_t stage) {
    StageCleanup& entry = stage_cleanups_[stage];
    if (entry.scanned) return entry.last_cleanup;
    entry.scanned = true;
    // From the stage's end backwards: the first hit is the last cleanup.
    for (std::size_t i = entry.end; i > entry.first; --i) {
        const Instruction& instruction = instructions_[i - 1];
        if (instruction.keyword == "RUN" && cleanup_test_(instruction.arguments)) {
            entry.last_cleanup = i - 1;
            break;
        }
    }
    return entry.last_cleanup;
}

std::vector<std::string> run_mount_flags(std::span<const InstructionFlag> flags) {
    std::vector<std::string> targets;
    for (const InstructionFlag& flag : flags) {
        if (flag.name != "mount" || !flag.value) continue;
        if (std::optional<std::string> target = mount_exempts_cache(*flag.value)) targets.push_back(std::move(*target));
    }
    return targets;
}

std::optional<std::string> mount_exempts_cache(std::string_view mount_value) {
    std::string_view type = "bind";
    std::string_view target;
    for (const std::string_view piece : split(mount_value, ',')) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value = piece.substr(equals + 1);
        if (key == "type") {
            type = value;
        } else if (key == "target" || key == "dst" || key == "destination") {
            target = value;
        }
    }
    if ((type == "cache" || type == "tmpfs") && !target.empty()) return std::string(target);
    return std::nullopt;
}

bool mount_targets_cover(const std::vector<std::string>& targets, std::string_view path) {
    for (const std::string& target : targets) {
        std::string_view directory = target;
        while (directory.ends_with('/')) directory.remove_suffix(1);
        if (directory == path) return true;
        if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/') {
            return true;
        }
    }
    return false;
}

bool apt_cache_cleaned(std::string_view script) {
    if (removes_path(script, "/var/lib/apt/lists")) return true;
    if (contains(script, "apt-get")) {
        static const Regex dist_clean(R"(\bapt-get\s+dist-?clean\b)");
        if (dist_clean.is_match(script)) return true;
    }
    // Only bash expands "/var/lib/{apt,dpkg}"; the command using the word is not examined.
    if (!contains(script, "/var/lib/{") || !starts_bash(script)) return false;
    for (const std::string_view word : split_white_space(script)) {
        if (word.starts_with("/var/lib/{") && contains(word, "apt") && contains(word, "}")) return true;
    }
    return false;
}

Span first_listed_text_span(std::string_view source, const Instruction& instruction,
                            const std::vector<std::string_view>& texts) {
    for (const std::string_view text : texts) {
        const std::size_t found = instruction.raw.find(text);
        if (found != std::string::npos) return raw_range_span(source, instruction, found, found + text.size());
    }
    return instruction.span;
}

std::vector<const Instruction*> image_reaching_runs(const std::vector<Instruction>& instructions,
                                                    const StageSet& reaching) {
    std::vector<const Instruction*> runs;
    std::optional<std::size_t> stage;
    std::size_t next_stage = 0;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") stage = next_stage++;
        if (instruction.keyword == "RUN" && stage && reaching.contains(*stage)) runs.push_back(&instruction);
    }
    return runs;
}

bool mount_targets_tool_cache(const std::vector<std::string>& targets, std::string_view tool) {
    const std::string below_cache = "/.cache/" + std::string(tool);
    const std::string tool_directory = std::string("/").append(tool);
    for (const std::string& target : targets) {
        std::string_view directory = target;
        while (directory.ends_with('/')) directory.remove_suffix(1);
        if (directory.empty()) continue;
        const std::string lower = ascii_lower(directory);
        if (lower.ends_with("/.cache") || contains(lower, below_cache) || lower.ends_with(tool_directory)) {
            return true;
        }
    }
    return false;
}

const Regex& python_install_expression(PipxInstalls pipx) {
    const auto pattern = [](PipxInstalls with) {
        return std::string(R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|)") +
               (with == PipxInstalls::Included ? R"((?P<pipx>\bpipx\b)\s+install|)" : "") +
               R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))";
    };
    static const Regex without_pipx(pattern(PipxInstalls::Excluded));
    static const Regex with_pipx(pattern(PipxInstalls::Included));
    return pipx == PipxInstalls::Included ? with_pipx : without_pipx;
}

std::vector<PythonInstallMatch> python_install_matches(const Regex& expression, std::string_view text) {
    std::vector<PythonInstallMatch> matches;
    // The byte before the window is a separator or none, so word boundaries
    // at its start stay as they are in the whole text.
    const std::optional<ByteRange> window = python_install_window(text);
    if (!window) return matches;
    std::array<std::optional<std::size_t>, 4> installer_groups;
    const std::string_view installer_names[] = {"uv", "pip", "pipx", "python"};
    for (std::size_t group = 0; group < installer_groups.size(); ++group) {
        installer_groups[group] = expression.group_number(installer_names[group]);
    }
    const std::size_t offset = window->start;
    text = text.substr(offset, window->end - offset);
    const std::optional<std::string> hidden = hide_unreachable_python_words(text);
    for (const RegexCaptures& match : expression.captures_all(hidden ? std::string_view(*hidden) : text)) {
        PythonInstallMatch found;
        found.start = offset + match.whole().start;
        for (std::size_t group = 0; group < installer_groups.size(); ++group) {
            std::optional<RegexMatch> installer;
            if (!installer_groups[group] || !(installer = match.get(*installer_groups[group]))) continue;
            found.installer = ByteRange{offset + installer->start, offset + installer->end};
            found.uv = group == 0;
            break;
        }
        matches.push_back(found);
    }
    return matches;
}

std::vector<Span> install_match_spans(std::string_view source, const Instruction& instruction,
                                      const Regex& expression) {
    std::vector<Span> spans;
    // Each span anchors the next, so line feeds are counted once per instruction.
    Span anchor = instruction.span;
    std::size_t anchor_position = 0;
    for (const PythonInstallMatch& match : python_install_matches(expression, instruction.raw)) {
        if (!match.installer) {
            spans.push_back(instruction.span);
            continue;
        }
        anchor = offset_to_line_column_from(source, anchor, match.installer->start - anchor_position,
                                            match.installer->end - anchor_position);
        anchor_position = match.installer->start;
        spans.push_back(anchor);
    }
    return spans;
}

Span install_match_span(std::string_view source, const Instruction& instruction, const Regex& expression,
                        std::size_t n) {
    const std::vector<Span> spans = install_match_spans(source, instruction, expression);
    return n < spans.size() ? spans[n] : instruction.span;
}

}  // namespace kilnar
