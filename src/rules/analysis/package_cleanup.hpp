#pragma once
// Package-cache cleanup analysis: whether what an install leaves behind can
// end up in a built image. Shared by the apt, apk, dnf, yum, zypper, pip and
// yarn cache checks.
//
// Where a leftover cache matters is decided by the stage sets of
// image_reaching_stages.hpp. An install outside the reaching set is never
// reported. On the final-stage chain only a cleanup in the installing RUN
// itself counts; in the other reaching stages a cleanup in any later RUN of
// the same stage counts too.
//
// Typical use in a check (once per file, then per installing RUN):
//     CacheReachesImage cache_reaches_image(instructions, my_cache_cleaned);
//     for (std::size_t i = 0; i < instructions.size(); ++i) {
//         ... RUN at i installs, has no cleanup or cache mount of its own ...
//         if (cache_reaches_image(i)) findings.push_back(...);
//     }
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/image_reaching_stages.hpp"

namespace kilnar {

// Everything the per-install decision needs, computed once per file.
struct PackageCleanupStages {
    std::vector<std::optional<std::size_t>> stage_of;  // per instruction, as stage_index_by_instruction
    StageSet image_reaching;                           // package_cleanup_analysis
    StageSet final_chain;                              // stage_cleanup_scan
};

// Kept for the file while a LintScope is open and handed out shared, not
// copied: the checks that ask for it have nothing to change in it.
std::shared_ptr<const PackageCleanupStages> package_cleanup_stages(const std::vector<Instruction>& instructions);

// A rule's cleanup test: true when a RUN's `arguments` text removes the cache.
using CleanupTest = std::function<bool(std::string_view run_arguments)>;

// Decides whether an installing RUN is due for a finding. The RUN's own
// cleanup and mounts are the caller's business; this answers only for the
// stage: false before the first FROM or outside the image-reaching stages,
// true on the final-stage chain, and otherwise true unless some later RUN of
// the same stage passes the cleanup test (later RUNs' mounts do not count).
// Each RUN's test runs at most once per lookup object, so a stage with many
// installs costs linear time. The stages are fetched at the first question,
// so a file without an installing RUN never computes them.
class CacheReachesImage {
public:
    // `instructions` must outlive the lookup.
    CacheReachesImage(const std::vector<Instruction>& instructions, CleanupTest cleanup_test);

    // True when the installing instruction at `position` is due for a finding.
    bool operator()(std::size_t position);

private:
    // The position of the last RUN of `stage` that passes the test, if any.
    std::optional<std::size_t> last_cleanup_in_stage(std::size_t stage);

    struct StageCleanup {
        std::size_t first = 0;  // the stage's FROM
        std::size_t end = 0;    // one past its last instruction
        bool scanned = false;
        std::optional<std::size_t> last_cleanup;  // valid once scanned
    };

    const std::vector<Instruction>& instructions_;
    std::shared_ptr<const PackageCleanupStages> stages_;  // fetched at the first question
    CleanupTest cleanup_test_;
    std::vector<StageCleanup> stage_cleanups_;
};

}  // namespace kilnar
