#pragma once
// Where instructions stand in their file: the instructions of one keyword,
// and the stage each instruction belongs to. Most checks start from one of
// the two.
//
// Stages are numbered 0, 1, 2 ... by their FROM, in file order; an
// instruction before the first FROM has no stage. Keywords are compared
// exactly (the parser upper-cases them).
//
// Typical use in a check:
//     for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) ...
//     const auto stage_of = stage_index_by_instruction(instructions);
//     if (stage_of[i] && *stage_of[i] == last_stage) ...
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/lint_scope.hpp"

namespace kilnar {

// The instructions whose keyword equals `keyword` exactly, in file order;
// while the runner's scope for the file is open, a view of one index of the
// file rather than a new list per call.
KeywordInstructions instructions_with_keyword(const std::vector<Instruction>& instructions, std::string_view keyword);

// One optional stage index per instruction: none before the first FROM, then
// the number of the FROM that opened the instruction's stage.
std::vector<std::optional<std::size_t>> stage_index_by_instruction(const std::vector<Instruction>& instructions);

}  // namespace kilnar
