/*
 * Finds the ignore file that filters a build context, classifies it, and reports two rules from
 * it. DF033 fires when the file is missing, unreadable or excludes nothing; DF077 fires when a
 * COPY or ADD source names a path it excludes. The lookup tries two candidates that depend on the
 * engine and takes the first regular file. read_effective_ignore_file pairs that path with its
 * text or its read error. The overloads that take this EffectiveIgnoreFile let one read serve
 * classification, both checks and the protected-context test, while the overloads that take paths
 * read for themselves.
 */
#include "repository/build_context.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <array>

#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/project_files.hpp"
#include "support/repository_root.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// Each rule row is looked up once, at compile time. The messages are fmt formats, filled in at run
// time through fmt::runtime.
constexpr const Rule& kDf033 = catalogue_row("DF033");
constexpr std::string_view kDf033Unreadable = "Cannot read the effective build-context ignore file: {}";
constexpr std::string_view kDf033Missing = "No effective build-context ignore file for '{}' (expected '{}')";
constexpr std::string_view kDf033NoExclusions = "Effective build-context ignore file '{}' has no exclusion patterns";
constexpr std::string_view kDf033UnreadableGribe =
    "The build-context filter is unreadable, so nobody can tell what the image build will receive.";
constexpr std::string_view kDf033MissingGribe =
    "This build context has no effective exclusions, so caches, repositories, dependencies, and secrets can all "
    "join the image-build road trip.";

constexpr const Rule& kDf077 = catalogue_row("DF077");
constexpr std::string_view kDf077Message =
    "COPY/ADD source '{}' is excluded by the effective build-context ignore file";
constexpr std::string_view kDf077OutsideMessage =
    "A COPY/ADD source is excluded by the ignore file of a build context outside the repository";
constexpr std::string_view kDf077Gribe =
    "That source is ignored before the build starts. Docker cannot copy a file it never received.";

// In the order they are tested.
constexpr std::string_view kProtectedPaths[] = {".git", "node_modules", ".env", "dist"};

// "<Dockerfile name>.dockerignore" beside the Dockerfile, the name read as
// text. A path spelt without repeated or trailing slashes is split at its
// last slash, which is where std::filesystem::path puts its parent and file
// name; other spellings are left to std::filesystem::path.
std::string sibling_ignore_file(const std::filesystem::path& dockerfile) {
    const std::string& text = dockerfile.native();
    const std::size_t slash = text.rfind('/');
    if (slash != std::string::npos && slash + 1 < text.size() && text.find("//") == std::string::npos) {
        const std::string_view directory = slash == 0 ? std::string_view("/") : std::string_view(text).substr(0, slash);
        return joined_path(directory, to_utf8_lossy(std::string_view(text).substr(slash + 1)) + ".dockerignore");
    }
    const std::filesystem::path directory = dockerfile.has_parent_path() ? dockerfile.parent_path() : ".";
    const std::string name = dockerfile.has_filename() ? path_text(dockerfile.filename()) : "Dockerfile";
    return (directory / (name + ".dockerignore")).native();
}

// The engine's candidates in the order they are tried, as texts: they are
// looked up for every target, and building std::filesystem::path values
// for them cost more than the lookups.
std::array<std::string, 2> ignore_file_candidates(const std::filesystem::path& dockerfile,
                                                  const std::filesystem::path& context, WorkflowEngine engine) {
    // Podman tries the context's .containerignore first and Docker tries the file beside the
    // Dockerfile first; both then fall back to the context's .dockerignore.
    std::array<std::string, 2> candidates;
    if (engine == WorkflowEngine::Podman) {
        candidates[0] = joined_path(context.native(), ".containerignore");
    } else {
        candidates[0] = sibling_ignore_file(dockerfile);
    }
    candidates[1] = joined_path(context.native(), ".dockerignore");
    return candidates;
}

bool has_exclusion_pattern(std::string_view text) {
    // Only lines that exclude something count. "." and negations such as !src exclude nothing, so
    // a file holding only those has no exclusion pattern.
    for (std::string_view line : ignore_file_pattern_lines(text)) {
        if (line != "." && !line.starts_with('!')) return true;
    }
    return false;
}

// Sources of one COPY or ADD as the build reads them, destination dropped.
std::vector<std::string_view> copy_sources(const Instruction& instruction) {
    // Exec form takes every array item, and shell form takes the words that do not start with --.
    // The last item is the destination and is dropped: e.g. COPY --chown=1 a b /app/ gives a and
    // b, and a single word gives nothing.
    std::vector<std::string_view> sources;
    if (instruction.exec_form.is_json()) {
        for (const std::string_view argument : instruction.exec_form.json) sources.push_back(argument);
    } else {
        for (const ArgumentWord& word : non_flag_words(instruction.words)) {
            // A here-document is inline content, not a file of the context.
            if (!instruction.heredocs.empty() && word.value.starts_with("<<")) continue;
            sources.push_back(word.value);
        }
    }
    if (!sources.empty()) sources.pop_back();
    return sources;
}

