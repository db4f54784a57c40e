#include <gtest/gtest.h>

#include <string>

#include "common/finding_cases.hpp"
#include "rules/checks.hpp"

namespace kilnar {
namespace {

using namespace testing_util;

const RuleUnderTest kDf086{check_df086, "DF086", Severity::Error,
                           "This FROM variable has no global ARG declaration. Docker cannot build an image from "
                           "vibes."};
const RuleUnderTest kDf087{check_df087, "DF087", Severity::Error,
                           "That variable appears from nowhere. Declare it with ARG or ENV before Docker starts "
                           "improvising."};

ExpectedFinding undefined_arg(Location location, std::string_view name) {
    return {location, "FROM references undefined ARG '" + std::string(name) + "'; declare it before the first FROM"};
}

TEST(DF086, UndeclaredArgumentInFrom) {
    const FindingCase cases[] = {
        {{"FROM alpine:$VERSION"}, {undefined_arg({1, 13, 1, 21}, "VERSION")}},
        {{"ARG VERSION", "FROM alpine:$VERSION"}, {}},
        {{"ARG VERSION=3.19", "FROM alpine:${VERSION}"}, {}},
        {{"FROM --platform=$BUILDPLATFORM golang"}, {}},
        {{"FROM --platform=$TARGETPLATFORM ${HTTP_PROXY}x"}, {}},
        // Predefined names are upper case only.
        {{"FROM --platform=$buildplatform golang"}, {undefined_arg({1, 17, 1, 31}, "buildplatform")}},
        // An ARG after the first FROM does not count, even for a later FROM.
        {{"FROM a", "ARG V=1", "FROM b:$V"}, {undefined_arg({3, 8, 3, 10}, "V")}},
        // Each reference is reported, repeated names included; the braced span ends at the brace.
        {{"FROM $REG/${IMG:-alpine}:$REG"},
         {undefined_arg({1, 6, 1, 10}, "REG"), undefined_arg({1, 11, 1, 25}, "IMG"),
          undefined_arg({1, 26, 1, 30}, "REG")}},
        {{"ARG V", "RUN echo $W", "FROM a"}, {}},
    };
    expect_finding_cases(kDf086, cases);
}

TEST(DF086, EveryWordOfAGlobalArgDeclaresItsName) {
    const FindingCase cases[] = {
        {{"ARG A=1 B=2", "FROM img:$B"}, {}},
        {{"ARG A B", "FROM $A:$B"}, {}},
        {{"ARG A=1 \"B=x y\"", "FROM img:$B"}, {}},
        {{"ARG A=1 B=2", "FROM img:$C"}, {undefined_arg({2, 10, 2, 12}, "C")}},
    };
    expect_finding_cases(kDf086, cases);
}

ExpectedFinding undefined_variable(Location location, std::string_view keyword, std::string_view name) {
    return {location, std::string(keyword) + " references undefined variable '" + std::string(name) + "'"};
}

TEST(DF087, UndeclaredVariableInAScratchStage) {
    const FindingCase cases[] = {
        {{"FROM scratch", "COPY app /$DEST"}, {undefined_variable({2, 11, 2, 16}, "COPY", "DEST")}},
        {{"FROM scratch", "ARG DEST", "COPY app /$DEST"}, {}},
        {{"FROM SCRATCH", "ENV DEST=/opt", "COPY app /$DEST"}, {}},
        // The legacy form declares both words.
        {{"FROM scratch", "ENV DEST /opt", "WORKDIR $DEST"}, {}},
        // Declared too late.
        {{"FROM scratch", "COPY app /$DEST", "ARG DEST"}, {undefined_variable({2, 11, 2, 16}, "COPY", "DEST")}},
        // External images are not examined.
        {{"FROM alpine", "COPY app /$DEST"}, {}},
        // Global ARGs declare nothing inside a stage.
        {{"ARG DEST", "FROM scratch", "COPY app /$DEST"}, {undefined_variable({3, 11, 3, 16}, "COPY", "DEST")}},
        // RUN, ARG and ENV references are not looked at; other instructions are.
        {{"FROM scratch", "RUN echo $UNDEFINED", "ENV B=$UNDEFINED", "ARG C=$UNDEFINED", "LABEL x=$UNDEFINED",
          "WORKDIR /$UNDEFINED"},
         {undefined_variable({5, 9, 5, 19}, "LABEL", "UNDEFINED"),
          undefined_variable({6, 10, 6, 20}, "WORKDIR", "UNDEFINED")}},
        {{"FROM scratch", "WORKDIR /$TARGETARCH/$NO_PROXY"}, {}},
        // A name used twice is reported twice.
        {{"FROM scratch", "LABEL a=$X b=${X}"},
         {undefined_variable({2, 9, 2, 11}, "LABEL", "X"), undefined_variable({2, 14, 2, 18}, "LABEL", "X")}},
        // A FROM without an image word leaves the walk in its stage.
        {{"FROM scratch", "FROM --platform=linux/amd64", "WORKDIR $X"},
         {undefined_variable({3, 9, 3, 11}, "WORKDIR", "X")}},
        {{"WORKDIR $X", "FROM --platform=x", "ONBUILD WORKDIR $Y", "FROM scratch", "ONBUILD WORKDIR $Y"},
         {undefined_variable({5, 17, 5, 19}, "ONBUILD", "Y")}},
    };
    expect_finding_cases(kDf087, cases);
}

TEST(DF087, StagesInheritFromTheStagesTheyBuildOn) {
    const FindingCase cases[] = {
        {{"FROM scratch AS base", "ENV DIR=/srv", "FROM base", "WORKDIR $DIR"}, {}},
        {{"FROM scratch AS base", "ENV DIR=/srv", "FROM BASE", "WORKDIR $DIR"}, {}},
        // A stage built on an external-image stage is not examined either.
        {{"FROM alpine AS base", "FROM base", "WORKDIR $DIR"}, {}},
        // Siblings do not see each other's declarations.
        {{"FROM scratch AS base", "ENV A=1", "FROM base AS one", "ENV B=1", "FROM base AS two", "LABEL x=$A y=$B",
          "FROM one", "LABEL x=$A y=$B"},
         {undefined_variable({6, 14, 6, 16}, "LABEL", "B")}},
        // A later stage with the same alias replaces the entry.
        {{"FROM scratch AS a", "ENV A=1", "FROM scratch AS a", "FROM a", "WORKDIR $A"},
         {undefined_variable({5, 9, 5, 11}, "WORKDIR", "A")}},
        {{"FROM scratch AS a", "ENV A=1", "FROM a AS a", "ENV B=1", "FROM a", "WORKDIR $A$B$C"},
         {undefined_variable({6, 13, 6, 15}, "WORKDIR", "C")}},
        // Findings come in file order even when the stage tree is visited in another order.
        {{"FROM scratch AS a", "FROM scratch AS b", "LABEL $X", "FROM a", "LABEL $Y", "FROM b", "LABEL $Z"},
         {undefined_variable({3, 7, 3, 9}, "LABEL", "X"), undefined_variable({5, 7, 5, 9}, "LABEL", "Y"),
          undefined_variable({7, 7, 7, 9}, "LABEL", "Z")}},
        // A stage keeps what it inherited when its parent's alias is declared again.
        {{"FROM scratch AS a", "FROM a AS b", "FROM scratch AS a", "ENV V=1", "FROM a", "LABEL $V", "FROM b",
          "LABEL $V"},
         {undefined_variable({8, 7, 8, 9}, "LABEL", "V")}},
    };
    expect_finding_cases(kDf087, cases);
}

TEST(DF087, LongChainsOfStages) {
    // Each stage builds on the one before and declares one more name: the
    // last stage sees them all, and the walk needs no deep recursion.
    constexpr int kStages = 5000;
    std::string text = "FROM scratch AS s0\nENV V0=0\n";
    for (int i = 1; i < kStages; ++i) {
        text += "FROM s" + std::to_string(i - 1) + " AS s" + std::to_string(i) + "\nENV V" + std::to_string(i) + "=1\n";
    }
    text += "LABEL a=$V0 b=$V4999 c=$V5000\n";
    constexpr std::uint64_t kLast = 2 * kStages + 1;
    expect_findings(kDf087, text, {undefined_variable({kLast, 24, kLast, 30}, "LABEL", "V5000")});
}

const RuleUnderTest kDf091{check_df091, "DF091", Severity::Error,
                           "Same ENV, same variable, two different ideas of its value. The builder picks the old one."};

ExpectedFinding same_env(Location location, std::string_view name) {
    const std::string n(name);
    return {location, "ENV uses '" + n + "', which the same instruction sets: the value read is '" + n +
                          "' from before it; set it in an ENV of its own first"};
}

TEST(DF091, VariableUsedInTheEnvThatSetsIt) {
    const FindingCase cases[] = {
        {{"FROM a", "ENV A=1 B=$A"}, {same_env({2, 11, 2, 13}, "A")}},
        {{"FROM a", "ENV A=1 \\", "    B=\"${A}/bin\" C=$A"},
         {same_env({3, 8, 3, 12}, "A"), same_env({3, 20, 3, 22}, "A")}},
        // The second pair reads the first's old value too.
        {{"FROM a", "ENV A=1 A=$A:2"}, {same_env({2, 11, 2, 13}, "A")}},
        // Controls: a pair's own old value, a later pair, separate ENVs, the legacy form, other instructions.
        {{"FROM a", "ENV PATH=/opt/bin:$PATH"}, {}},
        {{"FROM a", "ENV B=$A A=1"}, {}},
        {{"FROM a", "ENV A=1", "ENV B=$A"}, {}},
        {{"FROM a", "ENV A $A:1"}, {}},
        {{"FROM a", "ARG A=1 B=$A"}, {}},
    };
    expect_finding_cases(kDf091, cases);
}

}  // namespace
}  // namespace kilnar
