/*
 * Keeps a chain of open scopes for each thread and answers the keyword lookup from an index built
 * on first use. Each scope's constructor makes it the innermost and keeps the previous one in
 * `outer_`, and its destructor restores that one. Scopes must therefore close in the reverse order
 * they opened on their thread. A scope is found only by the address of the instruction vector it
 * was opened for. `with_keyword` lays out every instruction once, grouped by keyword, and hands
 * out spans into that list.
 */
#include "rules/analysis/lint_scope.hpp"

namespace kilnar {

namespace {

// Thread-local, so a scope opened on one thread is never seen by checks running on another.
thread_local LintScope* innermost_scope = nullptr;

// Room for as many keywords as most files name.
constexpr std::size_t kCommonKeywordCount = 16;

}  // namespace

LintScope::LintScope(const std::vector<Instruction>& instructions)
    : instructions_(&instructions), outer_(innermost_scope) {
    innermost_scope = this;
}

// Restoring `outer_` pops this scope; closing scopes out of order would leave a pointer to a
// destroyed one.
LintScope::~LintScope() { innermost_scope = outer_; }

LintScope* LintScope::innermost() { return innermost_scope; }

LintScope* LintScope::open_for(const std::vector<Instruction>& instructions) {
    LintScope* scope = innermost_scope;
    // Matched by the vector's address, not its contents: a copy of the same instructions gets no
    // scope and every call computes afresh.
    return scope != nullptr && scope->instructions_ == &instructions ? scope : nullptr;
}

std::optional<std::size_t> LintScope::index_of(const Instruction& instruction) const {
    const Instruction* first = instructions_->data();
    const std::less<const Instruction*> before;
    // `std::less` gives a total order even for pointers into other arrays, so an instruction from
    // another list falls outside [first, first + size) without undefined comparison.
    if (before(&instruction, first) || !before(&instruction, first + instructions_->size())) return std::nullopt;
    return static_cast<std::size_t>(&instruction - first);
}

KeywordInstructions LintScope::with_keyword(const std::vector<Instruction>& instructions, std::string_view keyword) {
    LintScope* scope = open_for(instructions);
    if (scope == nullptr) {
        std::vector<const Instruction*> matching;
        for (const Instruction& instruction : instructions) {
            if (instruction.keyword == keyword) matching.push_back(&instruction);
        }
        // With no scope open for this list, a fresh owned list is built on each call.
        return KeywordInstructions(std::move(matching));
    }
    if (!scope->by_keyword_) {
        // One pass counts the groups of the whole file (a file names few
        // keywords, mostly in runs), a second lays them out in one list:
        // two allocations, not a few for every keyword.
        KeywordIndex& index = scope->by_keyword_.emplace();
        std::vector<KeywordGroup>& groups = index.groups;
        groups.reserve(kCommonKeywordCount);
        const auto group_of = [&groups](const Instruction& instruction, KeywordGroup*& last) -> KeywordGroup& {
            const std::uint32_t tag = keyword_tag(instruction.keyword);
            // Runs of one keyword reuse the last group without searching: RUN, RUN, RUN costs one
            // search.
            if (last != nullptr && last->tag == tag && last->keyword == instruction.keyword) return *last;
            last = nullptr;
            for (KeywordGroup& group : groups) {
                // The full string compare happens only when length, first and last byte already
                // agree.
                if (group.tag == tag && group.keyword == instruction.keyword) last = &group;
            }
            if (last == nullptr) last = &groups.emplace_back(KeywordGroup{tag, instruction.keyword, 0, 0, {}});
            return *last;
        };
        KeywordGroup* last = nullptr;
        for (const Instruction& instruction : instructions) ++group_of(instruction, last).count;
        std::size_t first = 0;
        // Turns counts into start offsets: counts FROM 1, RUN 3, COPY 2 give firsts 0, 1 and 4.
        for (KeywordGroup& group : groups) {
            group.first = first;
            first += group.count;
            group.count = 0;  // counted again as the list fills
        }
        index.instructions.resize(instructions.size());
        last = nullptr;
        for (const Instruction& instruction : instructions) {
            KeywordGroup& group = group_of(instruction, last);
            // The second pass fills each group in file order, so every group's span keeps file
            // order.
            index.instructions[group.first + group.count++] = &instruction;
        }
        for (KeywordGroup& group : groups) {
            // The spans point into `index.instructions`, which is not resized after this.
            group.instructions =
                std::span<const Instruction* const>(index.instructions).subspan(group.first, group.count);
        }
    }
    const std::uint32_t tag = keyword_tag(keyword);
    for (const KeywordGroup& group : scope->by_keyword_->groups) {
        if (group.tag == tag && group.keyword == keyword) {
            return KeywordInstructions(group.instructions);
        }
    }
    // A keyword the file never uses yields an empty view.
    return KeywordInstructions(std::span<const Instruction* const>());
}

}  // namespace kilnar