// COPY --from reads from a stage or an image, not from the context, so such a COPY is not checked
// against the ignore file.
bool has_from_flag(const Instruction& instruction) {
    for (const InstructionFlag& flag : instruction.flags) {
        if (flag.name == "from") return true;
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> effective_ignore_file(const std::filesystem::path& dockerfile,
                                                           const std::filesystem::path& context, WorkflowEngine engine,
                                                           std::string_view cwd) {
    // The first candidate that stat finds and that is a regular file wins; stat follows symbolic
    // links, and a directory of that name does not count. stat is given the name built against
    // cwd, but the path returned is the candidate as built.
    for (std::string& candidate : ignore_file_candidates(dockerfile, context, engine)) {
        struct stat status {};
        const std::string name = name_from_current_dir(candidate, cwd);
        if (::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            return std::filesystem::path(std::move(candidate));
    }
    return std::nullopt;
}

std::optional<EffectiveIgnoreFile> read_effective_ignore_file(const std::filesystem::path& dockerfile,
                                                              const std::filesystem::path& context,
                                                              WorkflowEngine engine, std::string_view cwd) {
    // Nothing only when no candidate exists. A file that is found but cannot be read is still
    // returned, with its read error, which keeps Missing and Unreadable apart.
    std::optional<std::filesystem::path> path = effective_ignore_file(dockerfile, context, engine, cwd);
    if (!path) return std::nullopt;
    // The context's file: a link out of its repository is not read.
    Result<std::string> text = read_project_text(*path, project_boundary(*path));
    return EffectiveIgnoreFile{std::move(*path), std::move(text)};
}

IgnoreFileState classify_ignore_file(const std::filesystem::path& dockerfile, const std::filesystem::path& context,
                                     WorkflowEngine engine) {
    // Reads the file and classifies it in one call.
    return classify_ignore_file(read_effective_ignore_file(dockerfile, context, engine), context, engine);
}

namespace {

// The ignore file a context is expected to hold when none is effective.
std::string_view expected_ignore_file(WorkflowEngine engine) {
    return engine == WorkflowEngine::Podman ? ".containerignore" : ".dockerignore";
}

IgnoreFileState::Kind ignore_file_kind(const std::optional<EffectiveIgnoreFile>& file) {
    // Tested in this order: no file, then a read error, then the patterns.
    if (!file) return IgnoreFileState::Kind::Missing;
    if (!file->text) return IgnoreFileState::Kind::Unreadable;
    return has_exclusion_pattern(*file->text) ? IgnoreFileState::Kind::HasExclusions
                                              : IgnoreFileState::Kind::NoExclusions;
}

}  // namespace

IgnoreFileState classify_ignore_file(const std::optional<EffectiveIgnoreFile>& file,
                                     const std::filesystem::path& context, WorkflowEngine engine) {
    switch (const IgnoreFileState::Kind kind = ignore_file_kind(file)) {
        // Each state carries what its message needs: Missing the expected path inside the context,
        // Unreadable the read error, NoExclusions the file found, HasExclusions nothing.
        case IgnoreFileState::Kind::Missing: return {kind, context / expected_ignore_file(engine), {}};
        case IgnoreFileState::Kind::Unreadable: return {kind, {}, file->text.error().message()};
        case IgnoreFileState::Kind::HasExclusions: return {kind, {}, {}};
        case IgnoreFileState::Kind::NoExclusions: return {kind, file->path, {}};
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

void check_effective_ignore_file(std::vector<Finding>& findings, const std::filesystem::path& dockerfile,
                                 const std::filesystem::path& context, std::string_view root,
                                 const LintOptions& options) {
    // The rule is tested before reading, so a disabled rule costs no file access. The other
    // overload tests again because callers may pass it a file that is already read.
    if (!is_rule_id_enabled(options, kDf033.id)) return;
    check_effective_ignore_file(findings, read_effective_ignore_file(dockerfile, context, options.engine), context,
                                root, options);
}

// DF033: a build context without an effective ignore file.
void check_effective_ignore_file(std::vector<Finding>& findings, const std::optional<EffectiveIgnoreFile>& file,
                                 const std::filesystem::path& context, std::string_view root,
                                 const LintOptions& options) {
    if (!is_rule_id_enabled(options, kDf033.id)) return;
    // The same text on every machine and from every directory. The names
    // are joined as text, as classify_ignore_file's paths read: most targets
    // name a missing file.
    const auto shown = [root](std::string_view path) { return repository_relative_text(path, root); };
    switch (ignore_file_kind(file)) {
        case IgnoreFileState::Kind::Unreadable:
            // The read error alone fills the message; no path goes through `shown`.
            findings.push_back(kDf033.finding_for_file(
                fmt::format(fmt::runtime(kDf033Unreadable), file->text.error().message()), kDf033UnreadableGribe));
            break;
        case IgnoreFileState::Kind::Missing:
            // Names both the context and the file the engine expects in it, each relative to root.
            findings.push_back(kDf033.finding_for_file(
                fmt::format(fmt::runtime(kDf033Missing), shown(context.native()),
                            shown(joined_path(context.native(), expected_ignore_file(options.engine)))),
                kDf033MissingGribe));
            break;
        case IgnoreFileState::Kind::NoExclusions:
            // Shares the missing-file gribe, because in both cases nothing is filtered out of the
            // context.
            findings.push_back(kDf033.finding_for_file(
                fmt::format(fmt::runtime(kDf033NoExclusions), shown(file->path.native())), kDf033MissingGribe));
            break;
        case IgnoreFileState::Kind::HasExclusions: break;
    }
}

std::optional<ContextIgnoreMatcher> context_ignore_matcher(const std::optional<EffectiveIgnoreFile>& file) {
    // No matcher without an effective file. An unreadable file still yields a matcher, built over
    // empty text.
    if (!file) return std::nullopt;
    return ContextIgnoreMatcher(file->text ? std::string_view(*file->text) : std::string_view());
}

std::vector<ArgumentWord> non_flag_words(const WordList& words) {
    std::vector<ArgumentWord> out;
    for (const ArgumentWord& word : words) {
        // Only words starting with two dashes count as flags, e.g. --chown=1:1. The words kept are
        // copies.
        if (!word.value.starts_with("--")) out.push_back(word);
    }
    return out;
}

std::vector<ExcludedSource> excluded_copy_sources(const ContextIgnoreMatcher& matcher,
                                                  const std::vector<Instruction>& instructions) {
    std::vector<ExcludedSource> excluded;
    // A matcher without patterns excludes nothing, so the instructions are not walked at all.
    if (matcher.pattern_count() == 0) return excluded;
    for (const Instruction& instruction : instructions) {
        // ADD is always checked; COPY only when it has no --from.
        if (instruction.keyword != "ADD" && (instruction.keyword != "COPY" || has_from_flag(instruction))) continue;
        for (std::string_view source : copy_sources(instruction)) {
            // Only literal relative paths are matched: URLs, globs with * or ?, and absolute paths
            // are skipped.
            if (contains(source, "://") || contains(source, "*") || contains(source, "?") || source.starts_with('/')) {
                continue;
            }
            // Each excluded source is kept with its instruction's line, so one instruction can
            // yield several entries.
            if (matcher.is_excluded(source)) excluded.push_back({instruction.line, std::string(source)});
        }
    }
    return excluded;
}

// DF077: a COPY or ADD source that never reaches the build.
void check_excluded_copy_sources(std::vector<Finding>& findings, const ContextIgnoreMatcher& matcher,
                                 const std::vector<Instruction>& instructions, SourceNames names) {
    // One finding per excluded source, at its instruction's line. With SourceNames::Shown the
    // source text appears in the message; otherwise a fixed message that names no source is used.
    for (const ExcludedSource& excluded : excluded_copy_sources(matcher, instructions)) {
        findings.push_back(kDf077.finding_at_line(excluded.line,
                                                  names == SourceNames::Shown
                                                      ? fmt::format(fmt::runtime(kDf077Message), excluded.source)
                                                      : std::string(kDf077OutsideMessage),
                                                  kDf077Gribe));
    }
}

Result<std::vector<ExcludedSource>> excluded_copy_sources(const std::filesystem::path& dockerfile,
                                                          const std::filesystem::path& context, WorkflowEngine engine) {
    // No effective ignore file means nothing can be excluded: the result is an empty list, not an
    // error. Only a Dockerfile that cannot be read fails. Its byte order mark is removed before
    // parsing.
    const std::optional<ContextIgnoreMatcher> matcher =
        context_ignore_matcher(read_effective_ignore_file(dockerfile, context, engine));
    if (!matcher) return std::vector<ExcludedSource>{};
    auto text = read_text_file(dockerfile);
    if (!text) return std::move(text).error();
    return excluded_copy_sources(*matcher, parse_dockerfile_instructions(without_byte_order_mark(*text)));
}

bool build_context_is_protected(const ContextIgnoreMatcher& matcher) {
    // Protected only when every one of .git, node_modules, .env and dist is excluded. The first
    // one that is not excluded ends the test with false.
    for (std::string_view path : kProtectedPaths) {
        if (!matcher.is_excluded(path)) return false;
    }
    return true;
}

bool build_context_is_protected(const std::filesystem::path& dockerfile, const std::filesystem::path& context,
                                WorkflowEngine engine) {
    const std::optional<ContextIgnoreMatcher> matcher =
        context_ignore_matcher(read_effective_ignore_file(dockerfile, context, engine));
    // A context with no effective ignore file is never protected.
    return matcher && build_context_is_protected(*matcher);
}

}  // namespace kilnar
