// apt and apk cache check.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df004(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
