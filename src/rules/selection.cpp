#include "rules/selection.hpp"

#include <algorithm>
#include <iterator>

#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kCategoryNames[] = {"security",        "reliability", "supply-chain",   "correctness",
                                              "reproducibility", "performance", "maintainability"};

// Category lists, each in alphabetical order.
constexpr std::string_view kPerformance[] = {"performance"};
constexpr std::string_view kSecurity[] = {"security"};
constexpr std::string_view kCorrectnessMaintainability[] = {"correctness", "maintainability"};
constexpr std::string_view kCorrectnessReliability[] = {"correctness", "reliability"};
constexpr std::string_view kCorrectnessReproducibility[] = {"correctness", "reproducibility"};
constexpr std::string_view kCorrectnessSecurity[] = {"correctness", "security"};
constexpr std::string_view kMaintainabilityPerformance[] = {"maintainability", "performance"};
constexpr std::string_view kMaintainabilityReliability[] = {"maintainability", "reliability"};
constexpr std::string_view kPerformanceSecurity[] = {"performance", "security"};
constexpr std::string_view kReliabilitySecurity[] = {"reliability", "security"};
constexpr std::string_view kReproducibilitySupplyChain[] = {"reproducibility", "supply-chain"};
constexpr std::string_view kSecuritySupplyChain[] = {"security", "supply-chain"};

struct RuleCategories {
    std::string_view id;
    std::span<const std::string_view> categories;
};

constexpr RuleCategories kRuleCategories[] = {
    {"DF001", kCorrectnessReproducibility},
    {"DF002", kSecurity},
    {"DF003", kPerformance},
    {"DF004", kPerformance},
    {"DF005", kCorrectnessReproducibility},
    {"DF006", kMaintainabilityPerformance},
    {"DF007", kPerformance},
    {"DF008", kMaintainabilityPerformance},
    {"DF009", kCorrectnessMaintainability},
    {"DF010", kSecurity},
    {"DF011", kPerformance},
    {"DF012", kMaintainabilityReliability},
    {"DF013", kSecurity},
    {"DF014", kSecurity},
    {"DF015", kCorrectnessReliability},
    {"DF016", kPerformance},
    {"DF017", kMaintainabilityReliability},
    {"DF018", kCorrectnessReliability},
    {"DF019", kCorrectnessMaintainability},
    {"DF020", kSecurity},
    {"DF021", kSecuritySupplyChain},
    {"DF022", kMaintainabilityReliability},
    {"DF023", kCorrectnessMaintainability},
    {"DF024", kCorrectnessReproducibility},
    {"DF025", kCorrectnessReliability},
    {"DF026", kMaintainabilityPerformance},
    {"DF027", kCorrectnessReliability},
    {"DF028", kPerformance},
    {"DF029", kPerformance},
    {"DF030", kPerformance},
    {"DF031", kPerformance},
    {"DF032", kMaintainabilityReliability},
    {"DF033", kPerformanceSecurity},
    {"DF034", kSecurity},
    {"DF035", kMaintainabilityReliability},
    {"DF036", kMaintainabilityReliability},
    {"DF037", kCorrectnessMaintainability},
    {"DF038", kCorrectnessMaintainability},
    {"DF039", kCorrectnessReliability},
    {"DF040", kCorrectnessReliability},
    {"DF041", kCorrectnessReliability},
    {"DF042", kCorrectnessReproducibility},
    {"DF043", kCorrectnessMaintainability},
    {"DF044", kCorrectnessMaintainability},
    {"DF045", kPerformance},
    {"DF046", kPerformance},
    {"DF047", kPerformance},
    {"DF048", kCorrectnessReliability},
    {"DF049", kCorrectnessReliability},
    {"DF050", kCorrectnessReliability},
    {"DF051", kReproducibilitySupplyChain},
    {"DF052", kReproducibilitySupplyChain},
    {"DF053", kReproducibilitySupplyChain},
    {"DF054", kReproducibilitySupplyChain},
    {"DF055", kPerformance},
    {"DF056", kMaintainabilityPerformance},
    {"DF057", kReliabilitySecurity},
    {"DF058", kMaintainabilityPerformance},
    {"DF059", kCorrectnessMaintainability},
    {"DF060", kMaintainabilityReliability},
    {"DF061", kCorrectnessMaintainability},
    {"DF062", kCorrectnessReproducibility},
    {"DF063", kCorrectnessMaintainability},
    {"DF064", kPerformance},
    {"DF065", kReproducibilitySupplyChain},
    {"DF066", kReliabilitySecurity},
    {"DF067", kMaintainabilityPerformance},
    {"DF068", kCorrectnessReliability},
    {"DF069", kCorrectnessReproducibility},
    {"DF070", kPerformance},
    {"DF071", kCorrectnessReliability},
    {"DF072", kCorrectnessSecurity},
    {"DF073", kReproducibilitySupplyChain},
    {"DF074", kCorrectnessSecurity},
    {"DF075", kCorrectnessReliability},
    {"DF076", kCorrectnessReliability},
    {"DF077", kCorrectnessReliability},
    {"DF078", kCorrectnessReliability},
    {"DF079", kCorrectnessReliability},
    {"DF082", kCorrectnessReliability},
    {"DF083", kCorrectnessReproducibility},
    {"DF084", kCorrectnessReliability},
    {"DF085", kCorrectnessReliability},
    {"DF086", kCorrectnessReliability},
    {"DF087", kCorrectnessReliability},
};

static_assert(std::size(kRuleCategories) == 85);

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

// Rules that a category filter never leaves out: syntax errors and broken
// suppressions must stay visible.
bool exempt_from_category_inclusion(std::string_view id) { return id == "DF071" || id == "DF072"; }

}  // namespace

std::span<const std::string_view> category_names() { return kCategoryNames; }

std::span<const std::string_view> rule_categories(std::string_view id) {
    // The table is sorted by identifier.
    const auto* entry = std::lower_bound(std::begin(kRuleCategories), std::end(kRuleCategories), id,
                                         [](const RuleCategories& e, std::string_view key) { return e.id < key; });
    if (entry == std::end(kRuleCategories) || entry->id != id) return {};
    return entry->categories;
}

std::span<const std::string_view> rule_categories_for(const Rule& rule) { return rule_categories(rule.id); }

bool is_rule_enabled(const LintOptions& options, const Rule& rule) {
    if (!options.only.empty()) {
        if (!contains_ignoring_case(options.only, rule.id)) return false;
    } else {
        const std::span<const std::string_view> categories = rule_categories(rule.id);
        const bool excluded = !options.categories.empty() && !exempt_from_category_inclusion(rule.id) &&
                              !has_category_in(categories, options.categories);
        if (has_category_in(categories, options.skip_categories)) return false;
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
