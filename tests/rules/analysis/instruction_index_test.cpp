/*
 * Checks two lookups over an instruction list. instructions_with_keyword returns pointers to the
 * instructions whose keyword equals the given one byte for byte, in file order.
 * stage_index_by_instruction gives each instruction the count of FROMs up to and including it,
 * minus one: none before the first FROM, and an empty result for an empty list.
 */
#include "rules/analysis/instruction_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"

namespace kilnar {
namespace {

using testing_util::instructions_of;

TEST(InstructionsWithKeyword, MatchesExactlyInFileOrder) {
    const auto instructions = instructions_of({"FROM", "RUN", "ONBUILD", "RUN"});
    const auto runs = instructions_with_keyword(instructions, "RUN");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], &instructions[1]);
    EXPECT_EQ(runs[1], &instructions[3]);
    EXPECT_TRUE(instructions_with_keyword(instructions, "run").empty());
    EXPECT_TRUE(instructions_with_keyword(instructions, "COPY").empty());
}

TEST(StageIndexByInstruction, CountsFromInstructions) {
    const auto stages = stage_index_by_instruction(instructions_of({"ARG", "FROM", "RUN", "ONBUILD", "FROM", "COPY"}));
    using Stage = std::optional<std::size_t>;
    EXPECT_THAT(stages, ::testing::ElementsAre(Stage(), Stage(0), Stage(0), Stage(0), Stage(1), Stage(1)));
    EXPECT_TRUE(stage_index_by_instruction({}).empty());
}

}  // namespace
}  // namespace kilnar
