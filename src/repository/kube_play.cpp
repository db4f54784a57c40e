/*
 * Finds the Dockerfiles implied by a Kubernetes YAML file for podman kube play. It collects every
 * image name in the document and keeps those that look like a bare directory name. For each, it
 * registers that directory's Containerfile or Dockerfile, found beside the YAML file, through
 * register_build_file, which applies the repository check.
 */
#include "repository/kube_play.hpp"

#include "repository/build_definitions.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

// An image that podman builds from the directory of that name.
bool is_local_build_reference(std::string_view image) {
    // "web" builds from the directory "web"; "registry/app", "app:1" and "app@digest" are pulled,
    // not built.
    return !image.empty() && image.find_first_of("/:@") == std::string_view::npos && image != "latest";
}

}  // namespace

void collect_image_names(const YamlNode& node, std::vector<std::string>& names) {
    // A tagged node's children are not searched either.
    if (is_yaml_tagged(node)) return;
    if (node.is_sequence()) {
        for (const YamlNode* item : node.items()) collect_image_names(*item, names);
        return;
    }
    if (!node.is_mapping()) return;
    for (const YamlEntry& entry : node.entries()) {
        if (yaml_string(*entry.key) == "image") {
            if (const auto image = yaml_string(*entry.value)) names.emplace_back(*image);
        }
        // The value is searched even under an "image" key, so image names nested below it are
        // found too.
        collect_image_names(*entry.value, names);
    }
}

void read_kube_play_yaml(const fs::path& file, DiscoveryState& state) {
    const auto document = read_definition_yaml(file, "Kubernetes YAML", state);
    // Without a readable document there is nothing to collect.
    if (!document) return;
    const fs::path directory = parent_directory(file);
    std::vector<std::string> images;
    collect_image_names(document->root(), images);
    for (const std::string& image : images) {
        if (!is_local_build_reference(image)) continue;
        const fs::path build_directory = directory / image;
        // A directory without a Containerfile or Dockerfile is passed over without a warning.
        if (const auto found = find_build_file(build_directory)) {
            register_build_file(state, *found, build_directory, "Podman kube play", file);
        }
    }
}

}  // namespace kilnar
