// pip and uv cache check.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df030(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
