/*
 * Helpers that place instructions: keyword lookup delegates to LintScope, and stage numbering
 * makes one pass that counts FROMs.
 */
#include "rules/analysis/instruction_index.hpp"

namespace kilnar {

KeywordInstructions instructions_with_keyword(const std::vector<Instruction>& instructions, std::string_view keyword) {
    return LintScope::with_keyword(instructions, keyword);
}

std::vector<std::optional<std::size_t>> stage_index_by_instruction(const std::vector<Instruction>& instructions) {
    std::vector<std::optional<std::size_t>> stages;
    stages.reserve(instructions.size());
    std::optional<std::size_t> current;
    std::size_t next = 0;
    for (const Instruction& instruction : instructions) {
        // The FROM itself gets the number of the stage it opens.
        if (instruction.keyword == "FROM") current = next++;
        stages.push_back(current);
    }
    return stages;
}

}  // namespace kilnar
