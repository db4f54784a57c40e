/*
 * Decides, for an installing RUN, whether its package cache can reach the built image. The
 * per-file stage map and two stage sets are computed once through `LintScope::shared` and handed
 * out as one shared pointer. `CacheReachesImage` fetches them at its first question and derives
 * each stage's instruction range. It then searches a stage for its last cleanup RUN only when
 * asked, and caches the result. Answers depend on which stage the position lies in and where the
 * stage's last cleanup falls.
 */
#include "rules/analysis/package_cleanup.hpp"

#include <utility>

#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/lint_scope.hpp"

namespace kilnar {

namespace {

std::shared_ptr<const PackageCleanupStages> compute_package_cleanup_stages(
    const std::vector<Instruction>& instructions) {
    // The three analyses are bundled so that each check of the file gets one pointer rather than
    // three copies.
    return std::make_shared<const PackageCleanupStages>(PackageCleanupStages{stage_index_by_instruction(instructions),
                                                                             package_cleanup_analysis(instructions),
                                                                             stage_cleanup_scan(instructions)});
}

}  // namespace

std::shared_ptr<const PackageCleanupStages> package_cleanup_stages(const std::vector<Instruction>& instructions) {
    return LintScope::shared(instructions, compute_package_cleanup_stages);
}

CacheReachesImage::CacheReachesImage(const std::vector<Instruction>& instructions, CleanupTest cleanup_test)
    : instructions_(instructions), cleanup_test_(std::move(cleanup_test)) {}

bool CacheReachesImage::operator()(std::size_t position) {
    if (!stages_) {
        stages_ = package_cleanup_stages(instructions_);
        for (std::size_t i = 0; i < stages_->stage_of.size(); ++i) {
            const std::optional<std::size_t> stage = stages_->stage_of[i];
            if (!stage) continue;
            // A stage gets its entry when its index first appears. Example: stage_of [none, 0, 0,
            // 1] gives stage 0 the range [1, 3) and stage 1 the range [3, 4).
            if (*stage == stage_cleanups_.size()) stage_cleanups_.push_back({i, i, false, std::nullopt});
            stage_cleanups_[*stage].end = i + 1;
        }
    }
    // A position past the end of the file gets no finding.
    if (position >= stages_->stage_of.size()) return false;
    const std::optional<std::size_t> stage = stages_->stage_of[position];
    if (!stage || !stages_->image_reaching.contains(*stage)) return false;
    if (stages_->final_chain.contains(*stage)) return true;
    const std::optional<std::size_t> last_cleanup = last_cleanup_in_stage(*stage);
    // A cleanup at the position itself is not later, so the finding stands. Only a cleanup after
    // the install clears it.
    return !last_cleanup || *last_cleanup <= position;
}

std::optional<std::size_t> CacheReachesImage::last_cleanup_in_stage(std::size_t stage) {
    StageCleanup& entry = stage_cleanups_[stage];
    // Each stage is scanned at most once per lookup object, however many installs ask.
    if (entry.scanned) return entry.last_cleanup;
    entry.scanned = true;
    // From the stage's end backwards: the first hit is the last cleanup.
    for (std::size_t i = entry.end; i > entry.first; --i) {
        const Instruction& instruction = instructions_[i - 1];
        if (instruction.keyword == "RUN" && cleanup_test_(instruction.arguments)) {
            entry.last_cleanup = i - 1;
            break;
        }
    }
    return entry.last_cleanup;
}

}  // namespace kilnar
