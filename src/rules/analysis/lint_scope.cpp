#include "rules/analysis/lint_scope.hpp"

namespace kilnar {

namespace {

thread_local LintScope* innermost_scope = nullptr;

}  // namespace

LintScope::LintScope(const std::vector<Instruction>& instructions)
    : instructions_(&instructions), outer_(innermost_scope) {
    innermost_scope = this;
}

LintScope::~LintScope() { innermost_scope = outer_; }

LintScope* LintScope::innermost() { return innermost_scope; }

LintScope* LintScope::open_for(const std::vector<Instruction>& instructions) {
    LintScope* scope = innermost_scope;
    return scope != nullptr && scope->instructions_ == &instructions ? scope : nullptr;
}

std::optional<std::size_t> LintScope::index_of(const Instruction& instruction) const {
    const Instruction* first = instructions_->data();
    const std::less<const Instruction*> before;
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
        return KeywordInstructions(std::move(matching));
    }
    if (!scope->by_keyword_) {
        // One pass groups the whole file; a file names few keywords, mostly in runs.
        std::vector<KeywordGroup>& groups = scope->by_keyword_.emplace();
        KeywordGroup* last = nullptr;
        for (const Instruction& instruction : instructions) {
            const std::uint32_t tag = keyword_tag(instruction.keyword);
            if (last == nullptr || last->tag != tag || last->keyword != instruction.keyword) {
                last = nullptr;
                for (KeywordGroup& group : groups) {
                    if (group.tag == tag && group.keyword == instruction.keyword) last = &group;
                }
                if (last == nullptr) last = &groups.emplace_back(KeywordGroup{tag, instruction.keyword, {}});
            }
            last->instructions.push_back(&instruction);
        }
    }
    const std::uint32_t tag = keyword_tag(keyword);
    for (const KeywordGroup& group : *scope->by_keyword_) {
        if (group.tag == tag && group.keyword == keyword) {
            return KeywordInstructions(std::span<const Instruction* const>(group.instructions));
        }
    }
    return KeywordInstructions(std::span<const Instruction* const>());
}

}  // namespace kilnar
