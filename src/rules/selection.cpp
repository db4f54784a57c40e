#include "rules/selection.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "rules/catalogue.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// The ShellCheck bridge's own finding: ShellCheck could not analyse a script.
constexpr std::string_view kShellcheckFailureCode = "SC0000";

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

// The number of a "DF" and three digits identifier, its letters in any ASCII
// case; -1 for any other text.
constexpr int identifier_number(std::string_view id) {
    if (id.size() != 5 || ascii_lower_char(id[0]) != 'd' || ascii_lower_char(id[1]) != 'f' || !is_ascii_digit(id[2]) ||
        !is_ascii_digit(id[3]) || !is_ascii_digit(id[4])) {
        return -1;
    }
    return (id[2] - '0') * 100 + (id[3] - '0') * 10 + (id[4] - '0');
}

// The catalogue row of each identifier number, -1 for none: callers ask for
// rows by identifier once or more per file.
constexpr std::array<std::int16_t, 1000> kRowByNumber = [] {
    std::array<std::int16_t, 1000> rows{};
    rows.fill(-1);
    for (std::size_t row = 0; row < std::size(catalogue_rows::kRows); ++row) {
        const std::string_view id = catalogue_rows::kRows[row].id;
        const int number = identifier_number(id);
        if (number < 0 || !id.starts_with("DF")) throw "catalogue identifiers are DF and three digits";
        rows[static_cast<std::size_t>(number)] = static_cast<std::int16_t>(row);
    }
    return rows;
}();

// The row whose identifier equals `id` ignoring ASCII case; null when none.
const Rule* row_ignoring_case(std::string_view id) {
    const int number = identifier_number(id);
    if (number < 0) return nullptr;
    const std::int16_t row = kRowByNumber[static_cast<std::size_t>(number)];
    return row < 0 ? nullptr : &rule_catalogue()[static_cast<std::size_t>(row)];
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

bool runs_shellcheck(const LintOptions& options) {
    return options.only.empty() || std::any_of(options.only.begin(), options.only.end(),
                                               [](const std::string& id) { return is_shellcheck_code(id); });
}

bool is_shellcheck_code_enabled(const LintOptions& options, std::string_view code) {
    if (contains_ignoring_case(options.skip, code)) return false;
    return options.only.empty() || ascii_iequals(code, kShellcheckFailureCode) ||
           contains_ignoring_case(options.only, code);
}

bool is_rule_enabled(const LintOptions& options, const Rule& rule) {
    // Most runs select no rule and no category: every rule runs, and each
    // file asks for each rule.
    if (options.only.empty() && options.categories.empty() && options.skip_categories.empty() && options.skip.empty()) {
        return true;
    }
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
    const Rule* rule = row_ignoring_case(id);
    return rule != nullptr && is_rule_enabled(options, *rule);
}

}  // namespace kilnar
