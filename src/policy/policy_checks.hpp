#pragma once
// The project policy checks of one build file, run by the lint driver after
// the catalogue rules: approved registries (DF065), approved base images
// (DF073) and the label schema (DF074).
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"

namespace kilnar {

// The DF065, then DF073, then DF074 findings. A check runs only when its
// rule is selected and its setting is given: a list of approved registries or
// base images (an empty list approves nothing), required labels or strict
// labels.
std::vector<Finding> check_policy(const std::vector<Instruction>& instructions, const LintOptions& options);

}  // namespace kilnar
