// COPY and ADD source checks.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/env_assignments.hpp"
#include "rules/analysis/fix_edits.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/analysis/variable_substitution.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf006 = catalogue_row("DF006");
constexpr const Rule& kDf007 = catalogue_row("DF007");
constexpr const Rule& kDf026 = catalogue_row("DF026");
constexpr const Rule& kDf048 = catalogue_row("DF048");
constexpr const Rule& kDf089 = catalogue_row("DF089");

// A source that is neither a URL nor an archive ADD would unpack.
bool names_local_file(std::string_view source) {
    if (contains(source, "://")) return false;
    static constexpr std::string_view kArchives[] = {".tar.gz", ".tgz", ".tar.xz", ".tar.bz2", ".tar"};
    return std::none_of(std::begin(kArchives), std::end(kArchives),
                        [&](std::string_view suffix) { return source.ends_with(suffix); });
}

// `$NAME` or `${...}` alone, quotes aside: what it names is unknown.
bool is_variable_reference(std::string_view word) {
    word = trim_quotes(word);
    if (word.starts_with("${")) return word.ends_with('}') && word.find('}') == word.size() - 1;
    if (word.size() < 2 || word[0] != '$' || !(is_ascii_letter(word[1]) || word[1] == '_')) return false;
    return std::all_of(word.begin() + 2, word.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '_'; });
}

// The ADD sources with the ARG and ENV values declared before each ADD
// substituted, as the builder expands them: a URL held in a build argument
// is still a URL. Any declaration earlier in the file counts, the latest
// winning, and an ARG without a value keeps the value declared before it.
class AddSources {
public:
    explicit AddSources(std::string_view source) : budget_(substitution_budget(source)) {}

    void declare(const Instruction& instruction) {
        for (const EnvAssignment& assignment : env_assignments(instruction.words)) {
            defaults_.insert_or_assign(std::string(assignment.key), std::string(assignment.value));
        }
    }

    // The first source of the ADD, substituted where its names are known;
    // none when there is no source, or it is only a variable that no
    // declaration gives a value.
    std::optional<std::string> first_source(const Instruction& add) {
        const std::optional<std::string_view> word = first_copy_argument(add);
        if (!word) return std::nullopt;
        if (!contains(*word, "$")) return std::string(*word);
        std::string source =
            substitute_variables(*word, defaults_, budget_, UnknownNames::Keep).value_or(std::string(*word));
        if (is_variable_reference(source)) return std::nullopt;
        return source;
    }

private:
    VariableDefaults defaults_;
    std::size_t budget_;
};

struct StageCopy {
    const Instruction* copy;
    bool scratch_stage;  // the stage's own FROM names scratch
};

// Each COPY with whether its stage starts from scratch itself; a stage built
// on a scratch stage through its alias does not count.
std::vector<StageCopy> copies_with_stage_origin(const std::vector<Instruction>& instructions) {
    std::vector<StageCopy> copies;
    bool scratch = false;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            const auto from = parse_from_arguments(instruction.arguments);
            scratch = from && is_scratch_image(from->image);
        } else if (instruction.keyword == "COPY") {
            copies.push_back({&instruction, scratch});
        }
    }
    return copies;
}

bool has_from_flag(const Instruction& instruction) {
    return std::any_of(instruction.flags.begin(), instruction.flags.end(),
                       [](const InstructionFlag& flag) { return ascii_iequals(flag.name, "from"); });
}

// One source naming a whole directory or a wildcard, or several sources.
bool copies_broadly(std::span<const std::string_view> sources) {
    if (sources.size() != 1) return sources.size() > 1;
    const std::string_view source = sources.front();
    return source == "." || source == "/" || source == "./" || source == "/." || source.ends_with('/') ||
           source.find_first_of("*?[") != std::string_view::npos;
}

// "COPY . ..." with no flag before the ".": the "." may stand in quotes or in
// a JSON array, as the builder reads it, but must be followed by a blank (or
// nothing) where it is written as a word.
bool copies_whole_context(const Instruction& copy) {
    // The first byte settles most COPYs before their words are read.
    const std::string_view start = trim_white_space(copy.arguments).substr(0, 1);
    if (start != "." && start != "\"" && start != "'" && start != "[") return false;
    if (!copy.flags.empty() || first_copy_argument(copy) != ".") return false;
    if (copy.exec_form.is_json()) return true;
    const std::string_view arguments = trim_white_space(copy.arguments);
    const std::string_view first = copy.words.front().raw;
    if (!arguments.starts_with(first)) return false;
    const std::string_view after = arguments.substr(first.size());
    return after.empty() || after.front() == ' ';
}

