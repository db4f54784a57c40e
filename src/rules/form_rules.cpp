// Instruction form and EXPOSE checks.
#include "rules/checks.hpp"

namespace kilnar {

// Ignores its arguments and returns an empty list, so running it adds no findings.
std::vector<Finding> check_df018(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df019(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df025(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df040(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df068(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df076(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df078(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df082(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
