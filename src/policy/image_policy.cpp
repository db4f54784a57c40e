// DF065 (approved registries) and DF073 (approved base images): both compare
// the image references that collect_policy_images finds with pattern lists.
#include "policy/image_policy.hpp"

#include <fmt/format.h>

#include <set>
#include <variant>

#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/catalogue.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// Looked up at compile time, so each rule's metadata is available for building findings without a
// runtime search.
constexpr const Rule& kDf065 = catalogue_row("DF065");
constexpr const Rule& kDf073 = catalogue_row("DF073");

// The `{}` is filled with the registry through `fmt::runtime`; `kDf073Gribe` has no placeholder
// and is passed unchanged.
constexpr std::string_view kDf065Gribe =
    "The registry '{}' is outside the approved supply chain. Add it only after review.";
constexpr std::string_view kDf073Gribe =
    "That external image is not on the approved menu. Use a reviewed image or update the policy with a reason.";

}  // namespace

std::vector<PolicyImage> collect_policy_images(const std::vector<Instruction>& instructions) {
    std::vector<PolicyImage> images;
    // An alias is inserted only after its own FROM has been checked, so "FROM x AS x" still
    // reports x. A later "FROM build" that follows "FROM base AS build" is skipped as a stage
    // reference, since comparison is case-insensitive.
    std::set<std::string, std::less<>> stages;  // ASCII lower-cased aliases seen so far
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const std::optional<FromArguments> from = parse_from_arguments(instruction.arguments);
            if (!from) continue;
            if (!is_scratch_image(from->image) && !stages.contains(ascii_lower(from->image))) {
                images.push_back({instruction.line, std::string(from->image)});
            }
            if (from->alias) stages.insert(ascii_lower(*from->alias));
        } else if (instruction.keyword == "COPY") {
            // Only the first `--from` flag counts. A flag without a value, a numeric stage index,
            // or an alias already seen yields no image.
            const InstructionFlag* flag = first_from_flag(instruction);
            if (flag == nullptr || !flag->value) continue;
            const std::string_view reference = *flag->value;
            if (is_stage_index(reference) || stages.contains(ascii_lower(reference))) continue;
            images.push_back({instruction.line, std::string(reference)});
        }
    }
    return images;
}

std::string registry_of(std::string_view image) {
    // A reference without a slash is always treated as coming from the default registry, whatever
    // tag or digest it carries.
    if (!contains(image, "/")) return std::string(kDefaultRegistryHost);
    const std::string_view reference = image.substr(0, image.find('@'));
    const std::string_view first = reference.substr(0, reference.find('/'));
    // The first path part is taken as a host only when it contains '.' or ':' or is localhost. So
    // "ghcr.io/org/app" gives "ghcr.io" and "localhost:5000/x" gives "localhost:5000", while
    // "library/ubuntu" falls back to the default.
    if (contains(first, ".") || contains(first, ":") || ascii_iequals(first, "localhost")) return std::string(first);
    return std::string(kDefaultRegistryHost);
}

ApprovedPatterns::ApprovedPatterns(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        // Patterns are lower-cased before compiling, and patterns that fail to parse are dropped,
        // so an empty or wholly invalid list matches nothing.
        auto glob = Glob::parse(ascii_lower(pattern));
        if (Glob* compiled = std::get_if<Glob>(&glob)) globs_.push_back(std::move(*compiled));
    }
}

bool ApprovedPatterns::matches(std::string_view value) const {
    // The value is lower-cased as well, making matching case-insensitive; the loop returns on the
    // first glob that matches.
    const std::string lower = ascii_lower(value);
    for (const Glob& glob : globs_) {
        if (glob.matches(lower)) return true;
    }
    return false;
}

bool matches_any_pattern(std::string_view value, const std::vector<std::string>& patterns) {
    // Compiles the whole pattern list on each call; callers checking many values can build one
    // `ApprovedPatterns` and reuse it.
    return ApprovedPatterns(patterns).matches(value);
}

// DF065: an image taken from a registry outside the approved list.
std::vector<Finding> check_approved_registry(const ApprovedPatterns& registries, const PolicyImage& image) {
    // The default registry host goes through the same pattern match, so it too must be listed to
    // pass.
    const std::string registry = registry_of(image.image);
    if (registries.matches(registry)) return {};
    return {kDf065.finding_at_line(image.line,
                                   fmt::format("FROM registry '{}' is not in approved-registries", registry),
                                   fmt::format(fmt::runtime(kDf065Gribe), registry))};
}

// DF073: an image outside the approved base-image list.
std::vector<Finding> check_approved_base_image(const ApprovedPatterns& base_images, const PolicyImage& image) {
    // The whole reference, including any tag or digest, is matched against the globs.
    if (base_images.matches(image.image)) return {};
    return {kDf073.finding_at_line(image.line, fmt::format("External image '{}' is not approved", image.image),
                                   kDf073Gribe)};
}

}  // namespace kilnar
