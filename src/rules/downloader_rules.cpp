// Downloader option and container command checks.
#include "rules/checks.hpp"

namespace kilnar {

// Ignores its instructions and source and returns an empty list, so this row contributes no
// findings.
std::vector<Finding> check_df035(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df056(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df058(const std::vector<Instruction>&, std::string_view) { return {}; }

// Also returns an empty list.
std::vector<Finding> check_df060(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
