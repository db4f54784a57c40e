#pragma once
// Which cache and tmpfs mounts a RUN has, and whether their targets hold a
// given directory or a tool's cache: what such a mount holds stays out of the
// image, so a cache written there needs no cleanup.
//
// Mount values are read as the builder reads them: comma-separated key=value
// pieces, keys and types compared exactly; targets are compared as paths.
//
// Typical use in a check:
//     const std::vector<std::string> targets = run_mount_flags(run.flags);
//     if (mount_targets_cover(targets, "/var/lib/apt/lists")) continue;
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// The targets of an instruction's cache and tmpfs mounts, in flag order.
std::vector<std::string> run_mount_flags(std::span<const InstructionFlag> flags);

// The target of one `--mount` value when it is a cache or tmpfs mount with a
// non-empty target (keys "target", "dst" or "destination"); nothing for bind,
// secret and ssh mounts and for a mount without a type. Keys and types are
// compared exactly; later pieces replace earlier ones.
std::optional<std::string> mount_exempts_cache(std::string_view mount_value);

// The stage or image a `--mount` value reads from: its "from" key (the
// last one), of any mount type; none without one or with an empty value.
std::optional<std::string_view> mount_source(std::string_view mount_value);

// True when some target (trailing "/" removed) is `path` or a directory above it.
bool mount_targets_cover(const std::vector<std::string>& targets, std::string_view path);

// True when some cache or tmpfs mount target holds a cache directory of
// `tool` (a lower-case name such as "pip", "uv" or "yarn"): the target, its
// trailing "/" removed and ASCII-lower-cased, ends with "/.cache", contains
// "/.cache/<tool>" or ends with "/<tool>".
bool mount_targets_tool_cache(const std::vector<std::string>& targets, std::string_view tool);

}  // namespace kilnar
