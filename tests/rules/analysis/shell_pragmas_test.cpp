#include "rules/analysis/shell_pragmas.hpp"

#include <gtest/gtest.h>

#include "parser/parser.hpp"

namespace kilnar {
namespace {

TEST(ShellPragmas, OneLineNamesOneProgram) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"# hadolint shell=powershell", "powershell"},
        {"#hadolint shell=pwsh", "pwsh"},
        {"  #\thadolint   shell=/bin/bash \r", "/bin/bash"},
        {"# hadolint shell= bash", std::nullopt},
        {"# hadolint shell=", std::nullopt},
        {"# hadolint shell=a b", std::nullopt},
        {"# hadolintshell=bash", std::nullopt},
        {"# hadolint ignore=DL3008", std::nullopt},
        {"# Hadolint shell=bash", std::nullopt},
        {"RUN a # hadolint shell=bash", std::nullopt},
    };
    for (const auto& [line, program] : cases) EXPECT_EQ(shell_pragma_program(line), program) << line;
}

// Each pragma belongs to the next instruction; the last of several before
// one instruction wins, and a comment inside an instruction is none.
TEST(ShellPragmas, BelongToTheNextInstruction) {
    const std::string text =
        "# hadolint shell=cmd\nFROM w\n# hadolint shell=bash\n\n# hadolint shell=pwsh\nRUN a \\\n"
        "# hadolint shell=sh\n  && b\nRUN c\n# hadolint shell=ksh\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    ASSERT_EQ(instructions.size(), 3u);
    const ShellPragmas pragmas(text, instructions);
    EXPECT_EQ(pragmas.declared_before(0), "cmd");
    EXPECT_EQ(pragmas.declared_before(1), "pwsh");
    EXPECT_EQ(pragmas.declared_before(2), std::nullopt);
    EXPECT_EQ(pragmas.declared_before(3), std::nullopt);
    EXPECT_TRUE(ShellPragmas("FROM w\nRUN a\n", parse_dockerfile_instructions("FROM w\nRUN a\n")).empty());
}

// One before the first FROM holds for every stage that names none of its
// own, as Hadolint reads it; one before a later FROM only for that stage.
TEST(ShellPragmas, BeforeTheFirstFromHoldForEveryStage) {
    const std::string text =
        "# hadolint shell=powershell\nARG V\nFROM w\nRUN a\nFROM x\n# hadolint shell=cmd\nFROM y\nFROM z\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    ASSERT_EQ(instructions.size(), 6u);
    const ShellPragmas pragmas(text, instructions);
    const std::optional<std::string_view> expected[] = {"powershell", "powershell", std::nullopt,
                                                        "powershell", "cmd",        "powershell"};
    for (std::size_t i = 0; i < instructions.size(); ++i) EXPECT_EQ(pragmas.declared_before(i), expected[i]) << i;
}

}  // namespace
}  // namespace kilnar
