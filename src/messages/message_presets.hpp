#pragma once
// The starter texts of `messages init` and the reference catalogue of
// `messages dump --all`. Each is a valid message file.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace kilnar {

// The preset `default`, `friendly` or `onboarding` (no name: `default`);
// names are compared exactly. Any other name is an error naming it.
Result<std::string> message_preset(const std::optional<std::string>& name);

// One rule as the catalogue lists it.
struct CatalogEntry {
    std::string_view id;
    std::string_view title;
};

// "version: 1", a comment and one `rules` entry per rule, in the order given,
// each with the rule's title as its message (a double-quoted YAML string).
std::string write_message_catalog(std::span<const CatalogEntry> rules);

}  // namespace kilnar
