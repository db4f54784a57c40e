#pragma once
// Rule categories and rule selection.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/lint_options.hpp"
#include "rules/catalogue.hpp"
#include "support/shellcheck_code.hpp"

namespace kilnar {

// The seven category names in table order.
std::span<const std::string_view> category_names();

// The rule's categories when `id` equals a catalogue identifier exactly (case
// included); otherwise empty.
std::span<const std::string_view> rule_categories(std::string_view id);
std::span<const std::string_view> rule_categories_for(const Rule& rule);

// Whether the ShellCheck bridge runs under these options' selection: without
// an `only` list, or with one that names a ShellCheck code.
bool runs_shellcheck(const LintOptions& options);
// Whether a ShellCheck finding of `code` is kept: it is not skipped and, when
// the `only` list names ShellCheck codes, it is among them. The failure note
// SC0000 stays with any such list, since it says that what was selected
// could not be checked.
bool is_shellcheck_code_enabled(const LintOptions& options, std::string_view code);

bool is_rule_enabled(const LintOptions& options, const Rule& rule);
// Looks the identifier up ignoring ASCII case; an unknown identifier is not enabled.
bool is_rule_id_enabled(const LintOptions& options, std::string_view id);

}  // namespace kilnar
