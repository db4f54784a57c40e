// FROM --platform checks.
#include "rules/checks.hpp"

namespace kilnar {

// Ignores its arguments and returns no findings.
std::vector<Finding> check_df061(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df083(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
