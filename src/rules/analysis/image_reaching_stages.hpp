#pragma once
// Which stages of a file can leave something in a built image: what a stage
// outside them holds never reaches one.
//
// Stages are numbered 0, 1, 2 ... by their FROM, as `stage_index_by_instruction`
// numbers them. Two stage sets:
//   - image-reaching stages: the last stage, every named stage that nothing
//     refers to, and, transitively, the base stage of a reaching stage and the
//     stage that a reaching stage copies whole (`COPY --from=<stage> / ...`);
//   - the final-stage chain: the last stage, its base stage, that one's base...
// A stage is referred to by its alias (any ASCII case, the last stage with it
// wins) or by its number, in a FROM, a `COPY --from` or a `RUN --mount` with
// `from=`; a FROM never names its own or a later stage.
//
// Typical use in a check:
//     for (const Instruction* run : image_reaching_runs(instructions, package_cleanup_analysis(instructions))) ...
#include <cstddef>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// A set of stage indices of one file.
class StageSet {
public:
    bool contains(std::size_t stage) const { return stage < members_.size() && members_[stage]; }
    // Adds `stage`; false when it was already there.
    bool insert(std::size_t stage);
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }

private:
    std::vector<bool> members_;
    std::size_t count_ = 0;
};

// The image-reaching stages of the file; empty when it has no FROM. Kept for
// the file while a LintScope is open.
StageSet package_cleanup_analysis(const std::vector<Instruction>& instructions);

// The final-stage chain: the last stage and its chain of FROM bases; empty
// when the file has no FROM.
StageSet stage_cleanup_scan(const std::vector<Instruction>& instructions);

// The RUN instructions of the `reaching` stages, in file order (none before
// the first FROM).
std::vector<const Instruction*> image_reaching_runs(const std::vector<Instruction>& instructions,
                                                    const StageSet& reaching);

}  // namespace kilnar
