/*
 * Tests discovery of Docker Bake files, both HCL and JSON, through the DiscoveryTest fixture: each
 * test writes files into a scratch tree, runs discovery and compares the targets found, shown as
 * "Dockerfile @ context", and the warnings raised. The HCL cases cover environment variables,
 * attributes that fail to evaluate, inheritance order, cycles and missing parents, inline and
 * remote Dockerfiles, and broken files. The last two tests call resolve_bake_target and
 * merge_bake_target directly to check long chains and the merge rules.
 */
#include "repository/bake_file.hpp"

#include <gtest/gtest.h>

#include "repository_fixture.hpp"

namespace kilnar {
namespace {

using testing::Targets;
using Warnings = std::vector<std::string>;

// read() narrows a discovery to one Bake file and splits its result so that a test can make a
// single comparison.
class BakeFile : public testing::DiscoveryTest {
protected:
    // Targets and warnings of discovering the Bake file `name` alone.
    std::pair<Targets, Warnings> read(std::string_view name = "docker-bake.hcl") {
        const DiscoveryResult result = discover({std::string(name)});
        return {targets_of(result), warnings_of(result)};
    }
};

TEST_F(BakeFile, HclTargetsRegisterTheirContextAndDockerfile) {
    write("app/Dockerfile.prod");
    write("Dockerfile");
    write("docker-bake.hcl",
          "group \"default\" { targets = [\"app\", \"plain\"] }\n"
          "target \"app\" {\n  context = \"app\"\n  dockerfile = \"Dockerfile.prod\"\n}\n"
          "target \"plain\" {}\n"
          "target \"twin\" {}\n"  // same Dockerfile and context as plain: one target
          "target {}\n"           // no label: not read
          "context = \"ignored\"\n");
    // Traced: app takes context app and Dockerfile.prod inside it, giving app/Dockerfile.prod @
    // ROOT/app; plain sets neither and falls back to Dockerfile at the root; twin yields the same
    // pair, so no third entry appears.
    EXPECT_EQ(read(), (std::pair<Targets, Warnings>{{"Dockerfile @ ROOT", "app/Dockerfile.prod @ ROOT/app"}, {}}));
}

TEST_F(BakeFile, VariablesComeFromTheEnvironmentElseTheirDefault) {
    write("dev/src/Dockerfile");
    write("prod/src/Dockerfile");
    write("docker-bake.hcl",
          "variable \"TAG\" { default = \"dev\" }\n"
          "variable \"SRC\" { default = \"${TAG}/src\" }\n"  // a default may use earlier variables
          "target \"app\" { context = SRC }\n");
    {
        // With TAG unset, SRC's default becomes dev/src; the braces end this ScopedEnv before TAG
        // is set to prod below.
        testing::ScopedEnv unset("TAG", std::nullopt);
        EXPECT_EQ(read().first, (Targets{"dev/src/Dockerfile @ ROOT/dev/src"}));
    }
    // SRC now evaluates to prod/src, so the context follows the environment value over the
    // default.
    testing::ScopedEnv tag("TAG", "prod");
    EXPECT_EQ(read().first, (Targets{"prod/src/Dockerfile @ ROOT/prod/src"}));
}

TEST_F(BakeFile, AttributesThatDoNotEvaluateCountAsAbsent) {
    write("Dockerfile");
    write("docker-bake.hcl",
          "variable \"NOVALUE\" {}\n"
          "variable \"NULL\" { default = null }\n"
          "target \"call\" { context = lower(\"APP\") }\n"
          "target \"undeclared\" {\n  context = \"${NOVALUE}/x\"\n  dockerfile = UNDECLARED\n}\n"
          "target \"null\" { context = NULL }\n"
          "target \"number\" { context = 5 }\n");
    // Both variables are unset so that only their declarations apply; each context then fails to
    // evaluate and counts as absent, leaving every target on the root Dockerfile: one entry and no
    // warning.
    testing::ScopedEnv unset("NOVALUE", std::nullopt);
    testing::ScopedEnv unset_null("NULL", std::nullopt);
    EXPECT_EQ(read(), (std::pair<Targets, Warnings>{{"Dockerfile @ ROOT"}, {}}));
}

TEST_F(BakeFile, InheritanceMergesParentsInOrder) {
    write("base/Dockerfile");
    write("own/Dockerfile");
    write("base/Dockerfile.alt");
    write("docker-bake.hcl",
          "target \"base\" { context = \"base\" }\n"
          "target \"app\" { inherits = [\"base\"] }\n"
          "target \"own\" {\n  inherits = \"base\"\n  context = \"own\"\n}\n"
          "target \"alt\" { dockerfile = \"Dockerfile.alt\" }\n"
          "target \"later\" { inherits = [\"base\", \"alt\"] }\n"
          // d inherits b and c, both inheriting a: no cycle
          "target \"a\" { context = \"base\" }\n"
          "target \"b\" { inherits = [\"a\"] }\n"
          "target \"c\" { inherits = [\"a\"] }\n"
          "target \"d\" { inherits = [\"b\", \"c\"] }\n");
    // Traced: app and d reach context base through base and a, giving base/Dockerfile; own
    // overrides base's context; later takes base's context and then alt's dockerfile, giving
    // base/Dockerfile.alt; alt alone looks for Dockerfile.alt at the root and warns.
    EXPECT_EQ(read(),
              (std::pair<Targets, Warnings>{
                  {"base/Dockerfile @ ROOT/base", "base/Dockerfile.alt @ ROOT/base", "own/Dockerfile @ ROOT/own"},
                  // A joined path is shown lexically normalised.
                  {"Bake file 'docker-bake.hcl' references missing Dockerfile 'Dockerfile.alt'"}}));
}

TEST_F(BakeFile, CyclesAndMissingParentsWarnPerTarget) {
    write("Dockerfile");
    write("docker-bake.hcl",
          "target \"a\" { inherits = [\"b\"] }\n"
          "target \"b\" { inherits = [\"a\"] }\n"
          "target \"self\" { inherits = [\"self\"] }\n"
          "target \"orphan\" { inherits = [\"nowhere\"] }\n"
          "target \"child\" { inherits = [\"orphan\"] }\n"
          "target \"fine\" {}\n");
    // Each broken target warns on its own: a and b form a cycle, self names itself, orphan names
    // no target, and child fails through orphan. Only fine resolves. The warnings are listed in
    // name order.
    EXPECT_EQ(read(), (std::pair<Targets, Warnings>{
                          {"Dockerfile @ ROOT"},
                          {"Bake target a in 'docker-bake.hcl' has cyclic or missing inheritance",
                           "Bake target b in 'docker-bake.hcl' has cyclic or missing inheritance",
                           "Bake target child in 'docker-bake.hcl' has cyclic or missing inheritance",
                           "Bake target orphan in 'docker-bake.hcl' has cyclic or missing inheritance",
                           "Bake target self in 'docker-bake.hcl' has cyclic or missing inheritance"}}));
}

TEST_F(BakeFile, InlineRemoteAndMissingDockerfiles) {
    write("Dockerfile");
    write("docker-bake.hcl",
          "target \"inline\" { dockerfile-inline = \"FROM scratch\" }\n"
          "target \"underscore\" { dockerfile_inline = \"FROM scratch\" }\n"  // not recognised in HCL
          "target \"parent\" { dockerfile-inline = \"FROM x\" }\n"
          "target \"file-again\" {\n  inherits = [\"parent\"]\n  dockerfile = \"Dockerfile\"\n}\n"
          "target \"remote\" { context = \"https://github.com/x/y.git\" }\n"
          "target \"ssh\" { context = \"git@github.com:x/y.git\" }\n"
          "target \"other\" { context = \"target:base\" }\n"
          "target \"gone\" { dockerfile = \"gone.Dockerfile\" }\n");
    // The root Dockerfile comes from underscore, whose attribute is ignored, and from file-again,
    // whose own dockerfile replaces its parent's inline one. inline and parent add nothing, the
    // three non-local contexts add neither a target nor a warning, and only gone warns.
    EXPECT_EQ(read(), (std::pair<Targets, Warnings>{
                          {"Dockerfile @ ROOT"},
                          {"Bake file 'docker-bake.hcl' references missing Dockerfile 'gone.Dockerfile'"}}));
}

TEST_F(BakeFile, JsonTargets) {
    write("app/Containerfile");
    write("Dockerfile");
    write("docker-bake.json", R"({
      "variable": {"X": {"default": "ignored"}},
      "target": {
        "base": {"context": "app"},
        "app": {"inherits": "base", "dockerfile": "Containerfile"},
        "list": {"inherits": ["base", 7], "dockerfile": "Containerfile"},
        "bare": "not an object",
        "numbers": {"context": 1, "dockerfile": ["x"]},
        "inline": {"dockerfile-inline": "FROM x"},
        "inline2": {"dockerfile_inline": null},
        "literal": {"context": "${X}"}
      }
    })");
    // Traced: base looks for app/Dockerfile and warns; app and list give app/Containerfile;
    // numbers, whose values are not strings, and inline2, whose value is null, fall back to the
    // root Dockerfile; literal's "${X}" stays as written.
    EXPECT_EQ(read("docker-bake.json"),
              (std::pair<Targets, Warnings>{
                  {"Dockerfile @ ROOT", "app/Containerfile @ ROOT/app"},
                  {"Bake file 'docker-bake.json' references missing Dockerfile 'app/Dockerfile'",
                   "Bake file 'docker-bake.json' references missing Dockerfile '${X}/Dockerfile'"}}));
    // A target section that is an array instead of an object yields no target and no warning.
    write("docker-bake.json", R"({"target": [{"name": "x"}]})");
    EXPECT_EQ(read("docker-bake.json"), (std::pair<Targets, Warnings>{{}, {}}));
}

TEST_F(BakeFile, UnreadableAndBrokenFilesWarnAndTheRunGoesOn) {
    write("Dockerfile");
    write("a/docker-bake.hcl", "target \"x\" {\n  context = \n}\n");
    write("b/docker-bake.json", "{\"target\": ");
    write("c/docker-bake.hcl", "target \"x\" { context = \"\xff\" }\n");
    // The length 9 keeps the leading NUL byte, where constructing from a plain C string would
    // stop.
    write("d/docker-bake.hcl", std::string("\0\1\2binary", 9));
    const DiscoveryResult result = discover({"."});
    EXPECT_EQ(targets_of(result), (Targets{"Dockerfile @ ROOT"}));
    EXPECT_EQ(
        warnings_of(result),
        (Warnings{
            "cannot parse Bake file 'a/docker-bake.hcl': line 2, column 13: expected an expression, found a line break",
            "cannot parse Bake file 'b/docker-bake.json': parse error at line 1, column 12: syntax error while "
            "parsing value - unexpected end of input; expected '[', '{', or a literal",
            "cannot read Bake file 'c/docker-bake.hcl': stream did not contain valid UTF-8",
            "cannot parse Bake file 'd/docker-bake.hcl': line 1, column 1: expected an attribute or block "
            "name, found \"\\0\""}));
}

// Builds a chain from t0 to t49999 with the context only on the last target; a walk that took one
// stack frame per link would go 50000 frames deep.
TEST(BakeInheritance, ChainsThousandsLongResolveOnceWithoutDeepRecursion) {
    BakeTargets targets;
    constexpr int kLength = 50000;
    for (int i = 0; i < kLength; ++i) {
        BakeTarget target;
        if (i + 1 < kLength) target.inherits.push_back("t" + std::to_string(i + 1));
        if (i == kLength - 1) target.context = "root";
        targets["t" + std::to_string(i)] = target;
    }
    // Shared by every call in the loop, so that each target is resolved once.
    BakeResolutions resolutions;
    for (const auto& [name, target] : targets) {
        const auto resolved = resolve_bake_target(name, targets, resolutions);
        ASSERT_TRUE(resolved.has_value()) << name;
        ASSERT_EQ(resolved->context, "root");
    }
    // Closing the chain into a ring fails every target of it.
    targets["t" + std::to_string(kLength - 1)].inherits.push_back("t0");
    // Cleared so that the ring is resolved afresh instead of being answered from results cached
    // for the open chain.
    resolutions.clear();
    for (const auto& [name, target] : targets) EXPECT_FALSE(resolve_bake_target(name, targets, resolutions)) << name;
}

TEST(BakeInheritance, MergeRules) {
    // Fields are parents, context, dockerfile and the inline flag; a merge keeps each field the
    // later target leaves unset.
    BakeTarget result{{}, "ctx", "Dockerfile", false};
    // Inline set with no dockerfile keeps ctx but clears the earlier Dockerfile.
    merge_bake_target(result, BakeTarget{{}, std::nullopt, std::nullopt, true});
    EXPECT_EQ(result, (BakeTarget{{}, "ctx", std::nullopt, true}));
    // Both strings given with inline off replace context and dockerfile and turn inline off.
    merge_bake_target(result, BakeTarget{{}, "other", "Dockerfile.x", false});
    EXPECT_EQ(result, (BakeTarget{{}, "other", "Dockerfile.x", false}));
    merge_bake_target(result, BakeTarget{{}, std::nullopt, "both", true});  // both: inline wins
    EXPECT_EQ(result, (BakeTarget{{}, "other", std::nullopt, true}));
}

}  // namespace
}  // namespace kilnar
