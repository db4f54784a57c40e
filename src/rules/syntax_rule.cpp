// Parser diagnostics as findings.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df071(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
