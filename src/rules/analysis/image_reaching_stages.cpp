/*
 * Computes which stages can leave content in a built image, and the chain of bases behind the
 * final stage. build_stage_table reads every FROM into a table of base stages and aliases. The
 * reaching analysis then marks the stages that FROM, COPY --from or RUN --mount refer to. It seeds
 * a worklist with the last stage and every unreferenced named stage, then follows bases and
 * whole-file-system copies. image_reaching_runs filters RUN instructions by the resulting
 * StageSet, a growable bit vector with a member count.
 */
#include "rules/analysis/image_reaching_stages.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "rules/analysis/cache_mounts.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// One entry per FROM in file order. A FROM whose arguments fail to parse gets both fields empty,
// so it has no base and counts as unnamed.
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
        // Tests before multiplying: value * 10 + digit <= max is rearranged as value <= (max -
        // digit) / 10. So "18446744073709551616" fails at its last digit instead of wrapping.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A stage alias (any ASCII case) or a stage number below `limit`.
std::optional<std::size_t> resolve_stage_reference(std::string_view text, const StageAliases& aliases,
                                                   std::size_t limit) {
    // The alias lookup comes first, so a stage aliased "1" shadows stage number 1.
    if (const auto alias = aliases.find(ascii_lower(text)); alias != aliases.end()) return alias->second;
    const std::optional<std::uint64_t> number = parse_decimal(text);
    // For a FROM, limit is the stage's own index, so a number can name only an earlier stage.
    if (number && *number < limit) return static_cast<std::size_t>(*number);
    return std::nullopt;
}

StageTableResult build_stage_table(const std::vector<Instruction>& instructions) {
    StageTableResult table;
    FromExpansion words(instructions);
    for (const Instruction* from : instructions_with_keyword(instructions, "FROM")) {
        const std::size_t index = table.stages.size();
        const std::optional<FromArguments> arguments = words.parse(from->arguments);
        if (!arguments) {
            // An empty entry is still pushed so that indices stay equal to FROM order.
            table.stages.push_back({});
            continue;
        }
        // Resolved before this stage's own alias is recorded: a FROM never names itself.
        table.stages.push_back(
            {resolve_stage_reference(arguments->image, table.aliases, index), arguments->alias.has_value()});
        // A later stage with the same alias overwrites the entry, so the last one wins.
        if (arguments->alias) table.aliases[ascii_lower(*arguments->alias)] = index;
    }
    return table;
}

// The stage a COPY's first "from" flag names, resolved against every alias of the file.
std::optional<std::size_t> copy_from_stage(const Instruction& copy, const StageTableResult& table) {
    for (const InstructionFlag& flag : copy.flags) {
        if (!ascii_iequals(flag.name, "from")) continue;
        // A from flag without a value ends the search; later from flags are not tried.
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

}  // namespace

bool StageSet::insert(std::size_t stage) {
    // Grows on demand, so any index can be inserted; unlisted indices read as absent.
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

    // Referenced stages are not seeded as leaves; they reach the image only through a reaching
    // stage that uses them.
    std::vector<bool> referenced(stage_count, false);
    for (const CleanupStage& stage : table.stages) {
        if (stage.base_stage) referenced[*stage.base_stage] = true;
    }
    // Per stage, the stages its whole-file-system copies bring in.
    std::vector<std::vector<std::size_t>> copied_whole(stage_count);
    const std::vector<std::optional<std::size_t>> stage_of = stage_index_by_instruction(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "RUN") {
            // `RUN --mount=...,from=builder` reads the stage: it is used, and
            // what it mounts stays out of the image.
            for (const InstructionFlag& flag : instruction.flags) {
                // The flag name must be exactly "mount", unlike the case-insensitive "from" test
                // for COPY.
                if (flag.name != "mount" || !flag.value) continue;
                const std::optional<std::string_view> source = mount_source(*flag.value);
                if (!source) continue;
                if (const auto stage = resolve_stage_reference(*source, table.aliases, stage_count)) {
                    referenced[*stage] = true;
                }
            }
            continue;
        }
        if (instruction.keyword != "COPY") continue;
        const std::optional<std::size_t> from = copy_from_stage(instruction, table);
        if (!from) continue;
        referenced[*from] = true;
        // Instructions before the first FROM have no stage, so their copies are not recorded.
        if (stage_of[i] && copies_whole_file_system(instruction)) copied_whole[*stage_of[i]].push_back(*from);
    }

    std::vector<std::size_t> pending;
    // insert fails for a stage already in the set, so each stage is queued at most once.
    const auto add = [&](std::size_t stage) {
        if (reaching.insert(stage)) pending.push_back(stage);
    };
    // For example, take stage 0 "build", stage 1 "test" FROM build, and stage 2 with COPY
    // --from=build /app. Seeds are 2 and unreferenced 1. Following 1's base adds 0, giving {0, 1,
    // 2}.
    add(stage_count - 1);
    for (std::size_t stage = 0; stage < stage_count; ++stage) {
        if (table.stages[stage].has_alias && !referenced[stage]) add(stage);
    }
    while (!pending.empty()) {
        const std::size_t stage = pending.back();
        pending.pop_back();
        // Only bases and whole-file-system copies are followed; a partial COPY --from does not
        // pull its stage in.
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
    // Bases always point to earlier stages, so the walk ends at a stage without a base. A failed
    // insert would also stop it.
    std::optional<std::size_t> stage = table.stages.size() - 1;
    while (stage && chain.insert(*stage)) stage = table.stages[*stage].base_stage;
    return chain;
}

StageSet package_cleanup_analysis(const std::vector<Instruction>& instructions) {
    return LintScope::shared(instructions, compute_package_cleanup_analysis);
}

std::vector<const Instruction*> image_reaching_runs(const std::vector<Instruction>& instructions,
                                                    const StageSet& reaching) {
    std::vector<const Instruction*> runs;
    std::optional<std::size_t> stage;
    std::size_t next_stage = 0;
    for (const Instruction& instruction : instructions) {
        // Numbers stages exactly as stage_index_by_instruction does, so stage indices in reaching
        // line up.
        if (instruction.keyword == "FROM") stage = next_stage++;
        if (instruction.keyword == "RUN" && stage && reaching.contains(*stage)) runs.push_back(&instruction);
    }
    return runs;
}

}  // namespace kilnar
