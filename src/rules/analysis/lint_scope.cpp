#include "rules/analysis/lint_scope.hpp"

namespace kilnar {

namespace {

thread_local LintScope* innermost_scope = nullptr;

}  // namespace

LintScope::LintScope(const std::vector<Instruction>& instructions)
    : instructions_(&instructions), outer_(innermost_scope) {
    innermost_scope = this;
}

LintScope::~LintScope() { innermost_scope = outer_; }

LintScope* LintScope::open_for(const std::vector<Instruction>& instructions) {
    LintScope* scope = innermost_scope;
    return scope != nullptr && scope->instructions_ == &instructions ? scope : nullptr;
}

}  // namespace kilnar