Finding local_add_finding(const Instruction& add) {
    return kDf006.finding_at_line(
        add.line, "ADD used for local file \u2014 prefer COPY",
        "Using ADD to copy local files is like taking a helicopter to cross the street. COPY exists, it's right "
        "there, it's boring and correct \u2014 which is everything you want in infrastructure.");
}

// The root of a file system, as COPY reads a path.
bool is_root_path(std::string_view path) {
    return !path.empty() && path.find_first_not_of("/.") == std::string_view::npos && path.front() == '/';
}

// A COPY of a whole file system over the root: "/" as the destination and
// as one of the sources.
bool copies_whole_file_system(const Instruction& copy) {
    const std::vector<std::string_view> arguments = copy_arguments(copy);
    if (arguments.size() < 2 || !is_root_path(arguments.back())) return false;
    return std::any_of(arguments.begin(), arguments.end() - 1, is_root_path);
}

// The stage a `--from` value numbers; none for an alias or image.
std::optional<std::uint64_t> stage_number(std::string_view reference) {
    if (!is_stage_index(reference)) return std::nullopt;
    if (reference.starts_with('+')) reference.remove_prefix(1);
    std::uint64_t value = 0;
    std::from_chars(reference.data(), reference.data() + reference.size(), value);
    return value;
}

}  // namespace

// DF006: ADD for a plain local file.
std::vector<Finding> check_df006(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    const KeywordInstructions adds = instructions_with_keyword(instructions, "ADD");
    std::vector<std::optional<std::string_view>> firsts;
    // Only the first source is judged, with its quotes removed as the
    // builder removes them: ADD "app.tar.gz" /opt/ unpacks the archive too.
    for (const Instruction* add : adds) firsts.push_back(first_copy_argument(*add));
    const bool names_variables = std::any_of(firsts.begin(), firsts.end(), [](std::optional<std::string_view> first) {
        return first && contains(*first, "$");
    });
    if (!names_variables) {
        // Nothing to substitute: no declaration need be read.
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            if (firsts[i] && names_local_file(*firsts[i])) findings.push_back(local_add_finding(*adds[i]));
        }
        return findings;
    }
    AddSources sources(source);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "ARG" || instruction.keyword == "ENV") {
            sources.declare(instruction);
        } else if (instruction.keyword == "ADD") {
            const std::optional<std::string> first = sources.first_source(instruction);
            if (first && names_local_file(*first)) findings.push_back(local_add_finding(instruction));
        }
    }
    return findings;
}

// DF007: COPY of the whole build context.
std::vector<Finding> check_df007(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const auto [copy, scratch_stage] : copies_with_stage_origin(instructions)) {
        if (!copies_whole_context(*copy)) continue;
        constexpr std::string_view message =
            "COPY . copies the entire build context \u2014 consider a .dockerignore file";
        constexpr std::string_view gribe =
            "COPY . \u2014 dumping your entire project including node_modules, .git history, and that .env file with "
            "the production database password into the image. Bold. Reckless. Very DevOps of you.";
        // A stage built from scratch only collects files for export, so the
        // whole context there is a lesser matter: info, not warning.
        findings.push_back(scratch_stage ? kDf007.finding_at_line(Severity::Info, copy->line, message, gribe)
                                         : kDf007.finding_at_line(copy->line, message, gribe));
    }
    return findings;
}

// DF007 again, where the ignore file protects the context: the copy no longer
// risks secrets or bulk, but every file in it still joins the layer's cache
// key. Each finding keeps its place and severity.
void use_protected_context_wording(std::vector<Finding>& findings) {
    constexpr std::string_view message = "COPY . uses a protected build context but still broadens cache invalidation";
    constexpr std::string_view gribe =
        "Your ignore file keeps .git, node_modules, .env, and dist out of the build context. Nice. COPY . still makes "
        "every included file part of this layer's cache key, so prefer explicit copies when practical.";
    for (Finding& finding : findings) {
        if (finding.rule != kDf007.id) continue;
        finding.message = message;
        finding.gribe = gribe;
    }
}

