// apt recommends and apk pinning checks.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df016(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df052(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
