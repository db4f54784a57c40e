#pragma once
// Quadlet units for the podman engine: a `.build` unit names a Containerfile
// (`File=` of [Build]) and a build context (`SetWorkingDirectory=` of
// [Build], else `WorkingDirectory=` of [Service]: "file", "unit" or a
// directory); a `.kube` unit names kube play YAML files (`Yaml=` of [Kube]).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "repository/discovery.hpp"

namespace kilnar {

// Unit files as INI text: lines trimmed, "#" and ";" comments, "[Section]"
// headers, "Key = value" settings (before the first "="; values as written).
// Section names and keys compare without regard to ASCII case; settings
// before the first section are ignored.
std::vector<std::string> unit_values(std::string_view text, std::string_view section, std::string_view key);
bool unit_has_section(std::string_view text, std::string_view section);

void read_quadlet_build_unit(const std::filesystem::path& file, DiscoveryState& state);
void read_quadlet_kube_unit(const std::filesystem::path& file, DiscoveryState& state);

}  // namespace kilnar
