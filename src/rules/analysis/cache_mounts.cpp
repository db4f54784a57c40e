/*
 * Reads `--mount` flag values as comma-separated key=value pieces to find the targets of cache and
 * tmpfs mounts and the source a mount reads from. It then tests whether those targets hold a given
 * path or a tool's cache directory. run_mount_flags runs mount_exempts_cache over each mount flag,
 * and the two target tests take the list it returns.
 */
#include "rules/analysis/cache_mounts.hpp"

#include <utility>

#include "support/text.hpp"

namespace kilnar {

std::vector<std::string> run_mount_flags(std::span<const InstructionFlag> flags) {
    std::vector<std::string> targets;
    for (const InstructionFlag& flag : flags) {
        // Other flags and a mount flag without a value are skipped.
        if (flag.name != "mount" || !flag.value) continue;
        if (std::optional<std::string> target = mount_exempts_cache(*flag.value)) targets.push_back(std::move(*target));
    }
    return targets;
}

std::optional<std::string> mount_exempts_cache(std::string_view mount_value) {
    // Starting at "bind" means a value with no type= piece never counts as cache or tmpfs.
    std::string_view type = "bind";
    std::string_view target;
    for (const std::string_view piece : split(mount_value, ',')) {
        const std::size_t equals = piece.find('=');
        // A piece without "=" is ignored.
        if (equals == std::string_view::npos) continue;
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value = piece.substr(equals + 1);
        if (key == "type") {
            type = value;
        } else if (key == "target" || key == "dst" || key == "destination") {
            target = value;
        }
    }
    if ((type == "cache" || type == "tmpfs") && !target.empty()) return std::string(target);
    return std::nullopt;
}

std::optional<std::string_view> mount_source(std::string_view mount_value) {
    std::optional<std::string_view> source;
    for (const std::string_view piece : split(mount_value, ',')) {
        if (piece.starts_with("from=")) source = piece.substr(5);
    }
    if (source && source->empty()) return std::nullopt;
    return source;
}

bool mount_targets_cover(const std::vector<std::string>& targets, std::string_view path) {
    for (const std::string& target : targets) {
        std::string_view directory = target;
        while (directory.ends_with('/')) directory.remove_suffix(1);
        if (directory == path) return true;
        // E.g. target "/var/cache/" becomes "/var/cache", which covers "/var/cache/apt" but not
        // "/var/cacheX".
        if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/') {
            return true;
        }
    }
    return false;
}

bool mount_targets_tool_cache(const std::vector<std::string>& targets, std::string_view tool) {
    const std::string below_cache = "/.cache/" + std::string(tool);
    const std::string tool_directory = std::string("/").append(tool);
    for (const std::string& target : targets) {
        std::string_view directory = target;
        while (directory.ends_with('/')) directory.remove_suffix(1);
        // Here a target "/" matches nothing.
        if (directory.empty()) continue;
        const std::string lower = ascii_lower(directory);
        // For tool "pip", "/root/.cache/pip" and "/opt/PIP" both match; the path is lower-cased
        // but `tool` is not.
        if (lower.ends_with("/.cache") || contains(lower, below_cache) || lower.ends_with(tool_directory)) {
            return true;
        }
    }
    return false;
}

}  // namespace kilnar