// DF026: a broad local COPY into the filesystem root.
std::vector<Finding> check_df026(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    for (const auto [copy, scratch_stage] : copies_with_stage_origin(instructions)) {
        if (scratch_stage || has_from_flag(*copy)) continue;
        std::vector<std::string_view> arguments = copy_arguments(*copy);
        if (arguments.empty() || (arguments.back() != "/" && arguments.back() != "/.")) continue;
        arguments.pop_back();
        if (!copies_broadly(arguments)) continue;
        findings.push_back(kDf026.finding_at_line(
            copy->line, "Broad COPY to filesystem root may overwrite system files",
            "Copying files directly to /? Brave. Reckless. Chaotic. You're one typo away from overwriting /bin/sh "
            "and creating a container that doesn't even boot. Use a dedicated app directory."));
    }
    return findings;
}

// DF048: several sources and a destination that is not a directory.
std::vector<Finding> check_df048(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    std::optional<std::vector<bool>> windows;  // read only for a destination ending in "\"
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction* instruction = &instructions[i];
        if (instruction->keyword != "COPY") continue;
        std::vector<std::string_view> arguments = copy_arguments(*instruction);
        const InstructionFlag* from = first_from_flag(*instruction);
        if (from && !from->value && !instruction->exec_form.is_json() && !arguments.empty()) {
            // "--from builder": the builder refuses the flag without its "="
            // (a syntax finding); the word after it was meant as its value.
            arguments.erase(arguments.begin());
        }
        if (arguments.size() < 3) continue;
        const std::string_view destination = arguments.back();
        if (destination.ends_with('/') || destination == ".") continue;
        if (destination.ends_with('\\')) {
            // A Windows stage's paths end a directory with "\" as well.
            if (!windows) windows = windows_stage_flags(instructions);
            if ((*windows)[i]) continue;
        }
        Finding finding = kDf048.finding_at_line(
            instruction->line, "COPY with multiple sources requires the destination to end with /",
            "COPY with multiple sources and a destination that doesn't end with /? Docker will complain. Or worse, "
            "silently do something weird. Add a trailing slash to the destination.");
        // A destination written as its value (shell form, no quotes or escapes) takes the slash after it.
        const WordList& words = instruction->words;
        if (!instruction->exec_form.is_json() && !words.empty() && words.raw(words.size() - 1) == destination) {
            finding = std::move(finding).with_fix(
                safe_fix("Add / to the destination", {insertion(words[words.size() - 1].span.end_offset, "/")}));
        }
        findings.push_back(std::move(finding));
    }
    return findings;
}

// DF089: COPY --from of another stage's whole file system over this one's
// root. Only a stage that changed its files (RUN, COPY or ADD, its own or
// those of a stage of this file it is built on) leaves build debris behind:
// a stage or image that only names a published image is a tool image meant
// to be laid over the root whole.
std::vector<Finding> check_df089(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    if (instructions_with_keyword(instructions, "COPY").empty()) return findings;
    std::vector<bool> stage_builds;  // by stage number
    StageWalk<bool> walk;
    for (const Instruction& instruction : instructions) {
        const std::string_view keyword = instruction.keyword;
        if (keyword == "FROM") {
            const std::optional<FromArguments> from = parse_from_arguments(instruction.arguments);
            const bool* earlier = from ? walk.stage_named(from->image) : nullptr;
            walk.start_stage(earlier != nullptr && *earlier, from ? from->alias : std::nullopt);
            stage_builds.push_back(walk.state());
            continue;
        }
        if (keyword != "RUN" && keyword != "COPY" && keyword != "ADD") continue;
        if (keyword == "COPY") {
            const InstructionFlag* from = first_from_flag(instruction);
            if (from != nullptr && from->value && copies_whole_file_system(instruction)) {
                const std::string_view source = *from->value;
                const std::optional<std::uint64_t> number = stage_number(source);
                const bool* named = number ? nullptr : walk.stage_named(source);
                const bool builds = number ? *number < stage_builds.size() && stage_builds[*number]
                                           : named != nullptr && *named;
                if (builds) {
                    findings.push_back(kDf089.finding_at_line(
                        instruction.line, "COPY --from copies the whole file system of another stage over the root",
                        "Every cache, compiler, package database and forgotten secret of that stage, now in your "
                        "image, on top of the base image you thought you had. Copy what you built, not where you "
                        "built it."));
                }
            }
        }
        if (!stage_builds.empty()) {
            walk.state() = true;
            stage_builds.back() = true;
            walk.record();
        }
    }
    return findings;
}

}  // namespace kilnar
