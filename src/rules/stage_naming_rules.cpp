// Stage naming checks.
#include "rules/checks.hpp"

namespace kilnar {

// Each check in this file leaves both parameters unnamed and unread and returns an empty vector,
// so no stage naming rule here ever adds a finding to a report.
std::vector<Finding> check_df023(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df042(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df079(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df084(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df085(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
