#pragma once
// Build contexts and their ignore files: which ignore file filters a
// Dockerfile's build context under the chosen engine, whether it excludes
// anything (DF033), which COPY/ADD sources it would exclude (DF077), and
// whether it keeps the usual bulky or sensitive paths out (the wording of
// DF007). Ignore files are matched as Docker and Podman match them
// (repository/context_ignore.hpp).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/finding.hpp"
#include "records/lint_options.hpp"
#include "repository/context_ignore.hpp"
#include "support/error.hpp"

namespace kilnar {

// The first existing regular file (links followed) of the engine's
// candidates: under docker "<Dockerfile name>.dockerignore" beside the
// Dockerfile, then ".dockerignore" in the context; under podman
// ".containerignore", then ".dockerignore", both in the context. Given
// `cwd`, the process's current directory, candidates below it are looked up
// by their names relative to it (support/paths.hpp).
std::optional<std::filesystem::path> effective_ignore_file(const std::filesystem::path& dockerfile,
                                                           const std::filesystem::path& context, WorkflowEngine engine,
                                                           std::string_view cwd = {});

// The effective ignore file with its UTF-8 text (or the read error), read
// once for every question that one target asks of it.
struct EffectiveIgnoreFile {
    std::filesystem::path path;
    Result<std::string> text;
};
std::optional<EffectiveIgnoreFile> read_effective_ignore_file(const std::filesystem::path& dockerfile,
                                                              const std::filesystem::path& context,
                                                              WorkflowEngine engine, std::string_view cwd = {});

struct IgnoreFileState {
    enum class Kind { Missing, Unreadable, NoExclusions, HasExclusions };
    Kind kind = Kind::Missing;
    // Missing: the expected path (".containerignore" under podman,
    // ".dockerignore" under docker, in the context); NoExclusions: the file.
    std::filesystem::path path;
    std::string error;  // Unreadable: the read error's text

    friend bool operator==(const IgnoreFileState&, const IgnoreFileState&) = default;
};

// Whether the effective ignore file exists, reads as UTF-8 text and holds an
// exclusion: a line that is not a comment ("#" as its very first character,
// after byte order marks on the first line), not blank, not "." and not a
// "!" re-inclusion once trimmed.
IgnoreFileState classify_ignore_file(const std::filesystem::path& dockerfile, const std::filesystem::path& context,
                                     WorkflowEngine engine);
// The same for an ignore file already read (none: there is no effective one).
IgnoreFileState classify_ignore_file(const std::optional<EffectiveIgnoreFile>& file,
                                     const std::filesystem::path& context, WorkflowEngine engine);

// Appends the DF033 info finding (no location) for a missing, unreadable or
// empty effective ignore file, when DF033 is selected. Its message names
// paths relative to `root`, the Dockerfile's repository root
// (support/repository_root.hpp), so absolute paths give the same text on
// every machine.
void check_effective_ignore_file(std::vector<Finding>& findings, const std::filesystem::path& dockerfile,
                                 const std::filesystem::path& context, std::string_view root,
                                 const LintOptions& options);
void check_effective_ignore_file(std::vector<Finding>& findings, const std::optional<EffectiveIgnoreFile>& file,
                                 const std::filesystem::path& context, std::string_view root,
                                 const LintOptions& options);

// The matcher of the effective ignore file, none without one. A file that
// could not be read as UTF-8 text gives a matcher that excludes nothing.
std::optional<ContextIgnoreMatcher> context_ignore_matcher(const std::optional<EffectiveIgnoreFile>& file);

struct ExcludedSource {
    std::uint64_t line = 0;  // of the COPY or ADD
    std::string source;      // as the build reads it: quotes removed, escapes applied

    friend bool operator==(const ExcludedSource&, const ExcludedSource&) = default;
};

// The words whose value does not begin with "--", in order.
std::vector<ArgumentWord> non_flag_words(const WordList& words);

// The COPY and ADD sources, in instruction and argument order, that the
// ignore file excludes from the context. Sources are the strings of an exec
// form's JSON array, or the non-flag words, the last one (the destination)
// dropped. Not examined: a COPY with a `--from` flag (its sources come from a
// stage or an image), remote sources ("://"), wildcard sources ("*", "?"),
// absolute sources and here-documents.
std::vector<ExcludedSource> excluded_copy_sources(const ContextIgnoreMatcher& matcher,
                                                  const std::vector<Instruction>& instructions);
// The same for a Dockerfile on disk: reads and parses it; fails when it
// cannot be read as UTF-8 text. No ignore file means no excluded source.
Result<std::vector<ExcludedSource>> excluded_copy_sources(const std::filesystem::path& dockerfile,
                                                          const std::filesystem::path& context, WorkflowEngine engine);
// Whether the findings may name the sources: not for a context outside the
// repository, whose ignore file the repository did not write; naming what
// it excludes would tell the repository what lies there.
enum class SourceNames { Shown, Withheld };

// Appends a DF077 finding, at the COPY or ADD, for each source that the
// matcher excludes (as the first excluded_copy_sources finds them).
void check_excluded_copy_sources(std::vector<Finding>& findings, const ContextIgnoreMatcher& matcher,
                                 const std::vector<Instruction>& instructions, SourceNames names = SourceNames::Shown);

// Whether the ignore file excludes all of ".git", "node_modules", ".env" and
// "dist" at the context root.
bool build_context_is_protected(const ContextIgnoreMatcher& matcher);
// The same for a Dockerfile and its context; false without an ignore file.
bool build_context_is_protected(const std::filesystem::path& dockerfile, const std::filesystem::path& context,
                                WorkflowEngine engine);

}  // namespace kilnar
