// npm, yarn and gem checks.
#include "rules/checks.hpp"

namespace kilnar {

// Ignores its instructions and source and returns an empty list of findings.
std::vector<Finding> check_df031(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df055(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df053(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
