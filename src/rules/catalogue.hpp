#pragma once
// The rule catalogue: the 85 built-in rules in their fixed run order, and the
// two instruction-list operations most checks start from.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/finding.hpp"

namespace kilnar {

using RuleCheck = std::vector<Finding> (*)(const std::vector<Instruction>& instructions, std::string_view source);

struct Rule {
    std::string_view id;     // "DF" and three digits
    std::string_view title;
    RuleCheck check;
    Severity severity;       // default severity
};

// The 85 rows in catalogue order. The table is constant, so one static list
// serves every caller.
std::span<const Rule> rule_catalogue();

// The check of the rows whose findings come from other steps of the run.
std::vector<Finding> no_findings(const std::vector<Instruction>& instructions, std::string_view source);

// The instructions whose keyword equals `keyword` exactly, in file order.
std::vector<const Instruction*> instructions_with_keyword(const std::vector<Instruction>& instructions,
                                                          std::string_view keyword);

// One optional stage index per instruction: none before the first FROM, then
// the number of the FROM that opened the instruction's stage.
std::vector<std::optional<std::size_t>> stage_index_by_instruction(const std::vector<Instruction>& instructions);

}  // namespace kilnar
