#pragma once
// The result of linting one target: what every report format, the baseline
// writer and the fail check consume.
#include <string>
#include <vector>

#include "rules/finding.hpp"

namespace kilnar {

struct FileReport {
    std::string file;  // the target's path as found, or "<stdin>"
    std::vector<Finding> findings;  // post-processed, in their final order

    friend bool operator==(const FileReport&, const FileReport&) = default;
};

}  // namespace kilnar
