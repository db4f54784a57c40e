/*
 * Checks PackageWords, which is built once over all parsed instructions; its may_hold and
 * may_hold_ignoring_case tell whether a RUN may contain a package-manager word.
 * expect_same_as_searches compares each answer with a plain search of the RUN's logical arguments
 * plus its here-document bodies. It also requires a yes wherever the word shows up in the
 * arguments or in the flag-free script. The check runs on 1500 generated files and on the corpus,
 * and a last test pins single answers.
 */
#include "rules/analysis/package_words.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "common/corpus.hpp"
#include "common/random_text.hpp"
#include "parser/parser.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

// The nine words checked, each as its PackageWord and the text searched for it.
constexpr std::array<std::pair<PackageWord, std::string_view>, 9> kWords = {{
    {PackageWord::kApt, "apt"},
    {PackageWord::kApk, "apk"},
    {PackageWord::kDnf, "dnf"},
    {PackageWord::kYum, "yum"},
    {PackageWord::kZypper, "zypper"},
    {PackageWord::kPip, "pip"},
    {PackageWord::kNpm, "npm"},
    {PackageWord::kYarn, "yarn"},
    {PackageWord::kGem, "gem"},
}};

// Each RUN's answers against the searches they stand for: on the logical
// arguments and the here-document bodies, and never a miss where a check
// searches the arguments or the script.
void expect_same_as_searches(const std::string& source) {
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    const PackageWords words(instructions);
    for (const Instruction& run : instructions) {
        if (run.keyword != "RUN") continue;
        // The script as the shell gets it: the flag-free arguments, then each here-document body
        // after a line feed.
        std::string script(run.arguments_without_flags);
        std::string covered(run.logical_arguments);
        for (const Heredoc& heredoc : run.heredocs) {
            script += "\n" + std::string(heredoc.body);
            covered += "\n" + std::string(heredoc.body);
        }
        for (const auto& [word, text] : kWords) {
            const bool held = words.may_hold(run, word);
            const bool held_in_any_case = words.may_hold_ignoring_case(run, word);
            // Both the exact and the caseless answer must equal the search, so the index can
            // neither miss a word nor report one that the covered text lacks.
            EXPECT_EQ(held, contains(covered, text)) << text << " in " << run.raw;
            EXPECT_EQ(held_in_any_case, may_contain_ignoring_case(covered, text)) << text << " in " << run.raw;
            // This rule runs one way only: a word found in the arguments or the script must give a
            // yes, but a yes need not come from these two texts.
            if (contains(run.arguments, text) || contains(script, text)) {
                EXPECT_TRUE(held) << text << " in " << run.raw;
            }
            if (may_contain_ignoring_case(run.arguments, text) || may_contain_ignoring_case(script, text)) {
                EXPECT_TRUE(held_in_any_case) << text << " in " << run.raw;
            }
        }
    }
}

TEST(PackageWords, SameAsSearchingEachRunOnGeneratedFiles) {
    // The pieces split words across joins and continuation lines, change their case, and add the
    // KELVIN SIGN that folds to "k". They also open here-documents and quotes, put comments inside
    // continuations, and add RUN flags.
    const std::vector<std::string> pieces = {
        "RUN ",
        "RUN --mount=type=cache,target=/var/cache/apt ",
        "\n",
        " ",
        "apt",
        "APT",
        "Apt-get",
        "ap",
        "t",
        "a",
        "apk",
        "ap\u212A",
        "\u212A",
        "dnf",
        "microdnf",
        "DNF",
        "yum",
        "zypper",
        "Zypper",
        "pip3",
        "PIPX",
        "npm",
        "yarn",
        "gem",
        "GEM",
        "ge",
        "m",
        "&&",
        "\\\n",
        "<<EOF\napk add\nEOF\n",
        "'",
        "\"",
        "#",
        "\u00e9",
        "x",
        "`\n",
        "\\\n# apt\n",
        "\\\n  \n",
        "--network=none ",
        "\t",
    };
    // A fixed seed keeps each generated file the same from run to run.
    std::mt19937 random(19);
    for (int round = 0; round < 1500; ++round) {
        // Every other file makes the backquote its escape character.
        const std::string directive = round % 2 == 0 ? "" : "# escape=`\n";
        expect_same_as_searches(directive + "FROM a\n" + testing_util::random_text(random, pieces, 1, 40) + "\n");
    }
}

TEST(PackageWords, SameAsSearchingEachRunOnTheCorpus) {
    // The corpus is optional; without its directory the test is skipped, not failed.
    if (!std::filesystem::is_directory(testing::corpus_directory())) GTEST_SKIP() << "no corpus";
    for (const std::filesystem::path& path : testing::corpus_files()) {
        SCOPED_TRACE(path.string());
        expect_same_as_searches(testing::read_file(path));
    }
}

TEST(PackageWords, AnswersForOneRun) {
    const std::string source =
        "FROM a\nRUN apt-get install -y YUM && Pip install x\nRUN <<EOF\nAPK add x\nEOF\nRUN echo ap\u212A\n"
        "RUN ap\\\nt-get install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    // One FROM and four RUNs, indexed 0 to 4 below.
    ASSERT_EQ(instructions.size(), 5u);
    const PackageWords words(instructions);
    EXPECT_TRUE(words.may_hold(instructions[1], PackageWord::kApt));
    EXPECT_FALSE(words.may_hold(instructions[1], PackageWord::kYum));  // only in another case
    EXPECT_TRUE(words.may_hold_ignoring_case(instructions[1], PackageWord::kYum));
    EXPECT_TRUE(words.may_hold_ignoring_case(instructions[1], PackageWord::kPip));
    // No form of "apk" appears in the first RUN.
    EXPECT_FALSE(words.may_hold_ignoring_case(instructions[1], PackageWord::kApk));
    // A here-document body counts; there the word is in another case only.
    EXPECT_FALSE(words.may_hold(instructions[2], PackageWord::kApk));
    EXPECT_TRUE(words.may_hold_ignoring_case(instructions[2], PackageWord::kApk));
    // The KELVIN SIGN matches "k" caselessly.
    EXPECT_TRUE(words.may_hold_ignoring_case(instructions[3], PackageWord::kApk));
    // The folded KELVIN SIGN gives "apk", not "apt".
    EXPECT_FALSE(words.may_hold_ignoring_case(instructions[3], PackageWord::kApt));
    EXPECT_FALSE(words.may_hold_ignoring_case(instructions[0], PackageWord::kApt));  // not a RUN
    // Split over a continuation line, the word is in the script but not in
    // the arguments, which join the lines with a blank: a yes for both.
    EXPECT_EQ(instructions[4].arguments, "ap t-get install x");
    EXPECT_TRUE(words.may_hold(instructions[4], PackageWord::kApt));
}

}  // namespace
}  // namespace kilnar
