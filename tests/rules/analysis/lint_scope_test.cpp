// LintScope: an analysis is computed once while a scope for its instructions
// is open on the thread, and afresh everywhere else.
#include "rules/analysis/lint_scope.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kilnar {
namespace {

// Counts how often an analysis really ran. A cached answer leaves it unchanged, and each measured
// stretch starts it from 0.
int calls = 0;

std::size_t instruction_count(const std::vector<Instruction>& instructions) {
    ++calls;
    return instructions.size();
}

// A second analysis with the same signature, showing that results are kept per analysis as well as
// per instruction list.
std::size_t seven(const std::vector<Instruction>&) {
    ++calls;
    return 7;
}

TEST(LintScope, ComputesOncePerScopeForItsInstructions) {
    // Default instructions are enough: the scope tells lists apart by which vector they are, as
    // the later checks with copies show.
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
        // other is not the list the scope was opened on, so both calls compute and calls goes from
        // 2 to 4.
        EXPECT_EQ(LintScope::shared(other, instruction_count), 3u);
        EXPECT_EQ(LintScope::shared(other, instruction_count), 3u);
        EXPECT_EQ(calls, 4) << "other instructions are not the scope's";
        {
            const LintScope inner(other);
            EXPECT_EQ(LintScope::shared(other, instruction_count), 3u);
            // With the inner scope open, file is computed again even though the outer scope holds
            // its result, taking calls to 6.
            EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
            EXPECT_EQ(calls, 6) << "the inner scope hides the outer one";
        }
        EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
        EXPECT_EQ(calls, 6) << "closing the inner scope shows the outer one again";
        // The thread has no scope open, so it computes. join comes before calls is read, because
        // the thread increments it too.
        std::thread([&] { EXPECT_EQ(LintScope::shared(file, instruction_count), 2u); }).join();
        EXPECT_EQ(calls, 7) << "another thread has no scope open";
    }
    calls = 0;
    EXPECT_EQ(LintScope::shared(file, instruction_count), 2u);
    EXPECT_EQ(calls, 1) << "a closed scope keeps nothing";
}

std::size_t keyword_length(const Instruction& instruction) {
    ++calls;
    return instruction.keyword.size();
}

// per_instruction keeps one result per instruction of the scope's file, told apart by the
// instruction object rather than its contents.
TEST(LintScope, ComputesOncePerInstructionOfTheScopesFile) {
    std::vector<Instruction> file(3);
    file[0].keyword = "FROM";
    file[1].keyword = "RUN";
    file[2].keyword = "ENTRYPOINT";
    std::vector<Instruction> other(1);
    other[0].keyword = "COPY";
    calls = 0;
    EXPECT_EQ(LintScope::per_instruction(file[1], keyword_length), 3u);
    EXPECT_EQ(LintScope::per_instruction(file[1], keyword_length), 3u);
    EXPECT_EQ(calls, 2) << "without a scope every call computes";
    {
        const LintScope scope(file);
        calls = 0;
        // Round two is served from the scope, so six calls cost three computations.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(LintScope::per_instruction(file[0], keyword_length), 4u);
            EXPECT_EQ(LintScope::per_instruction(file[1], keyword_length), 3u);
            EXPECT_EQ(LintScope::per_instruction(file[2], keyword_length), 10u);
        }
        EXPECT_EQ(calls, 3) << "each instruction once";
        // other[0] is not one of file's instructions, so both calls compute and calls goes from 3
        // to 5.
        EXPECT_EQ(LintScope::per_instruction(other[0], keyword_length), 4u);
        EXPECT_EQ(LintScope::per_instruction(other[0], keyword_length), 4u);
        EXPECT_EQ(calls, 5) << "an instruction of another list is not the scope's";
        const Instruction copy = file[1];
        EXPECT_EQ(LintScope::per_instruction(copy, keyword_length), 3u);
        EXPECT_EQ(calls, 6) << "a copy is another instruction";
    }
    calls = 0;
    EXPECT_EQ(LintScope::per_instruction(file[1], keyword_length), 3u);
    EXPECT_EQ(calls, 1) << "a closed scope keeps nothing";
}

// with_keyword gives pointers into the list in file order and matches the keyword byte for byte,
// so "run" is kept apart from "RUN".
TEST(LintScope, IndexesInstructionsByKeywordInFileOrder) {
    std::vector<Instruction> file;
    for (const char* keyword : {"FROM", "RUN", "RUN", "COPY", "RUN", "FROM", "run"}) {
        file.emplace_back().keyword = keyword;
    }
    // Turns a KeywordInstructions into a vector so that whole lists compare with ==.
    const auto pointers = [](const KeywordInstructions& list) {
        return std::vector<const Instruction*>(list.begin(), list.end());
    };
    const std::vector<const Instruction*> runs = {&file[1], &file[2], &file[4]};
    const std::vector<const Instruction*> froms = {&file[0], &file[5]};
    // Without a scope the list is built on the spot, and it must equal the scoped result.
    EXPECT_EQ(pointers(LintScope::with_keyword(file, "RUN")), runs);
    {
        const LintScope scope(file);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(pointers(LintScope::with_keyword(file, "RUN")), runs);
            EXPECT_EQ(pointers(LintScope::with_keyword(file, "FROM")), froms);
            const KeywordInstructions lower = LintScope::with_keyword(file, "run");
            ASSERT_EQ(lower.size(), 1u);
            EXPECT_EQ(lower[0], &file[6]);
            EXPECT_TRUE(LintScope::with_keyword(file, "USER").empty());
        }
        // A copy of file has the same keywords but its own elements, so its FROM list must point
        // into the copy, not into file.
        const std::vector<Instruction> other = file;
        EXPECT_EQ(LintScope::with_keyword(other, "FROM").front(), &other[0]) << "another list is indexed apart";
    }
    // Built after the scope closed, this list owns its entries, and its copy must still hold
    // file's FROM instructions in order.
    const KeywordInstructions owned = LintScope::with_keyword(file, "FROM");
    const KeywordInstructions copied = owned;
    EXPECT_EQ(pointers(copied), froms) << "a copy of an own list views its own list";
    EXPECT_EQ(copied.back(), &file[5]);
}

}  // namespace
}  // namespace kilnar
