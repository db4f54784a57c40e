#pragma once
// Rule categories and rule selection.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/catalogue.hpp"
#include "rules/lint_options.hpp"

namespace kilnar {

// The seven category names in table order.
std::span<const std::string_view> category_names();

// The rule's categories when `id` equals a catalogue identifier exactly (case
// included); otherwise empty.
std::span<const std::string_view> rule_categories(std::string_view id);
std::span<const std::string_view> rule_categories_for(const Rule& rule);

bool is_rule_enabled(const LintOptions& options, const Rule& rule);
// Looks the identifier up ignoring ASCII case; an unknown identifier is not enabled.
bool is_rule_id_enabled(const LintOptions& options, std::string_view id);

}  // namespace kilnar
