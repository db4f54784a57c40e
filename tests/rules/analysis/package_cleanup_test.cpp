#include "rules/analysis/package_cleanup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "parser/parser.hpp"
#include <random>

#include "common/rule_test_util.hpp"
#include "rules/analysis/shell_text.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {
namespace {

using testing_util::dockerfile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::size_t> members(const StageSet& set, std::size_t limit = 16) {
    std::vector<std::size_t> stages;
    for (std::size_t stage = 0; stage < limit; ++stage) {
        if (set.contains(stage)) stages.push_back(stage);
    }
    EXPECT_EQ(stages.size(), set.size());
    return stages;
}

struct StageSetCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> reaching;
    std::vector<std::size_t> chain;
};

TEST(PackageCleanupStages, ReachingStagesAndFinalChain) {
    const StageSetCase cases[] = {
        {"no FROM", dockerfile({"ARG A", "RUN apt-get install -y x"}), {}, {}},
        {"single stage", dockerfile({"FROM ubuntu", "RUN x"}), {0}, {0}},
        {"selected paths do not reach",
         dockerfile({"FROM ubuntu AS build", "RUN x", "FROM alpine", "COPY --from=build /out /app"}), {1}, {1}},
        {"whole file system reaches",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", "COPY --from=build / /"}), {0, 1}, {1}},
        {"whole file system with /.",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", "COPY --from=build /. /"}), {0, 1}, {1}},
        {"json sources", dockerfile({"FROM ubuntu AS build", "FROM alpine", R"(COPY --from=build ["/", "/"])"}),
         {0, 1}, {1}},
        {"only the first source counts",
         dockerfile({"FROM ubuntu AS build", "FROM alpine", "COPY --from=build /app / /"}), {1}, {1}},
        {"named stage nobody refers to", dockerfile({"FROM ubuntu AS tools", "FROM alpine"}), {0, 1}, {1}},
        {"unnamed stage nobody refers to", dockerfile({"FROM ubuntu", "FROM alpine"}), {1}, {1}},
        {"base chain, alias in another case",
         dockerfile({"FROM ubuntu AS base", "FROM Base AS mid", "FROM alpine AS other", "FROM MID"}),
         {0, 1, 2, 3}, {0, 1, 3}},
        {"numeric base", dockerfile({"FROM ubuntu", "FROM 0"}), {0, 1}, {0, 1}},
        {"own number and negative number are images",
         dockerfile({"FROM ubuntu", "FROM 1", "FROM -1"}), {2}, {2}},
        {"plus sign, overflow", dockerfile({"FROM a", "FROM 18446744073709551616", "FROM +0"}), {0, 2}, {0, 2}},
        {"COPY --from number in a reaching stage",
         dockerfile({"FROM a", "FROM b", "FROM c", "COPY --from=1 / /"}), {1, 2}, {2}},
        {"COPY --from out of range", dockerfile({"FROM a", "FROM b", "FROM c", "COPY --from=9 / /"}), {2}, {2}},
        {"COPY in a stage that does not reach",
         dockerfile({"FROM a AS x", "FROM b AS y", "COPY --from=x / /", "FROM c", "COPY --from=y /bin /bin"}), {2},
         {2}},
        {"reach through a reaching copy",
         dockerfile({"FROM a AS x", "FROM b AS y", "COPY --from=x / /", "FROM c", "COPY --from=y / /"}), {0, 1, 2},
         {2}},
        {"a later alias wins for COPY --from",
         dockerfile({"FROM a AS x", "FROM b AS x", "FROM c", "COPY --from=x / /"}), {0, 1, 2}, {2}},
        {"first from flag decides, even without a value",
         dockerfile({"FROM a AS x", "FROM b", "COPY --from --from=x /app /app"}), {0, 1}, {1}},
        {"a COPY before the first FROM still refers",
         dockerfile({"COPY --from=x / /", "FROM a AS x", "FROM b"}), {1}, {1}},
        {"FROM without an image", dockerfile({"FROM ubuntu AS base", "FROM --platform=linux/amd64"}), {0, 1}, {1}},
    };
    for (const StageSetCase& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.text);
        EXPECT_THAT(members(package_cleanup_analysis(instructions)), ElementsAreArray(c.reaching)) << c.name;
        EXPECT_THAT(members(stage_cleanup_scan(instructions)), ElementsAreArray(c.chain)) << c.name;
    }
}

struct LookupCase {
    const char* name;
    std::string text;
    std::size_t position;  // of the installing instruction
    bool due;
};

bool cleans(std::string_view text) { return contains(text, "clean"); }

TEST(StageOfInstructionLookup, DecidesByStageAndLaterCleanups) {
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
        {"named unreferenced stage with later cleanup", dockerfile({"FROM a AS t", "RUN install", "RUN clean", "FROM c"}),
         1, false},
    };
    for (const LookupCase& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.text);
        StageOfInstructionLookup due(instructions, cleans);
        EXPECT_EQ(due(c.position), c.due) << c.name;
    }
}

