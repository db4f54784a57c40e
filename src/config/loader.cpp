#include "config/loader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "config/config_reader.hpp"
#include "config/merge.hpp"
#include "config/toml_document.hpp"
#include "config/toml_reader.hpp"
#include "config/validation.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/project_files.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

constexpr std::string_view config_file_name = "kilnar.toml";

// A file named on two branches is loaded once per naming, so a few files that
// each extend the next one twice would load 2^n times. No real configuration
// comes near this many namings; past it the load fails instead of hanging.
constexpr std::size_t max_config_loads = 1000;

Error cycle_error(const std::vector<std::filesystem::path>& chain, std::size_t first,
                  const std::filesystem::path& resolved) {
    std::vector<std::string> shown;
    for (std::size_t i = first; i < chain.size(); ++i) shown.push_back(path_text(chain[i]));
    shown.push_back(path_text(resolved));
    return Error(fmt::format("Configuration inheritance cycle: {}", join(shown, " -> ")));
}

// A file read for the configuration, kept to show where a value that fails
// validation is written.
struct LoadedFile {
    std::filesystem::path resolved;
    TomlDocument document;
};

bool is_remote(std::string_view entry) { return entry.starts_with("http://") || entry.starts_with("https://"); }

// Lays one loaded layer over the accumulated configuration.
void merge_config(KilnarConfig& accumulated, KilnarConfig upper) {
    merge_settings(accumulated.settings, std::move(upper.settings));
    if (upper.shellcheck.mode) accumulated.shellcheck.mode = std::move(upper.shellcheck.mode);
    if (upper.shellcheck.timeout) accumulated.shellcheck.timeout = upper.shellcheck.timeout;
    if (upper.shellcheck.cache) accumulated.shellcheck.cache = upper.shellcheck.cache;
    if (upper.shellcheck.warn_if_missing) accumulated.shellcheck.warn_if_missing = upper.shellcheck.warn_if_missing;
    if (upper.workflow.engine) accumulated.workflow.engine = std::move(upper.workflow.engine);
    extend_unique(accumulated.shellcheck.exclude, upper.shellcheck.exclude);
    for (auto& block : upper.overrides) accumulated.overrides.push_back(std::move(block));
    for (auto& rooted : upper.exclusions) accumulated.exclusions.push_back(std::move(rooted));
}

// `named`: the file as named, absolute, before links are resolved; a file
// the repository chose (a discovered one, an `extends` entry) is read only
// when it is a regular file that its links keep inside the repository.
// `outside`: an `extends` file outside the repository, whose parse errors
// quote nothing of it (a repository could name a secret of the runner).
Result<KilnarConfig> read_config_file(const std::filesystem::path& resolved, const std::filesystem::path& named,
                                      bool chosen_by_repository, bool outside, std::vector<LoadedFile>& loaded) {
    ProjectFileRefusal refusal = ProjectFileRefusal::None;
    auto text = chosen_by_repository ? read_project_text(named, project_boundary(named), &refusal)
                                     : read_text_file(resolved);
    if (!text) {
        // A refused link is named as the repository names it, not by where it leads.
        const std::filesystem::path& shown = refusal == ProjectFileRefusal::None ? resolved : named;
        return std::move(text).error().context(fmt::format("Failed to read config file '{}'", path_text(shown)));
    }
    constexpr std::string_view unquoted = "not a kilnar configuration file";
    auto document = TomlDocument::parse(*text);
    if (!document) return config_parse_error(resolved, outside ? unquoted : document.error().message());
    auto config = read_kilnar_config(choose_config_table(*document));
    if (!config) return config_parse_error(resolved, outside ? unquoted : config.error().message());
    loaded.push_back({resolved, std::move(*document)});
    return config;
}

std::filesystem::path absolute_normal(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

// Why an `extends` entry may not be read, or nothing. Inside the repository
// any entry is read (its links held to it when read); outside, only a file
// named by an absolute path or under the home folder, belonging to this user
// or root: a repository must not make the run read any file of the runner.
// The refusal is the same whether the file exists or not.
std::optional<std::string> outside_extends_refusal(const std::filesystem::path& extending, std::string_view entry,
                                                   const std::filesystem::path& joined,
                                                   const std::filesystem::path& repository, bool& outside) {
    const std::filesystem::path target = absolute_normal(joined);
    outside = !relative_path_text(target, repository);
    if (!outside) return std::nullopt;
    const std::optional<std::string> home = environment_variable("HOME");
    const bool under_home = home && !home->empty() && relative_path_text(target, absolute_normal(*home));
    struct stat info {};
    const bool foreign = ::stat(target.c_str(), &info) == 0 && info.st_uid != ::geteuid() && info.st_uid != 0;
    if ((std::filesystem::path(entry).is_absolute() || under_home) && !foreign) return std::nullopt;
    return fmt::format(
        "Config file '{}' extends '{}' outside the repository; only a file named by an absolute path or under the "
        "home folder, and owned by this user or root, is read there",
        path_text(extending), entry);
}

}  // namespace

