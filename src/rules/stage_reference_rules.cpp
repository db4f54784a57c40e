// COPY --from stage reference checks.
#include "rules/checks.hpp"

namespace kilnar {

std::vector<Finding> check_df049(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df050(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
