/*
 * Turns a parsed TOML table into a KilnarConfig, checking only key names and TOML types.
 * `read_kilnar_config_text` parses the text, `choose_config_table` picks either `tool.kilnar` or
 * the root, and `read_kilnar_config` reads that table. Top-level tables and override blocks both
 * go through `read_layer`: a lambda handles the table's own keys, then settings keys are matched
 * through `settings_keys()` and stored through member pointers by `read_settings_key`. Reading
 * stops at the first failing key and returns its error.
 */
#include "config/config_reader.hpp"

#include <fmt/format.h>

#include <array>
#include <functional>
#include <span>
#include <type_traits>
#include <variant>

#include "config/settings_keys.hpp"
#include "config/toml_reader.hpp"
#include "support/nearest_name.hpp"
#include "support/project_files.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

// The reader is picked at compile time from the member's declared type, so each branch returns a
// different Result type. Any type not listed falls through to the string-map reader.
template <typename Field>
auto read_field(const TomlNode& node, std::string_view path) {
    if constexpr (std::is_same_v<Field, std::optional<StringList>>) {
        return read_toml_string_list(node, path);
    } else if constexpr (std::is_same_v<Field, std::optional<std::string>>) {
        return read_toml_string(node, path);
    } else if constexpr (std::is_same_v<Field, std::optional<bool>>) {
        return read_toml_bool(node, path);
    } else if constexpr (std::is_same_v<Field, std::optional<std::uint64_t>>) {
        return read_toml_u64(node, path);
    } else {
        return read_toml_string_map(node, path);
    }
}

// `key.field` holds a member pointer, and visiting it instantiates the lambda for that member's
// type. The member is assigned only when the read succeeds; on error the setting keeps its earlier
// value.
Status read_settings_key(Settings& settings, const SettingsKey& key, const TomlNode& node, std::string_view path) {
    return std::visit(
        [&](auto member) -> Status {
            using Field = std::remove_reference_t<decltype(settings.*member)>;
            auto value = read_field<Field>(node, path);
            if (!value) return std::move(value).error();
            settings.*member = std::move(*value);
            return {};
        },
        key.field);
}

// Keys from the file are shown as written unless they hold control
// characters, and no longer than a token may be shown.
std::string shown_key(std::string_view key) {
    // The cast to unsigned char keeps bytes of 0x80 and above (UTF-8 text) counted as plain. Only
    // C0 control bytes and DEL force quoting.
    const bool plain =
        std::none_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return plain ? cut_token(key) : quoted_token(key);
}

// The keys a table reads beside the settings keys.
constexpr std::string_view kTopLevelKeys[] = {"extends",    "preset",   "exclude",  "extend-exclude",
                                              "shellcheck", "workflow", "overrides"};
constexpr std::string_view kOverrideKeys[] = {"paths", "preset"};

// An unknown key of a table that lists what it expects.
Error unknown_field(const TomlEntry& entry, std::string_view expected) {
    // `expected` is pasted verbatim after "expected", giving for example "unknown field `x`,
    // expected `engine`" followed by the key's position text.
    return Error(fmt::format("unknown field `{}`, expected {}{}", shown_key(entry.key), expected,
                             toml_position_text(entry.key_position)));
}

// An unknown key beside the settings keys, with the nearest known key of
// that table, if one is near.
Error unknown_field(const TomlEntry& entry, std::span<const std::string_view> named_keys) {
    // The candidates are the table's own keys plus every settings key, so a misspelling of either
    // kind can draw a suggestion.
    std::vector<std::string_view> known(named_keys.begin(), named_keys.end());
    for (const SettingsKey& key : settings_keys()) known.push_back(key.name);
    std::string message =
        fmt::format("unknown field `{}`{}", shown_key(entry.key), toml_position_text(entry.key_position));
    if (const auto nearest = nearest_name(entry.key, known)) message += fmt::format("; did you mean `{}`?", *nearest);
    return Error(std::move(message));
}

// Reads a structure whose own keys sit beside the settings keys. The named
// keys are read first, in document order; then the required keys are
// checked; then the settings keys are read; an unknown key is reported last.
// `read_named` returns nothing for a key that is not one of its names.
using NamedReader = std::function<std::optional<Status>(const TomlEntry& entry, const std::string& path)>;

