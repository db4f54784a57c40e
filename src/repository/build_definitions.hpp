#pragma once
// The build definitions that discovery hands over: Compose files, Bake files
// and, with the podman engine, Quadlet units and kube play YAML. Each reader
// registers the Dockerfiles its definition names through
// `register_build_file`, with the contexts the definition gives.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "formats/yaml.hpp"
#include "repository/discovery.hpp"

namespace kilnar {

// Reads one build definition of class `kind` (not `Dockerfile` or `None`).
void read_build_definition(BuildFileClass kind, const std::filesystem::path& file, DiscoveryState& state);

// For the readers: the definition's UTF-8 text, or none after the warning
// "cannot read {what} '{file}': {error}".
std::optional<std::string> read_definition_text(const std::filesystem::path& file, std::string_view what,
                                                DiscoveryState& state);

// The definition's one YAML document, or none after the warning
// "cannot read {what} '{file}': {error}" or "cannot parse {what} '{file}': {error}".
std::optional<YamlDocument> read_definition_yaml(const std::filesystem::path& file, std::string_view what,
                                                 DiscoveryState& state);

}  // namespace kilnar
