/*
 * Checks how COPY and ADD arguments are read. There is a list of arguments after the leading
 * flags, a callback walk over that same list, and the first argument alone with its quotes
 * removed. Cases cover shell words, JSON arrays, flags after a source, the "--" marker and
 * instructions with no arguments.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parser/parser.hpp"
#include "rules/analysis/copy_arguments.hpp"

namespace kilnar {
namespace {

TEST(CopyArguments, WordsAfterFlagsOrJsonStrings) {
    struct Case {
        std::string_view line;
        std::vector<std::string> arguments;
    };
    // Flags are dropped only up to the first source, so a later --chmod word stays an argument.
    // Quotes are removed from words, a valid JSON array gives its strings, and an invalid one
    // keeps its brackets and commas as words.
    const Case cases[] = {
        {"COPY a b /dest/", {"a", "b", "/dest/"}},
        {"COPY --from=build --chown=app /out \"/srv/my app\"", {"/out", "/srv/my app"}},
        {"COPY a --chmod=777 b", {"a", "--chmod=777", "b"}},  // flags end at the first source
        {"COPY [\"a b\", \"/d\"]", {"a b", "/d"}},
        {"COPY [a, /d]", {"[a,", "/d]"}},  // invalid JSON falls back to the words
        {"COPY --chown=app", {}},
        {"COPY", {}},
    };
    for (const Case& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.line);
        const std::vector<std::string_view> arguments = copy_arguments(instructions.at(0));
        EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end()), c.arguments) << c.line;
        // The test sees the same texts in the same order, and a yes ends the search.
        std::vector<std::string> tried;
        // A callback that always answers false sees every argument in copy_arguments order, and
        // the walk then returns false.
        EXPECT_FALSE(any_copy_argument(instructions.at(0), [&](std::string_view argument) {
            tried.emplace_back(argument);
            return false;
        }));
        EXPECT_EQ(tried, c.arguments) << c.line;
        // With no arguments, no callback can answer true, so the second walk is skipped.
        if (c.arguments.empty()) continue;
        tried.clear();
        // Answering true stops the walk at once: it returns true after visiting only the first
        // argument.
        EXPECT_TRUE(any_copy_argument(instructions.at(0), [&](std::string_view argument) {
            tried.emplace_back(argument);
            return true;
        }));
        EXPECT_EQ(tried, std::vector<std::string>{c.arguments.front()}) << c.line;
    }
}

TEST(CopyArguments, FirstArgumentWithoutQuotesAfterTheFlags) {
    struct Case {
        std::string_view line;
        std::optional<std::string> first;
    };
    // "--" ends the flags only once, so a second "--" is itself the first argument. Nothing after
    // the flags, an empty array or a bare keyword gives nullopt.
    const Case cases[] = {
        {"ADD \"vendor/app.tar.gz\" /opt/", "vendor/app.tar.gz"},
        {"ADD --chown=1 -- x.tar /d", "x.tar"},  // "--" ends the flags
        {"COPY -- -- /d", "--"},                 // only once
        {"ADD [\"a b\", \"/d\"]", "a b"},
        {"COPY .", "."},
        {"ADD --chown=1 --", std::nullopt},
        {"ADD []", std::nullopt},
        {"ADD", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.line);
        const std::optional<std::string_view> first = first_copy_argument(instructions.at(0));
        // Copying the view into a std::string lets the result compare with the expected value,
        // nullopt included.
        EXPECT_EQ(first ? std::optional<std::string>(*first) : std::nullopt, c.first) << c.line;
    }
}

}  // namespace
}  // namespace kilnar
