// pip pinning and install-order checks.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df051(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df070(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
