#pragma once
#include <vector>

#include "parser/records.hpp"
#include "rules/finding.hpp"

namespace kilnar {

// One DF071 finding per parser diagnostic, in the same order, at the
// diagnostic's span, an error or a warning as the diagnostic is.
std::vector<Finding> parse_diagnostic_findings(const std::vector<ParseDiagnostic>& diagnostics);

}  // namespace kilnar
