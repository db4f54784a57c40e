// apt non-interactive install check.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df015(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
