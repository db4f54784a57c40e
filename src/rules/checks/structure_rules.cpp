// Instruction structure checks: which instructions a file has and in what order.
#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/script_masks.hpp"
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
// The finding stands at the repeat; its fix removes the instruction before
// it, which has no effect.
std::vector<Finding> repeated_within_stage(const std::vector<Instruction>& instructions, std::string_view source,
                                           std::string_view keyword, const Rule& rule, const CompactText& message,
                                           const CompactText& gribe) {
    std::vector<Finding> findings;
    const Instruction* seen_in_stage = nullptr;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            seen_in_stage = nullptr;
        } else if (instruction.keyword == keyword) {
            if (seen_in_stage != nullptr) {
                Finding finding = rule.finding_at_line(instruction.line, message, gribe);
                if (std::optional<FixEdit> removal = instruction_removal(source, *seen_in_stage)) {
                    finding = std::move(finding).with_fix(safe_fix(
                        fmt::format("Remove the {} on line {}", keyword, seen_in_stage->line), {std::move(*removal)}));
                }
                findings.push_back(std::move(finding));
            }
            seen_in_stage = &instruction;
        }
    }
    return findings;
}

// Whether one invocation body of a build tool (the text after its word)
// builds an artifact.
bool builds_artifact(std::string_view tool, std::string_view body) {
    const std::vector<std::string_view> words = split_white_space(body);
    const auto has = [&](std::initializer_list<std::string_view> wanted) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
            return std::find(wanted.begin(), wanted.end(), word) != wanted.end();
        });
    };
    const auto first =
        std::find_if(words.begin(), words.end(), [](std::string_view word) { return !word.starts_with('-'); });
    const std::string_view subcommand = first == words.end() ? std::string_view{} : *first;
    const std::string_view next = first == words.end() || first + 1 == words.end() ? std::string_view{} : *(first + 1);
    if (tool == "go") return subcommand == "build";
    if (tool == "cargo") return subcommand == "build" || subcommand == "install";
    if (tool == "mvn" || tool == "mvnw") return has({"package", "install", "verify"});
    if (tool == "gradle" || tool == "gradlew") {
        return has({"build", "assemble", "jar", "bootJar", "installDist", "shadowJar"});
    }
    if (tool == "npm") return (subcommand == "run" || subcommand == "run-script") && next == "build";
    if (tool == "yarn" || tool == "pnpm") return subcommand == "build" || (subcommand == "run" && next == "build");
    if (tool == "make" || tool == "gmake") return !has({"--version", "-v"});
    if (tool == "cmake") return has({"--build"});
    if (tool == "dotnet") return subcommand == "publish" || subcommand == "build";
    if (tool == "gcc") return has({"-o"});
    return false;
}

// Whether a RUN of the file builds an artifact (`go build`, `cargo build`,
// `mvn package`, `npm run build`, `make`, ...). A tool counts only as the
// program word of a command: `python make-data.py` and `apt-get install
// make` build nothing.
bool builds_artifact(const std::vector<Instruction>& instructions) {
    static constexpr std::string_view kTools[] = {"go",   "cargo", "mvn",  "mvnw",  "gradle", "gradlew", "npm",
                                                  "yarn", "pnpm",  "make", "gmake", "cmake",  "dotnet",  "gcc"};
    static const CommandWordPattern tools(kTools, NameCase::Exact);
    for (const Instruction* run : instructions_with_keyword(instructions, "RUN")) {
        const RunScriptView script(*run);
        std::string storage;
        const std::string_view commands = script_command_text(script.text(), storage);
        for (std::optional<ByteRange> word = tools.find(commands); word; word = tools.find(commands, word->end)) {
            const std::string_view rest = commands.substr(word->end);
            const std::string_view body = rest.substr(0, std::min(rest.find_first_of(";&|\n"), rest.size()));
            if (builds_artifact(commands.substr(word->start, word->end - word->start), body)) return true;
        }
    }
    return false;
}

// Programs that build or interpret: a command that runs one of them runs the
// toolchain or the runtime the image is built on, not a built artifact.
bool is_toolchain_program(std::string_view program) {
    static constexpr std::string_view kToolchain[] = {
        "go",     "cargo", "rustc", "rustup", "mvn",      "mvnw", "gradle", "gradlew", "npm",    "npx", "yarn", "pnpm",
        "make",   "gmake", "cmake", "gcc",    "g++",      "cc",   "clang",  "tsc",     "ng",     "pip", "pip3", "ruby",
        "bundle", "rake",  "rails", "php",    "composer", "perl", "uv",     "poetry",  "pipenv", "sh",  "bash"};
    if (program.starts_with("python")) return true;
    return std::find(std::begin(kToolchain), std::end(kToolchain), program) != std::end(kToolchain);
}

