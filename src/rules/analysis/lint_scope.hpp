#pragma once
// Which analyses of one file several checks ask for, kept while the runner
// runs the checks of that file on this thread: each is computed the first
// time a check asks and handed out as a copy after, so the checks of one file
// share it while nothing passes from one file (or thread) to the next.
// Outside a scope, as when a test runs a check on its own, every call
// computes afresh.
//
// Typical use in an analysis that several checks call once per file:
//     StageSet package_cleanup_analysis(const std::vector<Instruction>& instructions) {
//         return LintScope::shared(instructions, compute_image_reaching_stages);
//     }
// and in the runner, around the checks of one file:
//     const LintScope scope(instructions);
#include <cstdint>
#include <memory>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

class LintScope {
public:
    explicit LintScope(const std::vector<Instruction>& instructions);
    ~LintScope();
    LintScope(const LintScope&) = delete;
    LintScope& operator=(const LintScope&) = delete;

    // `compute(instructions)`, computed at most once while a scope for these
    // very instructions is open on this thread; `compute` names the analysis.
    template <typename T>
    static T shared(const std::vector<Instruction>& instructions, T (*compute)(const std::vector<Instruction>&)) {
        LintScope* scope = open_for(instructions);
        if (scope == nullptr) return compute(instructions);
        const auto key = reinterpret_cast<std::uintptr_t>(compute);
        for (const Kept& kept : scope->kept_) {
            if (kept.key == key) return *static_cast<const T*>(kept.value.get());
        }
        auto value = std::make_shared<const T>(compute(instructions));
        scope->kept_.push_back({key, value});
        return *value;
    }

private:
    struct Kept {
        std::uintptr_t key;
        std::shared_ptr<const void> value;
    };

    // The innermost scope open on this thread, when it is for `instructions`.
    static LintScope* open_for(const std::vector<Instruction>& instructions);

    const std::vector<Instruction>* instructions_;
    LintScope* outer_;
    std::vector<Kept> kept_;
};

}  // namespace kilnar
