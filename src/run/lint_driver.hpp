#pragma once
// Linting one target: read, parse, run the enabled checks, post-process.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "parser/records.hpp"
#include "records/file_report.hpp"
#include "records/lint_options.hpp"
#include "repository/discovery.hpp"
#include "shellcheck/session.hpp"
#include "support/error.hpp"
#include "support/repository_root.hpp"

namespace kilnar {

inline constexpr std::string_view kStdinName = "<stdin>";

// What a run lends the targets it lints; each may be left out.
struct TargetServices {
    // The run's remembered ShellCheck analyses; without them every RUN gets
    // its own ShellCheck call.
    ShellcheckSession* shellcheck = nullptr;
    // The run's repository roots; without them each target looks its own up.
    RepositoryRoots* roots = nullptr;
    // Whether the report carries its findings' fingerprints: they need the
    // text, which is gone once the target is linted.
    bool fingerprints = true;
};

// Standard input when the target's path is "-", else the file. Fails when the
// text cannot be read, or when a check hits an internal limit on this file.
// `stdin_name` names standard input in the report.
Result<FileReport> lint_target(const LintTarget& target, const LintOptions& options,
                               const TargetServices& services = {}, std::string_view stdin_name = kStdinName);

// `size`: the file's size as a stat of it saw (reading it then takes one
// read fewer).
Result<FileReport> lint_file(const std::filesystem::path& path, const std::filesystem::path& context,
                             const LintOptions& options, const TargetServices& services = {},
                             std::optional<std::uint64_t> size = std::nullopt);
// The same for the file's text as read elsewhere (an editor's buffer), its
// byte order mark already removed: fails only when a check hits an internal
// limit.
Result<FileReport> lint_file_text(std::string_view text, const std::filesystem::path& path,
                                  const std::filesystem::path& context, const LintOptions& options,
                                  const TargetServices& services = {});
FileReport lint_stdin(std::string_view text, std::string_view name, const LintOptions& options,
                      const TargetServices& services = {});

// The findings of every check, not yet post-processed.
FileReport lint_source(std::string_view text, std::string_view name, const LintOptions& options,
                       ShellcheckSession* shellcheck = nullptr);
// The same for a text already parsed with its diagnostics counted, not kept
// (`parse_dockerfile` with a sink): `diagnostic_count` of them.
FileReport lint_parsed(const ParsedDockerfile& parsed, std::size_t diagnostic_count, std::string_view text,
                       std::string_view name, const LintOptions& options, ShellcheckSession* shellcheck = nullptr);

// All of standard input, which must be UTF-8 ("Failed to read stdin: ...").
Result<std::string> read_stdin_text();

// Runs `lint` and turns an internal limit hit by a check (a regular
// expression's match limit) into an error of this target alone.
Result<FileReport> guard_internal_errors(std::string_view name, const std::function<Result<FileReport>()>& lint);

}  // namespace kilnar
