#pragma once
// The build definitions that discovery hands over: Compose files, Bake files
// and, with the podman engine, Quadlet units and kube play YAML. Each reader
// registers the Dockerfiles its definition names through
// `register_build_file`, with the contexts the definition gives.
#include <filesystem>

#include "repository/discovery.hpp"

namespace kilnar {

// Reads one build definition of class `kind` (not `Dockerfile` or `None`).
void read_build_definition(BuildFileClass kind, const std::filesystem::path& file, DiscoveryState& state);

}  // namespace kilnar
