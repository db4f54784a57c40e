#pragma once
// Parsing the container engine whose build conventions a run follows.
#include <optional>
#include <string>

#include "records/run_modes.hpp"
#include "support/error.hpp"

namespace kilnar {

// The configured `[workflow]` engine, compared without regard to ASCII case;
// none means docker.
Result<WorkflowEngine> parse_workflow_engine(const std::optional<std::string>& value);

}  // namespace kilnar
