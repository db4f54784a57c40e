// Instruction structure checks: which instructions a file has and in what order.
#include <algorithm>

#include <fmt/format.h>

#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf003 = catalogue_row("DF003");
constexpr const Rule& kDf011 = catalogue_row("DF011");
constexpr const Rule& kDf012 = catalogue_row("DF012");
constexpr const Rule& kDf022 = catalogue_row("DF022");
constexpr const Rule& kDf037 = catalogue_row("DF037");
constexpr const Rule& kDf038 = catalogue_row("DF038");
constexpr const Rule& kDf039 = catalogue_row("DF039");
constexpr const Rule& kDf041 = catalogue_row("DF041");

bool has_keyword(const std::vector<Instruction>& instructions, std::string_view keyword) {
    return std::any_of(instructions.begin(), instructions.end(),
                       [keyword](const Instruction& instruction) { return instruction.keyword == keyword; });
}

// One finding at every `keyword` instruction after the first of its stage.
std::vector<Finding> repeated_within_stage(const std::vector<Instruction>& instructions, std::string_view keyword,
                                           const Rule& rule, const CompactText& message, const CompactText& gribe) {
    std::vector<Finding> findings;
    bool seen_in_stage = false;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            seen_in_stage = false;
        } else if (instruction.keyword == keyword) {
            if (seen_in_stage) {
                findings.push_back(rule.finding_at_line(instruction.line, message, gribe));
            }
            seen_in_stage = true;
        }
    }
    return findings;
}

}  // namespace

// DF003: long runs of RUN instructions.
std::vector<Finding> check_df003(const std::vector<Instruction>& instructions, std::string_view) {
    constexpr std::size_t kLongRun = 4;
    std::vector<Finding> findings;
    std::size_t count = 0;
    std::uint64_t first_line = 0;
    const auto report = [&](std::string_view gribe_template) {
        findings.push_back(kDf003.finding_at_line(
            first_line, fmt::format("{} consecutive RUN instructions could be merged into one", count),
            fmt::format(fmt::runtime(gribe_template), count)));
    };
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "RUN") {
            if (count == 0) first_line = instruction.line;
            ++count;
        } else if (instruction.keyword == "FROM") {
            count = 0;
        } else {
            if (count >= kLongRun) {
                report(
                    "{} separate RUN layers? Your image has more layers than a mid-2000s emo band. Combine them "
                    "with && and save everyone's bandwidth.");
            }
            count = 0;
        }
    }
    if (count >= kLongRun) {
        report(
            "{} separate RUN layers? Your image is basically an onion \u2014 except nobody's crying because it's "
            "beautiful; they're crying because it takes 10 minutes to pull.");
    }
    return findings;
}

// DF011: a single-stage build on a heavy toolchain image.
std::vector<Finding> check_df011(const std::vector<Instruction>& instructions, std::string_view) {
    const auto froms = instructions_with_keyword(instructions, "FROM");
    if (froms.size() != 1) return {};
    static constexpr std::string_view kToolchains[] = {"golang",  "node",   "rust",   "maven", "gradle",
                                                       "openjdk", "python", "dotnet", "gcc"};
    const std::string arguments = to_lower_unicode(froms.front()->arguments);
    const bool heavy = std::any_of(std::begin(kToolchains), std::end(kToolchains),
                                   [&](std::string_view toolchain) { return contains(arguments, toolchain); });
    if (!heavy) return {};
    return {kDf011.finding_at_line(
        froms.front()->line, "Single-stage build with a heavy build image \u2014 consider multi-stage builds",
        "Shipping your entire build toolchain to production? Your 2GB Go image is basically a free gift to anyone who "
        "gets shell access. Multi-stage builds exist. They're fantastic. Use them.")};
}

// DF012: a service without HEALTHCHECK. An ENTRYPOINT alone does not make a
// service, and neither does a final command that only opens a shell or an
// interactive prompt (CMD ["python3"]): that is a base or toolchain image.
std::vector<Finding> check_df012(const std::vector<Instruction>& instructions, std::string_view) {
    if (instructions.empty() || has_keyword(instructions, "HEALTHCHECK")) return {};
    if (!has_keyword(instructions, "EXPOSE") && !has_keyword(instructions, "CMD")) return {};
    if (final_command_opens_prompt(instructions)) return {};
    return {kDf012.finding_for_file(
        "No HEALTHCHECK defined",
        "No HEALTHCHECK? Your container is basically on the honor system. 'It's fine, I'm sure it's fine.' Meanwhile "
        "Kubernetes is just restarting it every 30 seconds wondering what went wrong.")};
}

// DF022: a service without EXPOSE; as for DF012, an image whose final
// command only opens a shell or an interactive prompt is no service.
std::vector<Finding> check_df022(const std::vector<Instruction>& instructions, std::string_view) {
    if (instructions.empty() || has_keyword(instructions, "EXPOSE")) return {};
    if (!has_keyword(instructions, "CMD") && !has_keyword(instructions, "ENTRYPOINT")) return {};
    if (final_command_opens_prompt(instructions)) return {};
    return {kDf022.finding_for_file(
        "No EXPOSE instruction \u2014 consider documenting which ports this service uses",
        "No EXPOSE? Your container is a mystery box. Is it a web server? A database? A very slow random number "
        "generator? EXPOSE is documentation \u2014 it tells the next developer which port to knock on.")};
}

// DF037: the first instruction must be FROM or ARG.
std::vector<Finding> check_df037(const std::vector<Instruction>& instructions, std::string_view) {
    if (instructions.empty()) return {};
    const Instruction& first = instructions.front();
    if (first.keyword == "FROM" || first.keyword == "ARG") return {};
    return {kDf037.finding_at_line(
        first.line,
        fmt::format("'{}' before FROM \u2014 Dockerfile must begin with FROM, ARG, or a comment", first.keyword),
        "Your Dockerfile doesn't start with FROM. That's like starting a recipe with 'season to taste' before listing "
        "any ingredients. Docker is confused. So am I.")};
}

// DF038: repeated CMD within a stage; the instructions before the first FROM
// form a stage of their own.
std::vector<Finding> check_df038(const std::vector<Instruction>& instructions, std::string_view) {
    return repeated_within_stage(instructions, "CMD", kDf038,
                                 "Multiple CMD instructions \u2014 only the last one takes effect",
                                 "Multiple CMDs and only the last one counts. The others are ghosts haunting your "
                                 "Dockerfile, contributing nothing except confusion. Pick one.");
}

// DF039: repeated ENTRYPOINT within a stage.
std::vector<Finding> check_df039(const std::vector<Instruction>& instructions, std::string_view) {
    return repeated_within_stage(instructions, "ENTRYPOINT", kDf039,
                                 "Multiple ENTRYPOINT instructions \u2014 only the last one takes effect",
                                 "Two ENTRYPOINTs. Bold. Only the last one runs; the first is just expensive "
                                 "furniture. Delete it.");
}

// DF041: repeated HEALTHCHECK within a stage. Each stage is an image of its
// own (a build can target any of them), so one HEALTHCHECK per stage is right.
std::vector<Finding> check_df041(const std::vector<Instruction>& instructions, std::string_view) {
    return repeated_within_stage(instructions, "HEALTHCHECK", kDf041,
                                 "Multiple HEALTHCHECK instructions \u2014 only the last one applies",
                                 "Multiple HEALTHCHECKs but only the last one counts. The earlier ones are haunting "
                                 "your image for no reason. One health check, one truth.");
}

}  // namespace kilnar
