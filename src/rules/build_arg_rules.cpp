// Build argument and variable declaration checks.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df086(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df087(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
