#pragma once
// The build contexts that a run from a workspace folder gives its
// Dockerfiles: the same discovery (Compose, Bake, Podman definitions, the
// directory walk), run once per folder and engine and remembered until
// something it reads may have changed.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "records/run_modes.hpp"

namespace kilnar {

class BuildContexts {
public:
    // The context of `dockerfile` (absolute) in a run from `root`; none when
    // that run does not reach it. Several contexts: the first in the run's
    // order.
    std::optional<std::string> context_of(const std::string& root, const std::string& dockerfile,
                                          WorkflowEngine engine);

    // Forgets every discovery; from any thread.
    void forget();

private:
    using Contexts = std::map<std::string, std::string>;  // canonical Dockerfile path to context

    std::mutex mutex_;
    std::map<std::pair<std::string, WorkflowEngine>, Contexts> found_;
};

}  // namespace kilnar
