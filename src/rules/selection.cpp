#include "rules/selection.hpp"


#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kCategoryNames[] = {"security",        "reliability", "supply-chain",   "correctness",
                                              "reproducibility", "performance", "maintainability"};

bool contains_ignoring_case(const std::vector<std::string>& list, std::string_view text) {
    for (const std::string& entry : list) {
        if (ascii_iequals(entry, text)) return true;
    }
    return false;
}

bool has_category_in(std::span<const std::string_view> categories, const std::vector<std::string>& list) {
    for (std::string_view category : categories) {
        if (contains_ignoring_case(list, category)) return true;
    }
    return false;
}

}  // namespace

std::span<const std::string_view> category_names() { return kCategoryNames; }

std::span<const std::string_view> rule_categories(std::string_view id) {
    for (const Rule& rule : rule_catalogue()) {
        if (rule.id == id) return rule.categories;
    }
    return {};
}

std::span<const std::string_view> rule_categories_for(const Rule& rule) { return rule.categories; }

bool is_rule_enabled(const LintOptions& options, const Rule& rule) {
    if (!options.only.empty()) {
        if (!contains_ignoring_case(options.only, rule.id)) return false;
    } else {
        const bool excluded = !options.categories.empty() && !rule.traits.exempt_from_category_inclusion &&
                              !has_category_in(rule.categories, options.categories);
        if (has_category_in(rule.categories, options.skip_categories)) return false;
        if (excluded) return false;
    }
    return !contains_ignoring_case(options.skip, rule.id);
}

bool is_rule_id_enabled(const LintOptions& options, std::string_view id) {
    for (const Rule& rule : rule_catalogue()) {
        if (ascii_iequals(rule.id, id)) return is_rule_enabled(options, rule);
    }
    return false;
}

}  // namespace kilnar
