// dnf, yum and zypper checks.
#include "rules/checks.hpp"

namespace kilnar {

// Ignores both the instructions and the source text and returns an empty list, so running this row
// adds nothing to the findings.
std::vector<Finding> check_df027(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df043(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df044(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df045(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df046(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df047(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
