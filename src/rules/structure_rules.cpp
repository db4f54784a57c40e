// Instruction structure checks.
#include "rules/checks.hpp"

namespace kilnar {

// Returns an empty vector for any instruction list and text, so selecting this rule adds nothing
// to a report.
std::vector<Finding> check_df003(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df011(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df012(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df022(const std::vector<Instruction>&, std::string_view) { return {}; }

// The checks from here to the end of the file behave the same way: both parameters are unnamed and
// unread, and each call yields no findings.
std::vector<Finding> check_df037(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df038(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df039(const std::vector<Instruction>&, std::string_view) { return {}; }

std::vector<Finding> check_df041(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
