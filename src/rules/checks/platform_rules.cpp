// FROM --platform checks.
#include <algorithm>

#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf061 = catalogue_row("DF061");
constexpr const Rule& kDf083 = catalogue_row("DF083");

// Flag names come lower-cased from the parser.
bool is_platform_flag(const InstructionFlag& flag) { return flag.name == "platform"; }

// True when any flag on the instruction is named "platform". A FROM with no flags gives false.
bool has_platform_flag(const Instruction& instruction) {
    return std::any_of(instruction.flags.begin(), instruction.flags.end(), is_platform_flag);
}

// The usual cross-compiling builder stage runs on the build platform.
bool targets_build_platform(const Instruction& instruction) {
    // Only the exact values $BUILDPLATFORM and ${BUILDPLATFORM} count. A value that adds anything
    // to either, such as a suffix, does not match.
    return std::any_of(instruction.flags.begin(), instruction.flags.end(), [](const InstructionFlag& flag) {
        return is_platform_flag(flag) && (flag.value == "$BUILDPLATFORM" || flag.value == "${BUILDPLATFORM}");
    });
}

}  // namespace

// DF061: an explicit platform outside the cross-compiling builder stage.
std::vector<Finding> check_df061(const std::vector<Instruction>& instructions, std::string_view) {
    // The FROM instructions are kept in order, so index i is the stage number and the last entry
    // is the final stage.
    const auto froms = instructions_with_keyword(instructions, "FROM");
    std::vector<Finding> findings;
    for (std::size_t i = 0; i < froms.size(); ++i) {
        const Instruction& instruction = *froms[i];
        if (!has_platform_flag(instruction)) continue;
        // Only non-final stages get the builder exemption. With three FROMs, a $BUILDPLATFORM flag
        // at i=0 is skipped, but the same flag at i=2 is still reported.
        const bool final_stage = i + 1 == froms.size();
        if (!final_stage && targets_build_platform(instruction)) continue;
        // The finding is placed on the FROM's line rather than on the flag's own span, unlike the
        // DF083 finding below.
        findings.push_back(kDf061.finding_at_line(
            instruction.line,
            "FROM uses --platform flag \u2014 consider whether cross-platform targeting is intentional",
            "--platform in FROM forces a specific architecture. If you're building for amd64 but deploying on arm64, "
            "your image will be slow or broken. Make sure this is intentional and documented."));
    }
    return findings;
}

// DF083: --platform restating the default target platform.
std::vector<Finding> check_df083(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    for (const Instruction* instruction : instructions_with_keyword(instructions, "FROM")) {
        for (const InstructionFlag& flag : instruction->flags) {
            // The value is compared exactly, so only the unbraced spelling $TARGETPLATFORM reaches
            // the finding.
            if (!is_platform_flag(flag) || flag.value != "$TARGETPLATFORM") continue;
            // Each matching flag gets its own finding and its own removal fix on that flag's span.
            // A FROM that repeats the flag yields two findings.
            findings.push_back(
                kDf083
                    .finding(flag.span, "FROM --platform=$TARGETPLATFORM is redundant because it is the default",
                             "That platform flag repeats Docker's default. The Dockerfile is narrating what Docker "
                             "already knows.")
                    .with_fix(safe_fix("Remove --platform", {removal_with_blanks(source, flag.span)})));
        }
    }
    return findings;
}

}  // namespace kilnar
