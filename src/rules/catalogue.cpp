/*
 * Defines the empty check used by catalogue rows that lack their own check.
 */
#include "rules/catalogue.hpp"

namespace kilnar {

// Ignores both arguments and always returns an empty list.
std::vector<Finding> no_findings(const std::vector<Instruction>&, std::string_view) { return {}; }

}  // namespace kilnar
