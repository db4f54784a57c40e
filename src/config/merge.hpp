#pragma once
// Presets and the combination of settings layers.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "support/error.hpp"

namespace kilnar {

// The built-in preset of that name (ASCII case ignored); without a name, a
// layer with every key unset. An unknown name is an error.
Result<Settings> preset_settings(const std::optional<std::string>& name);

// The built-in preset names, in the order the help lists them.
std::span<const std::string_view> preset_names();

// Builds one layer: the explicit keys written beside a preset replace the
// preset's values (list keys that unite still unite).
void overlay_settings(Settings& preset, Settings upper);

// Lays a finished layer over the layers below it: lists of skipped rules and
// categories unite, maps merge key by key, suppression and label rules only
// tighten, and the `extend-` lists are appended to the approved lists.
void merge_settings(Settings& lower, Settings upper);

// Appends the entries of `source` that `target` lacks, comparing without
// regard to ASCII case; an unset source changes nothing, and an unset target
// becomes a list when the source is set.
void extend_unique(std::optional<StringList>& target, std::optional<StringList> source);
void extend_unique(StringList& target, const StringList& source);

}  // namespace kilnar