TEST(StageOfInstructionLookup, TestsEachLaterRunOnceWhateverTheNumberOfInstalls) {
    std::string text = "FROM a AS b\n";
    for (int i = 0; i < 1000; ++i) text += "RUN install\n";
    text += "RUN clean\nRUN echo\nFROM c\nCOPY --from=b / /\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(text);
    std::size_t tests = 0;
    StageOfInstructionLookup due(instructions, [&tests](std::string_view arguments) {
        ++tests;
        return cleans(arguments);
    });
    for (std::size_t i = 1; i <= 1000; ++i) EXPECT_FALSE(due(i));
    EXPECT_TRUE(due(1001));  // the cleanup itself: nothing after it cleans
    EXPECT_EQ(tests, 2u);    // "RUN echo", then "RUN clean"
}

TEST(MountExemptsCache, CacheAndTmpfsMountsWithTargets) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"type=cache,target=/var/lib/apt/lists", "/var/lib/apt/lists"},
        {"target=/var/lib/apt,type=cache", "/var/lib/apt"},
        {"type=tmpfs,dst=/var/lib/apt/lists/", "/var/lib/apt/lists/"},
        {"type=cache,destination=/a,target=/b", "/b"},
        {"type=cache,id=x,sharing=locked,target=/", "/"},
        {"type=bind,target=/var/lib/apt/lists", std::nullopt},
        {"target=/var/lib/apt/lists", std::nullopt},
        {"type=Cache,target=/x", std::nullopt},
        {"type=secret,id=s,target=/run/s", std::nullopt},
        {"type=cache,target=", std::nullopt},
        {"type=cache", std::nullopt},
        {"type=cache,TARGET=/x", std::nullopt},
        {"type=cache, target=/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, target] : cases) EXPECT_EQ(mount_exempts_cache(value), target) << value;
}

TEST(MountTargetsCover, PathOrDirectoryAbove) {
    const std::vector<std::string> path_cases[] = {
        {"/var/lib/apt/lists"}, {"/var/lib/apt"}, {"/var/lib/apt/lists/"}, {"/"}, {"/tmp", "/var/"}};
    for (const auto& targets : path_cases) {
        EXPECT_TRUE(mount_targets_cover(targets, "/var/lib/apt/lists")) << targets.front();
    }
    const std::vector<std::string> miss_cases[] = {{}, {"/var/lib/apt/listsx"}, {"/var/lib/apt/lists/partial"},
                                                   {"/var/lib/ap"}, {"var/lib/apt"}};
    for (const auto& targets : miss_cases) {
        EXPECT_FALSE(mount_targets_cover(targets, "/var/lib/apt/lists")) << testing::PrintToString(targets);
    }
}

TEST(RunMountFlags, TakesCacheAndTmpfsMountsInOrder) {
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(
        "RUN --mount=type=cache,target=/a --mount=type=bind,target=/b --MOUNT=type=tmpfs,target=/c "
        "--mount --network=none --mount=type=cache,dst=/d true\n");
    ASSERT_EQ(instructions.size(), 1u);
    EXPECT_THAT(run_mount_flags(instructions[0].flags), ElementsAre("/a", "/c", "/d"));
    EXPECT_TRUE(run_mount_flags({}).empty());
}

