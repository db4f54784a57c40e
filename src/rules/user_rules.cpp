// Runtime user and privilege checks.
#include "rules/checks.hpp"

namespace kilnar {

// Each check in this file leaves both parameters unnamed and returns an empty vector, so none of
// these user and privilege rules produces a finding for any instructions.
std::vector<Finding> check_df002(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df020(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df036(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df010(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df064(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
