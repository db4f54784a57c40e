/*
 * Finds the services of a Compose file that build from a Dockerfile and registers each Dockerfile
 * with its context. service_build takes the raw context and Dockerfile strings, compose_variables
 * supplies the variables that interpolate them together with HOME, the context is resolved against
 * the file's directory, and written_dockerfile keeps the uninterpolated path for warnings when a
 * variable was used.
 */
#include "repository/compose_file.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "formats/dotenv.hpp"
#include "formats/yaml.hpp"
#include "repository/build_definitions.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/project_files.hpp"
#include "support/text.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

// These defaults stand whenever the build value is a plain string, omits either key, or gives a
// non-string for it.
struct ServiceBuild {
    std::string context = ".";
    std::string dockerfile = "Dockerfile";
};

// The context and Dockerfile of a service's `build` value; none when the
// service is not built from a file.
std::optional<ServiceBuild> service_build(const YamlNode& service) {
    const YamlNode* build = find_yaml_value(service, "build");
    // A service without build, or whose build value carries a YAML tag, registers nothing.
    if (build == nullptr || is_yaml_tagged(*build)) return std::nullopt;
    ServiceBuild out;
    // The short form "build: ./app" names only the context; the Dockerfile stays "Dockerfile".
    if (const auto text = yaml_string(*build)) {
        out.context = std::string(*text);
        return out;
    }
    if (!build->is_mapping()) return std::nullopt;
    // An inline Dockerfile leaves no file to register, so the service is skipped even when it also
    // names a context.
    if (find_yaml_value(*build, "dockerfile_inline") != nullptr) return std::nullopt;
    if (const YamlNode* context = find_yaml_value(*build, "context")) {
        if (const auto text = yaml_string(*context)) out.context = std::string(*text);
    }
    if (const YamlNode* dockerfile = find_yaml_value(*build, "dockerfile")) {
        if (const auto text = yaml_string(*dockerfile)) out.dockerfile = std::string(*text);
    }
    return out;
}

// The Dockerfile path as the file writes it, for warnings, when a value
// was interpolated into it: a value of the environment or of ".env" may be
// a secret, which a CI log must not show.
std::optional<fs::path> written_dockerfile(const fs::path& directory, const ServiceBuild& build) {
    // "$$" is a plain "$", no value.
    const auto has_reference = [](const std::string& text) {
        // "$$" is removed before looking for "$": "$${DIR}/app" has no reference, "${DIR}/app" has
        // one.
        return replace_all(text, "$$", "").find('$') != std::string::npos;
    };
    if (!has_reference(build.context) && !has_reference(build.dockerfile)) return std::nullopt;
    const fs::path dockerfile(build.dockerfile);
    if (dockerfile.is_absolute()) return dockerfile;
    return directory / build.context / dockerfile;
}

}  // namespace

ComposeVariables compose_variables(const fs::path& directory, const fs::path& boundary,
                                   std::vector<std::string>* warnings) {
    ComposeVariables variables;
    const fs::path dotenv = directory / ".env";
    // Without ".env" only the environment counts; a read that fails without a refusal drops ".env"
    // with no warning.
    if (entry_exists_at(dotenv)) {
        ProjectFileRefusal refusal = ProjectFileRefusal::None;
        if (auto text = read_project_file(dotenv, boundary, &refusal)) {
            for (DotenvEntry& entry : parse_dotenv(*text).entries) {
                // A name repeated in ".env" keeps its last value.
                variables[std::move(entry.name)] = std::move(entry.value);
            }
        } else if (refusal != ProjectFileRefusal::None && warnings != nullptr) {
            warnings->push_back(fmt::format("Compose variables file '{}' {}; it is not read", joined_path_text(dotenv),
                                            project_file_refusal_reason(refusal)));
        }
    }
    // Assigned last, so the environment wins over ".env" for a name set in both.
    for (auto& [name, value] : environment_variables()) variables[std::move(name)] = std::move(value);
    return variables;
}

void read_compose_file(const fs::path& file, DiscoveryState& state) {
    const auto document = read_definition_yaml(file, "Compose file", state);
    if (!document) return;
    const YamlNode* services = find_yaml_value(document->root(), "services");
    if (services == nullptr || !services->is_mapping()) return;
    const fs::path directory = parent_directory(file);
    const ComposeVariables variables = compose_variables(directory, state.repository, &state.warnings);
    const std::optional<std::string> home = environment_variable("HOME");
    for (const YamlEntry& entry : services->entries()) {
        const auto build = service_build(*entry.value);
        if (!build) continue;
        const auto key = yaml_string(*entry.key);
        const std::string name = key ? std::string(*key) : "<unnamed>";
        // Context and Dockerfile are each interpolated in full; a failure in either skips the
        // service with one warning saying which one.
        const auto context_text = interpolate_compose_value(build->context, variables, home);
        if (!context_text) {
            state.warnings.push_back(fmt::format("Compose service {} in '{}' has an unresolved build context", name,
                                                 joined_path_text(file)));
            continue;
        }
        const auto dockerfile_text = interpolate_compose_value(build->dockerfile, variables, home);
        if (!dockerfile_text) {
            state.warnings.push_back(fmt::format("Compose service {} in '{}' has an unresolved Dockerfile path", name,
                                                 joined_path_text(file)));
            continue;
        }
        // A context that resolve_local_context rejects skips the service without a warning.
        const auto context = resolve_local_context(directory, *context_text);
        if (!context) continue;
        const fs::path dockerfile(*dockerfile_text);
        // A relative Dockerfile is taken under the resolved context, not beside the Compose file:
        // context "./app" with dockerfile "docker/Dockerfile" gives the app directory's
        // docker/Dockerfile; an absolute one is used as written.
        register_build_file(state, dockerfile.is_absolute() ? dockerfile : *context / dockerfile, *context, "Compose",
                            file, written_dockerfile(directory, *build));
    }
}

}  // namespace kilnar
