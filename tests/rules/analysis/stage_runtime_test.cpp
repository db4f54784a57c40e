/*
 * Tests how a stage's runtime state is built. A FROM's arguments are split into an image and an
 * optional alias, and the base image picks the starting state: scratch, an earlier stage found by
 * alias, or an empty state. Each later instruction then updates that state, and a USER value is
 * judged for root by its user part alone.
 */
#include <gtest/gtest.h>

#include "rules/analysis/stage_runtime.hpp"

namespace kilnar {
namespace {

TEST(ParseFromArguments, ImageAndAlias) {
    struct Case {
        std::string_view arguments;
        std::optional<std::string_view> image;
        std::optional<std::string_view> alias;
    };
    // Leading words that start with '-' are skipped as flags, so '--' is skipped but a lone '-'
    // becomes the image. An alias is taken only when the word right after the image is AS, in any
    // case, and another word follows it; all later words are ignored.
    const Case cases[] = {
        {"--platform=$BUILDPLATFORM golang:1.22 AS build", "golang:1.22", "build"},
        {"alpine as Base", "alpine", "Base"},
        {"alpine aS x", "alpine", "x"},
        {"alpine AS", "alpine", std::nullopt},
        {"alpine AS a b", "alpine", "a"},
        {"alpine foo bar", "alpine", std::nullopt},
        {"alpine ASS x", "alpine", std::nullopt},
        {"- alpine", "-", std::nullopt},
        {"-- alpine", "alpine", std::nullopt},
        {"\"alpine:3\"\u2003AS\u00a0b", "\"alpine:3\"", "b"},  // Unicode white space splits
        {"--platform=linux/amd64", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" \t--a --b\n img  as  n more words AS m", "img", "n"},
        {"img AS \u00a0", "img", std::nullopt},
        {"img x AS y", "img", std::nullopt},
        {"--a --b ", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto from = parse_from_arguments(c.arguments);
        // Rows without an image expect no result at all. Presence is asserted first, and the field
        // checks are skipped when nothing was parsed.
        ASSERT_EQ(from.has_value(), c.image.has_value()) << c.arguments;
        if (!from) continue;
        EXPECT_EQ(from->image, *c.image) << c.arguments;
        EXPECT_EQ(from->alias, c.alias) << c.arguments;
    }
}

TEST(ClassifyBaseImage, ScratchAliasesAndOtherImages) {
    StageStateMap stages;
    StageRuntimeState builder;
    builder.user = StageUser{"app", 3};
    builder.has_workdir = true;
    builder.has_default_command = true;
    // The stage is stored under a mixed-case alias. Lookup ignores case, but it needs the whole
    // reference, so a tag or a registry path does not match the stage.
    stages.store("Builder", builder);

    StageRuntimeState scratch;
    scratch.from_scratch = true;
    // Scratch in any case gives a state with only from_scratch set.
    EXPECT_EQ(classify_base_image("SCRATCH", stages), scratch);
    EXPECT_EQ(classify_base_image("Builder", stages), builder);
    EXPECT_EQ(classify_base_image("BUILDER", stages), builder);
    EXPECT_EQ(classify_base_image("builder:1.0", stages), StageRuntimeState{});
    EXPECT_EQ(classify_base_image("registry/builder", stages), StageRuntimeState{});
    EXPECT_EQ(classify_base_image("builder", StageStateMap{}), StageRuntimeState{});
    EXPECT_TRUE(is_scratch_image("Scratch"));
    EXPECT_FALSE(is_scratch_image("scratch:1"));
}

// Only keyword, arguments and line are filled in; the line is what a USER state records.
Instruction instruction(std::string_view keyword, std::string_view arguments, std::uint64_t line) {
    Instruction result;
    result.keyword = keyword;
    result.arguments = arguments;
    result.line = line;
    return result;
}

TEST(ApplyRuntimeInstruction, TracksUserCommandWorkdirAndShell) {
    StageRuntimeState state;
    const Instruction root = instruction("USER", " root ", 4);  // the state refers to its USER instruction
    const Instruction app = instruction("USER", "app", 6);
    // A RUN between USER changes leaves the user alone. The name is trimmed, and the line kept is
    // the USER's 4, not the RUN's 5.
    apply_runtime_instruction(state, root);
    apply_runtime_instruction(state, instruction("RUN", "x", 5));
    EXPECT_EQ(state.user, (StageUser{"root", 4}));
    apply_runtime_instruction(state, app);
    EXPECT_EQ(state.user, (StageUser{"app", 6}));
    EXPECT_FALSE(state.has_default_command || state.has_workdir || state.has_shell);
    // ENTRYPOINT sets has_default_command. A WORKDIR without a leading slash sets has_workdir but
    // not has_absolute_workdir.
    apply_runtime_instruction(state, instruction("ENTRYPOINT", "x", 7));
    apply_runtime_instruction(state, instruction("WORKDIR", "x", 8));
    EXPECT_TRUE(state.has_workdir);
    EXPECT_FALSE(state.has_absolute_workdir);
    // Quotes are trimmed before the absolute test, so "/x" counts as absolute.
    apply_runtime_instruction(state, instruction("WORKDIR", "\"/x\"", 8));
    apply_runtime_instruction(state, instruction("WORKDIR", "y", 9));  // a relative one keeps the absolute
    apply_runtime_instruction(state, instruction("SHELL", "[\"sh\"]", 9));
    EXPECT_TRUE(state.has_default_command && state.has_workdir && state.has_absolute_workdir && state.has_shell);
    EXPECT_FALSE(state.from_scratch);
}

// Only the part before the first colon decides: root in any case, or 0, after trimming white
// space. So 0:1000 is root, while 1000:0 and :root are not.
TEST(IsRootUser, UserPartDecides) {
    for (std::string_view root :
         {"root", " ROOT ", "0", "0:0", "root:root", "root:app", "root:0", "0:1000", "0:root", "Root", "\troot\n"}) {
        EXPECT_TRUE(is_root_user(root)) << root;
    }
    for (std::string_view other : {"app:root", "1000:0", "rootless", "1000", "", "app", ":root", "r00t", "00x"}) {
        EXPECT_FALSE(is_root_user(other)) << other;
    }
}

}  // namespace
}  // namespace kilnar
