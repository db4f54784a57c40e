/*
 * Checks CacheReachesImage, which is built over parsed instructions and a predicate on RUN
 * arguments and answers true or false for the position of an installing instruction. The first
 * test drives it with a table of small Dockerfiles that vary the stage and the later cleanups. The
 * second counts predicate calls to show that many queries share one look at the later RUNs.
 */
#include "rules/analysis/package_cleanup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/rule_test_util.hpp"
#include "parser/parser.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;

// One table row: the Dockerfile, the index of the install within the parsed instructions, and the
// expected answer.
struct LookupCase {
    const char* name;
    std::string text;
    std::size_t position;  // of the installing instruction
    bool due;
};

// A RUN counts as a cleanup when its arguments contain "clean".
bool cleans(std::string_view text) { return contains(text, "clean"); }

TEST(CacheReachesImage, DecidesByStageAndLaterCleanups) {
    // The rows trace the stage rules. In the final stage, or in a stage the final one is built
    // FROM, a later cleanup changes nothing. A stage copied whole with "/ /" is cleared by a later
    // cleaning RUN only within that same stage. Copying just "/o" gives false, and position 0,
    // before any FROM, is false.
    const LookupCase cases[] = {
        {"before the first FROM", dockerfile({"RUN install", "FROM a"}), 0, false},
        {"final stage ignores later cleanup", dockerfile({"FROM a", "RUN install", "RUN clean"}), 1, true},
        {"stage on the final chain ignores later cleanup",
         dockerfile({"FROM a AS base", "RUN install", "RUN clean", "FROM base"}), 1, true},
        {"stage outside the reaching set", dockerfile({"FROM a AS b", "RUN install", "FROM c", "COPY --from=b /o /o"}),
         1, false},
        {"copied stage without cleanup", dockerfile({"FROM a AS b", "RUN install", "FROM c", "COPY --from=b / /"}), 1,
         true},
        {"copied stage with later cleanup",
         dockerfile({"FROM a AS b", "RUN install", "ENV X=1", "RUN clean", "FROM c", "COPY --from=b / /"}), 1, false},
        {"cleanup before the install does not count",
         dockerfile({"FROM a AS b", "RUN clean", "RUN install", "FROM c", "COPY --from=b / /"}), 2, true},
        {"cleanup in the next stage does not count",
         dockerfile({"FROM a AS b", "RUN install", "FROM c", "RUN clean", "COPY --from=b / /"}), 1, true},
        {"only RUN instructions clean", dockerfile({"FROM a AS b", "RUN install", "ENV clean=1", "FROM c"}), 1, true},
        {"named unreferenced stage with later cleanup",
         dockerfile({"FROM a AS t", "RUN install", "RUN clean", "FROM c"}), 1, false},
    };
    for (const LookupCase& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.text);
        CacheReachesImage due(instructions, cleans);
        EXPECT_EQ(due(c.position), c.due) << c.name;
    }
}

TEST(CacheReachesImage, TestsEachLaterRunOnceWhateverTheNumberOfInstalls) {
    std::string text = "FROM a AS b\n";
    for (int i = 0; i < 1000; ++i) text += "RUN install\n";
    text += "RUN clean\nRUN echo\nFROM c\nCOPY --from=b / /\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    std::size_t tests = 0;
    CacheReachesImage due(instructions, [&tests](std::string_view arguments) {
        ++tests;
        return cleans(arguments);
    });
    // Every install comes before the cleaning RUN, so all 1000 answers are false.
    for (std::size_t i = 1; i <= 1000; ++i) EXPECT_FALSE(due(i));
    EXPECT_TRUE(due(1001));  // the cleanup itself: nothing after it cleans
    EXPECT_EQ(tests, 2u);    // "RUN echo", then "RUN clean"
}

}  // namespace
}  // namespace kilnar
