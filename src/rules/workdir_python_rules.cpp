// Working directory and Python environment checks.
#include "rules/checks.hpp"

namespace kilnar {

// Like every check in this file, this one reads neither argument and returns an empty vector, so
// it adds no finding for any input.
std::vector<Finding> check_df063(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df009(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df008(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df032(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
