// COPY and ADD source checks.
#include "rules/checks.hpp"

namespace kilnar {

// Ignores both the instructions and the source and returns an empty list, so the runner appends
// nothing for this row.
std::vector<Finding> check_df006(const std::vector<Instruction>&, std::string_view) { return {}; }

// Likewise returns no findings.
std::vector<Finding> check_df007(const std::vector<Instruction>&, std::string_view) { return {}; }

// Likewise returns no findings.
std::vector<Finding> check_df026(const std::vector<Instruction>&, std::string_view) { return {}; }

// Likewise returns no findings.
std::vector<Finding> check_df048(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