TEST(AptCacheCleaned, RemovalDistCleanAndBashBraceExpansion) {
    const std::pair<const char*, bool> cases[] = {
        {"apt-get install x && rm -rf /var/lib/apt/lists/*", true},
        {"rm -rf '/var/lib/apt/lists'", true},
        {"apt-get dist-clean", true},
        {"apt-get  distclean", true},
        {"bash -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {"set -e; /bin/bash -c 'rm -rf /var/lib/{apt,dpkg,cache,log}/'", true},
        {"BASH -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {"apt-get clean", false},
        {"apt-get dist-cleaner", false},
        {"APT-GET DIST-CLEAN", false},
        {"sh -c 'rm -rf /var/lib/{apt,dpkg}'", false},
        {"bash -c 'rm -rf /var/lib/{dpkg,cache}'", false},
        {"mybash -c 'rm -rf /var/lib/{apt,dpkg}'", false},
        // U+180E MONGOLIAN VOWEL SEPARATOR is no white space; U+0085 is.
        {";\u180e" "bash -c 'rm -rf /var/lib/{apt,dpkg}'", false},
        {"/a\u180e/bash -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {";\u0085" "bash -c 'rm -rf /var/lib/{apt,dpkg}'", true},
        {"rm -rf /var/lib/apt/listsX", false},
        {"", false},
    };
    for (const auto& [script, cleaned] : cases) EXPECT_EQ(apt_cache_cleaned(script), cleaned) << script;
}

// The cleanup test written with the single bash pattern, which rescans the
// rest of a word from every separator in it.
bool apt_cache_cleaned_by_pattern(std::string_view script) {
    static const Regex dist_clean(R"(\bapt-get\s+dist-?clean\b)");
    static const Regex bash(R"((?i)(?:^|[;&|]\s*)(?:/[^\s]*/)?bash(?:\s|$))");
    if (removes_path(script, "/var/lib/apt/lists") || dist_clean.is_match(script)) return true;
    if (!bash.is_match(script)) return false;
    for (const std::string_view word : split_white_space(script)) {
        if (word.starts_with("/var/lib/{") && contains(word, "apt") && contains(word, "}")) return true;
    }
    return false;
}

TEST(AptCacheCleaned, AgreesWithTheSinglePatternOnGeneratedScripts) {
    const std::string_view pieces[] = {";", "&", "|", " ", "\t", "\n", "/", "bash", "BaSh", "x", "/bin/",
                                       "/var/lib/{apt}", "\u00a0", "\u017f", "\u180e", "\u0085", "rm", "-c", "a"};
    std::mt19937 random(20240601);
    for (int i = 0; i < 30000; ++i) {
        std::string script;
        const std::size_t length = 1 + random() % 10;
        for (std::size_t piece = 0; piece < length; ++piece) script += pieces[random() % std::size(pieces)];
        ASSERT_EQ(apt_cache_cleaned(script), apt_cache_cleaned_by_pattern(script)) << testing::PrintToString(script);
    }
}

TEST(FirstListedTextSpan, ListOrderDecidesAndSplitTextsFallBack) {
    const std::vector<std::string_view> texts = {"apt-get install", "apt install"};
    const std::string source = "FROM a\nRUN apt install -y a && apt-get install -y b\nRUN apt-get \\\n  install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 3u);
    const Span found = first_listed_text_span(source, instructions[1], texts);
    EXPECT_EQ(span_text(source, found), "apt-get install");
    EXPECT_EQ(found.start_line, 2u);
    EXPECT_EQ(found.start_column, 25u);
    EXPECT_EQ(found.end_column, 40u);
    EXPECT_EQ(first_listed_text_span(source, instructions[1], {"apt install"}).start_column, 5u);
    EXPECT_EQ(first_listed_text_span(source, instructions[2], texts), instructions[2].span);
    EXPECT_EQ(first_listed_text_span(source, instructions[0], texts), instructions[0].span);
}

TEST(ImageReachingRuns, RunsOfReachingStagesOnly) {
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(dockerfile({
        "RUN before-from",
        "FROM a AS build",
        "RUN build",
        "FROM b AS tools",
        "RUN tools",
        "FROM c",
        "COPY --from=build /out /out",
        "RUN final",
        "ENV X=1",
    }));
    std::vector<std::string> runs;
    for (const Instruction* run : image_reaching_runs(instructions, package_cleanup_analysis(instructions))) {
        runs.emplace_back(run->arguments);
    }
    EXPECT_THAT(runs, ElementsAre("tools", "final"));
    EXPECT_TRUE(image_reaching_runs(instructions, StageSet{}).empty());
}

TEST(MountTargetsToolCache, CacheDirectoriesOfTheTool) {
    const std::pair<std::vector<std::string>, bool> pip_cases[] = {
        {{"/root/.cache/"}, true},
        {{"/root/.cache"}, true},
        {{"/root/.cache/pip"}, true},
        {{"/root/.cache/pipx"}, true},  // contains "/.cache/pip"
        {{"/opt/PIP"}, true},
        {{"/tmp", "/home/app/.Cache/Pip/"}, true},
        {{"/"}, false},
        {{"//"}, false},
        {{"/var/cache/pipx"}, false},
        {{"/root/.cachex"}, false},
        {{"pip"}, false},
        {{}, false},
    };
    for (const auto& [targets, holds] : pip_cases) {
        EXPECT_EQ(mount_targets_tool_cache(targets, "pip"), holds) << testing::PrintToString(targets);
    }
    EXPECT_FALSE(mount_targets_tool_cache({"/root/.cache/pip"}, "uv"));
    EXPECT_TRUE(mount_targets_tool_cache({"/usr/local/share/.cache/yarn"}, "yarn"));
}

// Matches written out, for failure messages.
std::string describe_matches(const std::vector<PythonInstallMatch>& matches) {
    std::string text;
    for (const PythonInstallMatch& match : matches) {
        text += std::to_string(match.start) + (match.uv ? " uv" : "");
        if (match.installer) {
            text += " " + std::to_string(match.installer->start) + "-" + std::to_string(match.installer->end);
        }
        text += "; ";
    }
    return text;
}

// The matches as the expression alone finds them.
std::vector<PythonInstallMatch> plain_matches(const Regex& expression, std::string_view text) {
    std::vector<PythonInstallMatch> matches;
    for (const RegexCaptures& match : expression.captures_all(text)) {
        PythonInstallMatch found;
        found.start = match.whole().start;
        for (const std::string_view name : {"uv", "pip", "pipx", "python"}) {
            const std::optional<RegexMatch> group = match.name(name);
            if (!group) continue;
            found.installer = ByteRange{group->start, group->end};
            found.uv = name == "uv";
            break;
        }
        matches.push_back(found);
    }
    return matches;
}

TEST(PythonInstallMatches, SameAsTheExpressionAlone) {
    const Regex expression(
        R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|(?P<pipx>\bpipx\b)\s+install|)"
        R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))");
    const std::string fixed[] = {
        "python -m pip python -m pip; pip install x",  // no python word reaches an install
        "python a\n -m pip install b",  // the white space before it may begin at the line feed
        "python a; -m pip install b",
        "x python3 -m pip install a python -m pip | uv pip install b && python3.11 -m pip install c",
        "python -m pip in\u017ftall a",  // the caseless install lets a long s through
        // Only the stretch from the separator before the first install to the
        // end of the last one is searched.
        "python -m pip x; a && python3 -m\n\n pip install b | PIP3\u00a0INSTALL c; pipx install d; pip list",
        "pip3install a; pip\u0085install b; pipx\vinstall c",
    };
    for (const std::string& text : fixed) {
        EXPECT_EQ(describe_matches(python_install_matches(expression, text)),
                  describe_matches(plain_matches(expression, text)))
            << text;
    }
    const std::string_view tokens[] = {"python", "PYTHON3", "python3.11", "python3.", "pythonx", "xpython",
                                       "-m",     "-M",      "pip",        "pip3",     "PIPX",    "pipx",
                                       "uv",     "install", "in\u017ftall", " ",       " ",       "  ",
                                       "\t",     "\n",      "\v",          "\u0085",   ";",       "&",
                                       "|",      "\u00a0",  "\u2028",      "x",        "'"};
    std::mt19937 random(11);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (std::size_t length = 1 + random() % 30; length > 0; --length) text += tokens[random() % std::size(tokens)];
        EXPECT_EQ(python_install_matches(expression, text), plain_matches(expression, text))
            << text << "\n" << describe_matches(python_install_matches(expression, text)) << "\n"
            << describe_matches(plain_matches(expression, text));
    }
}

