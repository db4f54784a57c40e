#pragma once
// BuildKit's own check directive at the top of a Dockerfile, which
// `docker build --check` users write:
//   # check=skip=JSONArgsRecommended,StageNameCasing
//   # check=error=true
// `skip` waives the named BuildKit checks (or `all`), `error=true` makes
// their findings fail the build. Both reach the kilnar rules that report
// what a BuildKit check reports, through the one name table below.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/finding.hpp"

namespace kilnar {

struct BuildkitCheck {
    std::string_view name;  // "JSONArgsRecommended"
    std::string_view rule;  // its kilnar counterpart
};

// Every BuildKit check kilnar has a counterpart for; a name may stand on
// several rows (one check, several rules).
std::span<const BuildkitCheck> buildkit_checks();

// What the check directives of one file ask for.
struct CheckDirective {
    std::vector<std::string> skipped_rules;  // kilnar identifiers
    bool error = false;                      // the counterparts' findings fail the build
};

// Reads the `check` directives of the leading directive block of `text`.
CheckDirective read_check_directive(std::string_view text);

// Removes the findings of skipped rules; with `error`, the findings of every
// other rule with a BuildKit counterpart become errors.
void apply_check_directive(const CheckDirective& directive, std::vector<Finding>& findings);

}  // namespace kilnar
