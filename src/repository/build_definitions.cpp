/*
 * Routes a discovered build definition to the reader for its class and gives those readers two
 * shared loaders. read_definition_text and read_definition_yaml turn a refused file, a failed read
 * or a YAML parse error into one warning on the discovery state and return none, so a reader that
 * gets none can simply return.
 */
#include "repository/build_definitions.hpp"

#include <fmt/format.h>

#include "support/paths.hpp"

#include "repository/bake_file.hpp"
#include "repository/compose_file.hpp"
#include "repository/kube_play.hpp"
#include "repository/quadlet_units.hpp"
#include "support/files.hpp"
#include "support/project_files.hpp"

namespace kilnar {

// Dockerfile and None have no reader, so for them the call does nothing.
void read_build_definition(BuildFileClass kind, const std::filesystem::path& file, DiscoveryState& state) {
    switch (kind) {
        case BuildFileClass::Compose: read_compose_file(file, state); break;
        case BuildFileClass::Bake: read_bake_file(file, state); break;
        case BuildFileClass::QuadletBuild: read_quadlet_build_unit(file, state); break;
        case BuildFileClass::QuadletKube: read_quadlet_kube_unit(file, state); break;
        case BuildFileClass::KubePlay: read_kube_play_yaml(file, state); break;
        case BuildFileClass::Dockerfile:
        case BuildFileClass::None: break;
    }
}

std::optional<std::string> read_definition_text(const std::filesystem::path& file, std::string_view what,
                                                DiscoveryState& state) {
    ProjectFileRefusal refusal = ProjectFileRefusal::None;
    auto text = read_project_text(file, state.repository, &refusal);
    // The refusal is checked before the result, so a refused file gets a warning with the
    // refusal's reason and never the generic "cannot read" wording.
    if (refusal != ProjectFileRefusal::None) {
        state.warnings.push_back(fmt::format("{} '{}' {}; it is not read", what, joined_path_text(file),
                                             project_file_refusal_reason(refusal)));
        return std::nullopt;
    }
    if (!text) {
        state.warnings.push_back(
            fmt::format("cannot read {} '{}': {}", what, joined_path_text(file), text.error().message()));
        return std::nullopt;
    }
    return std::move(*text);
}

std::optional<YamlDocument> read_definition_yaml(const std::filesystem::path& file, std::string_view what,
                                                 DiscoveryState& state) {
    const auto text = read_definition_text(file, what, state);
    if (!text) return std::nullopt;
    // Read and parse failures warn separately, so the warning tells which step failed.
    auto document = parse_yaml_document(*text);
    if (!document) {
        state.warnings.push_back(
            fmt::format("cannot parse {} '{}': {}", what, joined_path_text(file), document.error().message()));
        return std::nullopt;
    }
    return std::move(*document);
}

}  // namespace kilnar
