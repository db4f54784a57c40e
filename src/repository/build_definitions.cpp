#include "repository/build_definitions.hpp"

namespace kilnar {

void read_build_definition(BuildFileClass kind, const std::filesystem::path& file, DiscoveryState& state) {
    // The Compose, Bake, Quadlet and kube play readers plug in here, one case
    // per class. Until they do, a definition registers nothing: it is not a
    // Dockerfile itself, and the Dockerfiles beside it are still found by
    // the walk with their own contexts.
    switch (kind) {
        case BuildFileClass::Compose:
        case BuildFileClass::Bake:
        case BuildFileClass::QuadletBuild:
        case BuildFileClass::QuadletKube:
        case BuildFileClass::KubePlay:
        case BuildFileClass::Dockerfile:
        case BuildFileClass::None:
            break;
    }
    static_cast<void>(file);
    static_cast<void>(state);
}

}  // namespace kilnar
