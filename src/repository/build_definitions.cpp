#include "repository/build_definitions.hpp"

#include "repository/bake_file.hpp"
#include "repository/compose_file.hpp"
#include "repository/kube_play.hpp"
#include "repository/quadlet_units.hpp"

namespace kilnar {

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

}  // namespace kilnar
