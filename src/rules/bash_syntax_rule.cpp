// Bash-only syntax check.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df066(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
