#pragma once
// Kubernetes YAML for `podman kube play` (podman engine): an image named
// like a directory beside the file (no "/", ":" or "@", not "latest") is
// built from that directory's Containerfile or Dockerfile.
#include <filesystem>
#include <string>
#include <vector>

#include "formats/yaml.hpp"
#include "repository/discovery.hpp"

namespace kilnar {

// Appends the text value of every "image" entry anywhere in the tree, in
// document order; a tagged collection is not searched.
void collect_image_names(const YamlNode& node, std::vector<std::string>& names);

void read_kube_play_yaml(const std::filesystem::path& file, DiscoveryState& state);

}  // namespace kilnar
