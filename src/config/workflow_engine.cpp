/*
 * Turns the optional `[workflow]` engine text into a WorkflowEngine: an absent value gives Docker,
 * "docker" or "podman" in any ASCII case match, and anything else is an error.
 */
#include "config/workflow_engine.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace kilnar {

Result<WorkflowEngine> parse_workflow_engine(const std::optional<std::string>& value) {
    if (!value) return WorkflowEngine::Docker;
    const std::string lower = ascii_lower(*value);
    if (lower == "docker") return WorkflowEngine::Docker;
    if (lower == "podman") return WorkflowEngine::Podman;
    return Error(fmt::format("Unknown workflow engine '{}'; expected docker or podman", lower));
}

}  // namespace kilnar
