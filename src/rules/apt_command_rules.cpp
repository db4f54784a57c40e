// apt command checks.
#include "rules/checks.hpp"

namespace kilnar {

// Returns no findings for any input, and neither argument is read.
std::vector<Finding> check_df028(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list for every input.
std::vector<Finding> check_df059(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df069(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
