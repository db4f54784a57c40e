#pragma once
// Compose files: every service built from source registers its Dockerfile
// with the service's build context, after Compose's variable interpolation
// (variables from the ".env" beside the file, overridden by the process
// environment).
#include <filesystem>
#include <string>
#include <vector>

#include "repository/compose_interpolation.hpp"
#include "repository/discovery.hpp"

namespace kilnar {

// The variables for the Compose file in `directory`: the entries of its
// ".env" file, then the process environment over them. The ".env" file is
// read only when it is a regular file that links keep inside `boundary`;
// a refused one adds a warning to `warnings`, when given.
ComposeVariables compose_variables(const std::filesystem::path& directory, const std::filesystem::path& boundary,
                                   std::vector<std::string>* warnings = nullptr);

void read_compose_file(const std::filesystem::path& file, DiscoveryState& state);

}  // namespace kilnar