TEST(InstallMatchSpan, InstallerWordOfTheNthMatch) {
    const Regex expression(
        R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|)"
        R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))");
    const std::string source =
        "FROM a\nRUN pip install a && \\\n  python3.11 -m pip install b; uv pip install c\nRUN pip \\\n  install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 3u);
    const Instruction& run = instructions[1];
    const std::vector<Span> spans = install_match_spans(source, run, expression);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(span_text(source, spans[0]), "pip");
    EXPECT_EQ(span_text(source, spans[1]), "python3.11");
    EXPECT_EQ(span_text(source, spans[2]), "uv");
    EXPECT_EQ(spans[1].start_line, 3u);
    EXPECT_EQ(spans[1].start_column, 3u);
    EXPECT_EQ(spans[2].start_line, 3u);
    EXPECT_EQ(spans[2].start_column, 32u);
    EXPECT_EQ(spans[2].end_column, 34u);
    EXPECT_EQ(install_match_span(source, run, expression, 2), spans[2]);
    EXPECT_EQ(install_match_span(source, run, expression, 3), run.span);
    // Split over a continuation, the install is not in `raw`.
    EXPECT_EQ(install_match_span(source, instructions[2], expression, 0), instructions[2].span);
    // A match in which no installer group took part falls back to the instruction.
    EXPECT_EQ(install_match_span(source, run, Regex("(?P<other>install)"), 0), run.span);
}

}  // namespace
}  // namespace kilnar