Error config_parse_error(const std::filesystem::path& resolved, std::string_view reader_message) {
    return Error(fmt::format("Invalid config file '{}': {}", path_text(resolved), reader_message));
}

namespace {

// How a path `load_config_file` was given is shown: as given, or lexically
// normalised when the loader joined it to an extending file's directory.
enum class GivenPath { AsGiven, Joined };

// Whether the user named the file (`--config`) or the repository did.
enum class NamedBy { User, Repository };

// `loaded` receives the files read, in the order their values take
// precedence: this one, then what it extends, the last entry first.
Result<KilnarConfig> load_config_file(const std::filesystem::path& path, std::vector<std::filesystem::path>& chain,
                                      const CurrentDir& cwd, std::size_t& loads, GivenPath given, NamedBy named_by,
                                      std::vector<LoadedFile>& loaded, bool outside = false) {
    if (++loads > max_config_loads) {
        return Error(fmt::format("Configuration inheritance names more than {} files; check `extends` for repetition",
                                 max_config_loads));
    }
    auto absolute = absolute_config_path(path, cwd);
    if (!absolute) return std::move(absolute).error();
    auto canonical = canonical_path(*absolute);
    if (!canonical) {
        const std::string shown = given == GivenPath::Joined ? joined_path_text(path) : path_text(path);
        return std::move(canonical).error().context(fmt::format("Cannot resolve config file '{}'", shown));
    }
    const std::filesystem::path resolved = std::move(*canonical);
    if (const auto found = std::find(chain.begin(), chain.end(), resolved); found != chain.end()) {
        return cycle_error(chain, static_cast<std::size_t>(found - chain.begin()), resolved);
    }
    chain.push_back(resolved);

    auto own = read_config_file(resolved, *absolute, named_by == NamedBy::Repository, outside, loaded);
    if (!own) return own;
    std::filesystem::path base = resolved.parent_path();
    if (base.empty()) base = ".";
    for (auto& block : own->overrides) block.base_dir = base;

    KilnarConfig accumulated;
    std::vector<std::vector<LoadedFile>> inherited;
    for (const auto& entry : own->extends) {
        if (is_remote(entry)) {
            return Error(fmt::format(
                "Remote configuration '{}' is not fetched automatically; download a pinned file in CI and extend its "
                "local path",
                entry));
        }
        const std::filesystem::path entry_path(entry);
        const std::filesystem::path joined = entry_path.is_absolute() ? entry_path : base / entry_path;
        bool entry_outside = false;
        if (auto refused =
                outside_extends_refusal(resolved, entry, joined, project_boundary(resolved), entry_outside)) {
            return Error(std::move(*refused));
        }
        std::vector<LoadedFile>& files = inherited.emplace_back();
        auto parent = entry_path.is_absolute() ? load_config_file(entry_path, chain, cwd, loads, GivenPath::AsGiven,
                                                                  NamedBy::Repository, files, entry_outside)
                                               : load_config_file(joined, chain, cwd, loads, GivenPath::Joined,
                                                                  NamedBy::Repository, files, entry_outside);
        if (!parent) return parent;
        merge_config(accumulated, std::move(*parent));
    }
    for (auto files = inherited.rbegin(); files != inherited.rend(); ++files) {
        std::move(files->begin(), files->end(), std::back_inserter(loaded));
    }

    auto layer = preset_settings(own->preset);
    if (!layer) return std::move(layer).error();
    overlay_settings(*layer, std::move(own->settings));
    own->settings = std::move(*layer);
    own->extends.clear();
    own->preset.reset();
    if (own->exclude) accumulated.exclusions.clear();
    for (StringList* patterns : {own->exclude ? &*own->exclude : nullptr, &own->extend_exclude}) {
        if (patterns != nullptr && !patterns->empty()) own->exclusions.push_back({std::move(*patterns), base});
    }
    own->exclude.reset();
    own->extend_exclude.clear();
    merge_config(accumulated, std::move(*own));

    chain.pop_back();
    return accumulated;
}

}  // namespace

Result<KilnarConfig> load_config_file(const std::filesystem::path& path, std::vector<std::filesystem::path>& chain,
                                      const CurrentDir& cwd) {
    std::size_t loads = 0;
    std::vector<LoadedFile> loaded;
    return load_config_file(path, chain, cwd, loads, GivenPath::AsGiven, NamedBy::User, loaded);
}

