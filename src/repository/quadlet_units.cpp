/*
 * Reads Quadlet `.build` and `.kube` unit files and records what they point at in a
 * DiscoveryState. visit_unit is the one INI scanner. unit_values, unit_has_section and last_value
 * are small callbacks over it, and last_value keeps the final repeat of a setting, so a later line
 * wins. read_quadlet_build_unit registers one build file per usable File= value, or, when the unit
 * has no File= line, searches the derived context for a Containerfile or Dockerfile.
 * read_quadlet_kube_unit passes each local, existing Yaml= file to the kube play reader, and each
 * problem becomes a warning in state.warnings.
 */
#include "repository/quadlet_units.hpp"

#include <fmt/format.h>

#include <optional>

#include "repository/build_definitions.hpp"
#include "repository/kube_play.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"

namespace fs = std::filesystem;

namespace kilnar {

namespace {

// Reads the unit text line by line: `section(name)` for every section
// header, `setting(section, key, value)` for every setting inside one.
template <typename Section, typename Setting>
void visit_unit(std::string_view text, Section section, Setting setting) {
    // Stays empty until the first header, so settings above any section are dropped by the check
    // further down.
    std::optional<std::string_view> current;
    for (std::string_view line : split(text, '\n')) {
        // Drops a trailing CR so CRLF files parse the same as LF files.
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_ascii_white_space(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        // A header needs both brackets on the trimmed line; "[Build" is not one and, having no
        // "=", is skipped.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // The view points into `text`, so it stays valid for the whole walk; "[ Build ]" names
            // section "Build".
            current = trim_ascii_white_space(line.substr(1, line.size() - 2));
            section(*current);
            continue;
        }
        // Only the first "=" splits, so "Key=a=b" gives key "Key" and value "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !current) continue;
        setting(*current, trim_ascii_white_space(line.substr(0, equals)),
                trim_ascii_white_space(line.substr(equals + 1)));
    }
}

// With two SetWorkingDirectory lines in [Build], the second is returned; none when the key never
// appears in that section.
std::optional<std::string> last_value(std::string_view text, std::string_view section, std::string_view key) {
    std::vector<std::string> values = unit_values(text, section, key);
    if (values.empty()) return std::nullopt;
    return std::move(values.back());
}

// The build context that a `.build` unit's working-directory rule gives,
// none when it is not local; `containerfile` is the resolved File value
// (none when the unit has no File).
std::optional<fs::path> build_context(std::string_view rule, const fs::path& unit_directory,
                                      const std::optional<fs::path>& containerfile) {
    // The "file" rule needs a Containerfile to take its directory from; without one there is no
    // context.
    if (rule == "file") {
        if (!containerfile) return std::nullopt;
        fs::path directory = containerfile->parent_path();
        // An empty parent path is reported as no context.
        if (directory.empty()) return std::nullopt;
        return directory;
    }
    // "unit" means the directory that holds the unit file itself.
    if (rule == "unit") return unit_directory;
    // Any other rule is taken as a path relative to the unit's directory; a non-local one gives
    // none.
    return resolve_local_context(unit_directory, rule);
}

}  // namespace

// Every matching value in text order, with section and key compared caselessly; empty when none
// match.
std::vector<std::string> unit_values(std::string_view text, std::string_view section, std::string_view key) {
    std::vector<std::string> out;
    visit_unit(
        text, [](std::string_view) {},
        [&](std::string_view in, std::string_view name, std::string_view value) {
            if (ascii_iequals(in, section) && ascii_iequals(name, key)) out.emplace_back(value);
        });
    return out;
}

// Once a matching header is seen, `found` stays true for the rest of the walk.
bool unit_has_section(std::string_view text, std::string_view section) {
    bool found = false;
    visit_unit(
        text, [&](std::string_view name) { found = found || ascii_iequals(name, section); },
        [](std::string_view, std::string_view, std::string_view) {});
    return found;
}

void read_quadlet_build_unit(const fs::path& file, DiscoveryState& state) {
    const auto text = read_definition_text(file, "Quadlet build unit", state);
    if (!text) return;
    // A file without a [Build] section is passed over without a warning.
    if (!unit_has_section(*text, "Build")) return;
    const fs::path directory = parent_directory(file);
    const std::vector<std::string> files = unit_values(*text, "Build", "File");
    // Precedence: SetWorkingDirectory of [Build], then WorkingDirectory of [Service], then the
    // default "file".
    auto rule = last_value(*text, "Build", "SetWorkingDirectory");
    if (!rule) rule = last_value(*text, "Service", "WorkingDirectory");
    if (!rule) rule = "file";
    for (const std::string& value : files) {
        // "-" stands for stdin, which has no file to register.
        if (value == "-") {
            state.warnings.push_back(
                fmt::format("Quadlet build unit '{}' reads its Containerfile from stdin and cannot be discovered",
                            joined_path_text(file)));
            continue;
        }
        // Each File= value is resolved against the unit's directory.
        const auto containerfile = resolve_local_context(directory, value);
        if (!containerfile) {
            state.warnings.push_back(fmt::format("Quadlet build unit '{}' references a non-local Containerfile '{}'",
                                                 joined_path_text(file), value));
            continue;
        }
        // The context is computed per File value, since the "file" rule depends on each
        // Containerfile's own directory.
        const auto context = build_context(*rule, directory, containerfile);
        if (!context) {
            state.warnings.push_back(
                fmt::format("Quadlet build unit '{}' has a non-local build context", joined_path_text(file)));
            continue;
        }
        register_build_file(state, *containerfile, *context, "Quadlet build", file);
    }
    // The search below runs only when the unit has no File= line at all; File lines that were all
    // refused do not trigger it.
    if (!files.empty()) return;
    // With no Containerfile the default "file" rule yields none, so only "unit" or an explicit
    // directory can reach the search.
    const auto context = build_context(*rule, directory, std::nullopt);
    if (!context) {
        state.warnings.push_back(
            fmt::format("Quadlet build unit '{}' has no local build context", joined_path_text(file)));
        return;
    }
    const auto found = find_build_file(*context);
    if (!found) {
        state.warnings.push_back(fmt::format("Quadlet build unit '{}' has no Containerfile or Dockerfile in '{}'",
                                             joined_path_text(file), joined_path_text(*context)));
        return;
    }
    register_build_file(state, *found, *context, "Quadlet build", file);
}

void read_quadlet_kube_unit(const fs::path& file, DiscoveryState& state) {
    const auto text = read_definition_text(file, "Quadlet kube unit", state);
    if (!text) return;
    // A file without a [Kube] section is passed over without a warning.
    if (!unit_has_section(*text, "Kube")) return;
    const fs::path directory = parent_directory(file);
    for (const std::string& value : unit_values(*text, "Kube", "Yaml")) {
        const auto yaml = resolve_local_context(directory, value);
        if (!yaml) {
            state.warnings.push_back(fmt::format("Quadlet kube unit '{}' references a non-local YAML source '{}'",
                                                 joined_path_text(file), value));
            continue;
        }
        // Only regular files reach the YAML reader; a missing or non-regular path becomes a
        // warning.
        if (!is_regular_file_at(*yaml)) {
            state.warnings.push_back(fmt::format("Quadlet kube unit '{}' references missing YAML '{}'",
                                                 joined_path_text(file), joined_path_text(*yaml)));
            continue;
        }
        read_kube_play_yaml(*yaml, state);
    }
}

}  // namespace kilnar