// Whether the file builds an artifact and its final command runs it: a
// program of its own, a jar or class path under `java`, a `.dll` under
// `dotnet`, or a script under `node`, `bun` or `deno`; not the toolchain.
bool runs_built_artifact(const std::vector<Instruction>& instructions) {
    const StageCommand command = final_stage_command(instructions);
    if (command.entrypoint == nullptr && command.cmd == nullptr) return false;
    const std::vector<std::string_view> words = command_words(command);
    const std::size_t at = program_word_index(words);
    if (at == words.size()) return false;
    const std::string_view program = last_path_component(words[at]);
    const auto arguments = std::span<const std::string_view>(words).subspan(at + 1);
    const auto first_argument =
        std::find_if(arguments.begin(), arguments.end(), [](std::string_view word) { return !word.starts_with('-'); });
    bool runs_artifact = !is_toolchain_program(program);
    if (program == "java") {
        runs_artifact = std::any_of(arguments.begin(), arguments.end(), [](std::string_view word) {
            return word == "-jar" || word == "-cp" || word == "-classpath";
        });
    } else if (program == "dotnet") {
        runs_artifact = first_argument != arguments.end() && first_argument->ends_with(".dll");
    } else if (program == "node" || program == "nodejs" || program == "bun" || program == "deno") {
        runs_artifact = first_argument != arguments.end() && *first_argument != "run";
    }
    return runs_artifact && builds_artifact(instructions);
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

// DF011: a single-stage build on a heavy toolchain image that builds an
// artifact and runs it. An image whose command runs the toolchain or the
// runtime it is built on (`pip install b2` then `ENTRYPOINT ["b2"]`, `go run`,
// `npm start`) needs that image, and one that builds nothing has nothing to
// copy out of it.
std::vector<Finding> check_df011(const std::vector<Instruction>& instructions, std::string_view) {
    const auto froms = instructions_with_keyword(instructions, "FROM");
    if (froms.size() != 1) return {};
    static constexpr std::string_view kToolchains[] = {"golang",  "node",   "rust",   "maven", "gradle",
                                                       "openjdk", "python", "dotnet", "gcc"};
    const std::string arguments = to_lower_unicode(froms.front()->arguments);
    const bool heavy = std::any_of(std::begin(kToolchains), std::end(kToolchains),
                                   [&](std::string_view toolchain) { return contains(arguments, toolchain); });
    if (!heavy || !runs_built_artifact(instructions)) return {};
    return {kDf011.finding_at_line(
        froms.front()->line, "Single-stage build with a heavy build image \u2014 consider multi-stage builds",
        "Shipping your entire build toolchain to production? Your 2GB Go image is basically a free gift to anyone who "
        "gets shell access. Multi-stage builds exist. They're fantastic. Use them.")};
}

// DF012: a service without HEALTHCHECK. Only a port the file EXPOSEs shows a
// long-running service: a CMD alone is as often a CLI, a keep-alive or a
// builder's usage text. A HEALTHCHECK anywhere in the file counts, one that
// the final stage inherits from an earlier stage too. An image whose final
// command only opens a shell or a prompt is a base or toolchain image.
std::vector<Finding> check_df012(const std::vector<Instruction>& instructions, std::string_view) {
    if (instructions.empty() || has_keyword(instructions, "HEALTHCHECK")) return {};
    if (!has_keyword(instructions, "EXPOSE")) return {};
    if (final_command_opens_prompt(instructions)) return {};
    return {kDf012.finding_for_file(
        "No HEALTHCHECK defined",
        "No HEALTHCHECK? Your container is basically on the honor system. 'It's fine, I'm sure it's fine.' Meanwhile "
        "Kubernetes is just restarting it every 30 seconds wondering what went wrong.")};
}

// DF022: a service without EXPOSE. Only a final command that starts a server
// shows one: a CLI (`ENTRYPOINT ["b2"]`), a keep-alive (`sleep infinity`)
// or a usage text listens on no port.
std::vector<Finding> check_df022(const std::vector<Instruction>& instructions, std::string_view) {
    if (instructions.empty() || has_keyword(instructions, "EXPOSE")) return {};
    if (!has_keyword(instructions, "CMD") && !has_keyword(instructions, "ENTRYPOINT")) return {};
    if (!final_command_runs_server(instructions)) return {};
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
std::vector<Finding> check_df038(const std::vector<Instruction>& instructions, std::string_view source) {
    return repeated_within_stage(instructions, source, "CMD", kDf038,
                                 "Multiple CMD instructions \u2014 only the last one takes effect",
                                 "Multiple CMDs and only the last one counts. The others are ghosts haunting your "
                                 "Dockerfile, contributing nothing except confusion. Pick one.");
}

// DF039: repeated ENTRYPOINT within a stage.
std::vector<Finding> check_df039(const std::vector<Instruction>& instructions, std::string_view source) {
    return repeated_within_stage(instructions, source, "ENTRYPOINT", kDf039,
                                 "Multiple ENTRYPOINT instructions \u2014 only the last one takes effect",
                                 "Two ENTRYPOINTs. Bold. Only the last one runs; the first is just expensive "
                                 "furniture. Delete it.");
}

// DF041: repeated HEALTHCHECK within a stage. Each stage is an image of its
// own (a build can target any of them), so one HEALTHCHECK per stage is right.
std::vector<Finding> check_df041(const std::vector<Instruction>& instructions, std::string_view source) {
    return repeated_within_stage(instructions, source, "HEALTHCHECK", kDf041,
                                 "Multiple HEALTHCHECK instructions \u2014 only the last one applies",
                                 "Multiple HEALTHCHECKs but only the last one counts. The earlier ones are haunting "
                                 "your image for no reason. One health check, one truth.");
}

}  // namespace kilnar
