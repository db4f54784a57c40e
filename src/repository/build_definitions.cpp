#include "repository/build_definitions.hpp"

#include "repository/bake_file.hpp"
#include "repository/quadlet_units.hpp"

namespace kilnar {

void read_build_definition(BuildFileClass kind, const std::filesystem::path& file, DiscoveryState& state) {
    // Compose, Quadlet kube units and kube play YAML need the YAML tree;
    // until it is there they register nothing.
    switch (kind) {
        case BuildFileClass::Bake: read_bake_file(file, state); break;
        case BuildFileClass::QuadletBuild: read_quadlet_build_unit(file, state); break;
        case BuildFileClass::Compose:
        case BuildFileClass::QuadletKube:
        case BuildFileClass::KubePlay:
        case BuildFileClass::Dockerfile:
        case BuildFileClass::None: break;
    }
}

}  // namespace kilnar
