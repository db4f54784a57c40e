// LintScope: an analysis is computed once while a scope for its instructions
// is open on the thread, and afresh everywhere else.
#include "rules/analysis/lint_scope.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kilnar {
namespace {

int calls = 0;

std::size_t instruction_count(const std::vector<Instruction>& instructions) {
    ++calls;
    return instructions.size();
}

std::size_t seven(const std::vector<Instruction>&) {
    ++calls;
    return 7;
}

TEST(LintScope, ComputesOncePerScopeForItsInstructions) {
    const std::vector<Instruction> file(2);
    const std::vector<Instruction> other(3);
    calls = 0;
    EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
    EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
    EXPECT_EQ(calls, 2) << "without a scope every call computes";
    {
        const LintScope scope(file);
        calls = 0;
        EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
        EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(LintScope::shared(file, seven), 7u) << "each analysis is kept apart";
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(LintScope::shared(other, instruction_count), 3u);
        EXPECT_EQ(LintScope::shared(other, instruction_count), 3u);
        EXPECT_EQ(calls, 4) << "other instructions are not the scope's";
        {
            const LintScope inner(other);
            EXPECT_EQ(LintScope::shared(other, instruction_count), 3u);
            EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
            EXPECT_EQ(calls, 6) << "the inner scope hides the outer one";
        }
        EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
        EXPECT_EQ(calls, 6) << "closing the inner scope shows the outer one again";
        std::thread([&] { EXPECT_EQ(LintScope::shared(file, instruction_count), 2u); }).join();
        EXPECT_EQ(calls, 7) << "another thread has no scope open";
    }
    calls = 0;
    EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
    EXPECT_EQ(calls, 1) << "a closed scope keeps nothing";
}

}  // namespace
}  // namespace kilnar
