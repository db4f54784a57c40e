#include "rules/runner.hpp"

#include "rules/catalogue.hpp"
#include "rules/selection.hpp"

namespace kilnar {

std::vector<Finding> run_catalogue_checks(const std::vector<Instruction>& instructions, std::string_view source,
                                          const LintOptions& options) {
    std::vector<Finding> findings;
    for (const Rule& rule : rule_catalogue()) {
        if (rule.id == "DF065" || !is_rule_enabled(options, rule)) continue;
        std::vector<Finding> found = rule.check(instructions, source);
        findings.insert(findings.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return findings;
}

}  // namespace kilnar
