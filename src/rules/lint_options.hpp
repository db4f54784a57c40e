#pragma once
// The resolved options of one lint target. Rule selection reads the four
// identifier and category lists; the run driver fills the rest.
#include <string>
#include <vector>

namespace kilnar {

struct LintOptions {
    // Rule selection: lists may hold any ASCII case; empty means not given.
    std::vector<std::string> only;
    std::vector<std::string> skip;
    std::vector<std::string> categories;
    std::vector<std::string> skip_categories;
};

}  // namespace kilnar
