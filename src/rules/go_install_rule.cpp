// go install version check.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df054(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