// Errors are reported in a fixed order: a bad named value first, then a missing required key, then
// a bad settings value, and an unknown key only at the end. So if an unknown key comes before a
// settings key of the wrong type, the type error is reported, not the unknown key.
Status read_layer(const TomlNode& table, std::string_view path, Settings& settings,
                  std::span<const std::string_view> named_keys, const NamedReader& read_named,
                  const std::function<Status()>& check_required) {
    std::vector<TomlEntry> rest;
    for (const auto& entry : table.entries()) {
        auto named = read_named(entry, toml_key_path(path, entry.key));
        if (!named) {
            rest.push_back(entry);
        } else if (!named->ok()) {
            return std::move(*named);
        }
    }
    // This runs after the named pass, so the check sees flags that `read_named` set, such as
    // `has_paths`.
    if (Status status = check_required(); !status) return status;
    const TomlEntry* unknown = nullptr;
    for (const auto& entry : rest) {
        const SettingsKey* key = find_settings_key(entry.key);
        if (key == nullptr) {
            // Only the first unknown key in document order is kept. Later settings keys are still
            // read so their type errors take precedence.
            if (unknown == nullptr) unknown = &entry;
            continue;
        }
        if (Status status = read_settings_key(settings, *key, entry.value, toml_key_path(path, entry.key)); !status) {
            return status;
        }
    }
    if (unknown != nullptr) return unknown_field(*unknown, named_keys);
    return {};
}

// Leaves `target` untouched when `value` holds an error.
template <typename T>
Status assign(Result<T> value, T& target) {
    if (!value) return std::move(value).error();
    target = std::move(*value);
    return {};
}

// Same as the overload above, but for optional targets: success wraps the value, so an absent key
// stays empty rather than defaulted.
template <typename T>
Status assign(Result<T> value, std::optional<T>& target) {
    if (!value) return std::move(value).error();
    target = std::move(*value);
    return {};
}

// A lone string becomes a one-element list, so `extends = "a.toml"` reads as ["a.toml"]. Any other
// kind, or an array holding a non-string, gives the same mismatch error at the node. The list
// reader's own message is dropped, which is why its path is empty.
Status read_one_or_many(const TomlNode& node, StringList& target) {
    const Error mismatch("data did not match any variant of untagged enum OneOrMany" +
                         toml_position_text(node.position()));
    if (node.kind() == TomlNode::Kind::String) {
        target = {node.string()};
        return {};
    }
    if (node.kind() != TomlNode::Kind::Array) return mismatch;
    auto list = read_toml_string_list(node, "");
    if (!list) return mismatch;
    target = std::move(*list);
    return {};
}

// Keys are handled in document order, and the first failure, whether a bad value or an unknown
// key, ends the read. Fields assigned before the failure keep their values.
Status read_shellcheck(const TomlNode& node, const std::string& path, ShellcheckSettings& target) {
    if (Status status = expect_toml_table(node, "struct ShellcheckSettings", path); !status) return status;
    for (const auto& entry : node.entries()) {
        const std::string entry_path = toml_key_path(path, entry.key);
        Status status;
        if (entry.key == "mode") {
            status = assign(read_toml_string(entry.value, entry_path), target.mode);
        } else if (entry.key == "exclude") {
            status = assign(read_toml_string_list(entry.value, entry_path), target.exclude);
        } else if (entry.key == "timeout") {
            status = assign(read_toml_u64(entry.value, entry_path), target.timeout);
        } else if (entry.key == "cache") {
            status = assign(read_toml_bool(entry.value, entry_path), target.cache);
        } else if (entry.key == "warn-if-missing") {
            status = assign(read_toml_bool(entry.value, entry_path), target.warn_if_missing);
        } else {
            status = unknown_field(entry, "one of `mode`, `exclude`, `timeout`, `cache`, `warn-if-missing`");
        }
        if (!status) return status;
    }
    return {};
}