namespace {

struct FoundPlace {
    const LoadedFile* file = nullptr;
    std::string key_path;
    TomlPosition position;
};

std::optional<TomlEntry> table_entry(const TomlNode& table, std::string_view key) {
    if (!table.is_table()) return std::nullopt;
    for (const TomlEntry& entry : table.entries()) {
        if (entry.key == key) return entry;
    }
    return std::nullopt;
}

std::vector<TomlNode> override_blocks(const TomlNode& table) {
    const auto blocks = table_entry(table, "overrides");
    if (!blocks || blocks->value.kind() != TomlNode::Kind::Array) return {};
    return blocks->value.items();
}

// Where `place` is written in one file, inside its override block `block`
// when set; nothing when the file does not write it.
std::optional<FoundPlace> find_in_file(const LoadedFile& file, std::optional<std::size_t> block,
                                       const ValuePlace& place) {
    const ConfigTable chosen = choose_config_table(file.document);
    FoundPlace found{&file, std::string(chosen.path), {}};
    TomlNode node = chosen.node;
    if (block) {
        const std::vector<TomlNode> blocks = override_blocks(node);
        if (*block >= blocks.size()) return std::nullopt;
        node = blocks[*block];
        found.key_path = toml_index_path(toml_key_path(found.key_path, "overrides"), *block);
        found.position = node.position();
    }
    for (const std::string& key : place.keys) {
        auto entry = table_entry(node, key);
        if (!entry) return std::nullopt;
        node = entry->value;
        found.key_path = toml_key_path(found.key_path, key);
        found.position = place.at_key ? entry->key_position : node.position();
    }
    if (!place.entry) return found;
    if (node.kind() != TomlNode::Kind::Array) return std::nullopt;
    for (const TomlNode& item : node.items()) {
        if (item.kind() == TomlNode::Kind::String && item.string() == *place.entry) {
            found.position = item.position();
            return found;
        }
    }
    return std::nullopt;
}

// The file whose value failed: a single value comes from the first file in
// precedence order that writes it, a list entry from the first that lists
// it. Override blocks were merged in the reverse of that order, each file's
// blocks in turn.
std::optional<FoundPlace> find_place(const ValuePlace& place, const std::vector<LoadedFile>& loaded) {
    if (!place.block) {
        for (const LoadedFile& file : loaded) {
            if (auto found = find_in_file(file, std::nullopt, place)) return found;
        }
        return std::nullopt;
    }
    std::size_t first = 0;
    for (auto file = loaded.rbegin(); file != loaded.rend(); ++file) {
        const std::size_t count = override_blocks(choose_config_table(file->document).node).size();
        if (*place.block < first + count) return find_in_file(*file, *place.block - first, place);
        first += count;
    }
    return std::nullopt;
}

// Shown as a reader's error is: the file that holds the value, then the
// message, the key and its line where they are found.
Error validation_error(const Error& error, const ValuePlace& place, const std::vector<LoadedFile>& loaded) {
    const auto found = find_place(place, loaded);
    std::string message = error.message();
    if (found) message += fmt::format(" for key `{}`{}", found->key_path, toml_position_text(found->position));
    const std::filesystem::path& file = found ? found->file->resolved : loaded.front().resolved;
    return config_parse_error(file, Error(std::move(message), error.causes()).chain_text());
}

Result<KilnarConfig> load_validated_config(const std::filesystem::path& path, const CurrentDir& cwd, NamedBy named_by) {
    std::vector<std::filesystem::path> chain;
    std::size_t loads = 0;
    std::vector<LoadedFile> loaded;
    auto config = load_config_file(path, chain, cwd, loads, GivenPath::AsGiven, named_by, loaded);
    if (!config) return config;
    ValuePlace place;
    if (Status status = validate_config(*config, &place); !status)
        return validation_error(status.error(), place, loaded);
    return config;
}

}  // namespace

Result<KilnarConfig> load_config(const std::filesystem::path& path, const CurrentDir& cwd) {
    return load_validated_config(path, cwd, NamedBy::User);
}

Result<KilnarConfig> load_config(const std::filesystem::path& path) { return load_config(path, current_dir()); }

std::optional<std::filesystem::path> discover_config_path(const CurrentDir& cwd) {
    if (!cwd) return std::nullopt;
    std::filesystem::path dir = *cwd;
    while (true) {
        std::error_code error;
        std::filesystem::path candidate = dir / config_file_name;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
        if (holds_git_entry(dir)) return std::nullopt;
        std::filesystem::path parent = dir.parent_path();
        if (parent.empty() || parent == dir) return std::nullopt;
        dir = std::move(parent);
    }
}

Result<KilnarConfig> discover_config(const CurrentDir& cwd) {
    const auto path = discover_config_path(cwd);
    if (!path) return KilnarConfig{};
    return load_validated_config(*path, cwd, NamedBy::Repository);
}

Result<KilnarConfig> discover_config() { return discover_config(current_dir()); }

}  // namespace kilnar
