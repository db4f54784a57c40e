/*
 * Runs the project policy checks of one build file and concatenates their findings: registry
 * approval, then base-image approval, then the label schema. Each check is gated on both its
 * setting being present and its catalogue rule being enabled. The two image checks share one pass
 * of collect_policy_images over the instructions.
 */
#include "policy/policy_checks.hpp"

#include <iterator>

#include "policy/image_policy.hpp"
#include "policy/label_schema.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf065 = catalogue_row("DF065");
constexpr const Rule& kDf073 = catalogue_row("DF073");
constexpr const Rule& kDf074 = catalogue_row("DF074");

// Moves the findings of `more` onto the end of `findings`, keeping their order.
void append(std::vector<Finding>& findings, std::vector<Finding> more) {
    findings.insert(findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

std::vector<Finding> check_policy(const std::vector<Instruction>& instructions, const LintOptions& options) {
    std::vector<Finding> findings;
    // The approved lists are optional: an absent list skips the check, while a present but empty
    // one still runs and approves nothing.
    const bool registries = options.approved_registries && is_rule_id_enabled(options, kDf065.id);
    const bool base_images = options.approved_base_images && is_rule_id_enabled(options, kDf073.id);
    if (registries || base_images) {
        // Both checks examine the same references: collected once.
        const std::vector<PolicyImage> images = collect_policy_images(instructions);
        if (registries) {
            // The patterns are built once per list and reused for every image.
            const ApprovedPatterns approved(*options.approved_registries);
            for (const PolicyImage& image : images) append(findings, check_approved_registry(approved, image));
        }
        if (base_images) {
            const ApprovedPatterns approved(*options.approved_base_images);
            for (const PolicyImage& image : images) append(findings, check_approved_base_image(approved, image));
        }
    }
    // Either setting alone triggers the label schema: strict labels with no required labels
    // reports every final-stage label.
    if ((!options.required_labels.empty() || options.strict_labels) && is_rule_id_enabled(options, kDf074.id)) {
        append(findings, check_label_schema(instructions, options));
    }
    return findings;
}

}  // namespace kilnar