Status read_workflow(const TomlNode& node, const std::string& path, WorkflowSettings& target) {
    if (Status status = expect_toml_table(node, "struct WorkflowSettings", path); !status) return status;
    for (const auto& entry : node.entries()) {
        // Any key other than `engine` is rejected at once, before later keys are read.
        if (entry.key != "engine") return unknown_field(entry, "`engine`");
        if (Status status = assign(read_toml_string(entry.value, toml_key_path(path, entry.key)), target.engine);
            !status) {
            return status;
        }
    }
    return {};
}

Result<PathOverride> read_override(const TomlNode& node, const std::string& path) {
    if (Status status = expect_toml_table(node, "struct PathOverride", path); !status) return std::move(status).error();
    PathOverride block;
    bool has_paths = false;
    // `paths` is flagged present before its value is read, but a bad value returns from
    // `read_layer` before the required check runs.
    auto read_named = [&](const TomlEntry& entry, const std::string& entry_path) -> std::optional<Status> {
        if (entry.key == "paths") {
            has_paths = true;
            return assign(read_toml_string_list(entry.value, entry_path), block.paths);
        }
        if (entry.key == "preset") return assign(read_toml_string(entry.value, entry_path), block.preset);
        return std::nullopt;
    };
    auto check_required = [&]() -> Status {
        // The missing-field error points at the block's own table, since no key exists to point
        // at.
        if (!has_paths) return Error("missing field `paths`" + toml_position_text(node.position()));
        return {};
    };
    if (Status status = read_layer(node, path, block.settings, kOverrideKeys, read_named, check_required); !status) {
        return std::move(status).error();
    }
    return block;
}

Status read_overrides(const TomlNode& node, const std::string& path, std::vector<PathOverride>& target) {
    // Each block is read under a path built from the array path and its index. On failure, blocks
    // read before it remain in `target`.
    if (node.kind() != TomlNode::Kind::Array) return toml_invalid_type(node, "a sequence", path);
    const auto items = node.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto block = read_override(items[i], toml_index_path(path, i));
        if (!block) return std::move(block).error();
        target.push_back(std::move(*block));
    }
    return {};
}

}  // namespace

ConfigTable choose_config_table(const TomlDocument& document) {
    const TomlNode root = document.root();
    // Only a table `tool` is searched, but `tool.kilnar` is taken whatever its kind. So
    // `tool.kilnar = 1` fails the table check in `read_kilnar_config` instead of falling back to
    // the root.
    if (const auto tool = root.find("tool"); tool && tool->is_table()) {
        if (const auto kilnar = tool->find("kilnar")) return {*kilnar, "tool.kilnar"};
    }
    return {root, ""};
}

Result<KilnarConfig> read_kilnar_config(const ConfigTable& table) {
    if (Status status = expect_toml_table(table.node, "struct KilnarConfig", table.path); !status) {
        return std::move(status).error();
    }
    KilnarConfig config;
    auto read_named = [&](const TomlEntry& entry, const std::string& path) -> std::optional<Status> {
        if (entry.key == "extends") return read_one_or_many(entry.value, config.extends);
        if (entry.key == "preset") return assign(read_toml_string(entry.value, path), config.preset);
        if (entry.key == "exclude") return assign(read_toml_string_list(entry.value, path), config.exclude);
        if (entry.key == "extend-exclude") {
            return assign(read_toml_string_list(entry.value, path), config.extend_exclude);
        }
        if (entry.key == "shellcheck") return read_shellcheck(entry.value, path, config.shellcheck);
        if (entry.key == "workflow") return read_workflow(entry.value, path, config.workflow);
        if (entry.key == "overrides") return read_overrides(entry.value, path, config.overrides);
        return std::nullopt;
    };
    if (Status status =
            read_layer(table.node, table.path, config.settings, kTopLevelKeys, read_named, [] { return Status(); });
        !status) {
        return std::move(status).error();
    }
    return config;
}

Result<KilnarConfig> read_kilnar_config_text(std::string_view text) {
    auto document = TomlDocument::parse(text);
    // A parse error is returned as the parser gave it, with no file or table added.
    if (!document) return std::move(document).error();
    return read_kilnar_config(choose_config_table(*document));
}

}  // namespace kilnar
