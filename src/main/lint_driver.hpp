#pragma once
// Linting one target: read, parse, run the enabled checks, post-process.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "parser/records.hpp"
#include "repository/discovery.hpp"
#include "rules/file_report.hpp"
#include "rules/lint_options.hpp"
#include "shellcheck/session.hpp"
#include "support/error.hpp"

namespace kilnar {

inline constexpr std::string_view kStdinName = "<stdin>";

// Standard input when the target's path is "-", else the file. Fails when the
// text cannot be read, or when a check hits an internal limit on this file.
// `shellcheck`: the run's remembered ShellCheck analyses; without one, every
// RUN gets its own ShellCheck call.
Result<FileReport> lint_target(const LintTarget& target, const LintOptions& options,
                               ShellcheckSession* shellcheck = nullptr);

Result<FileReport> lint_file(const std::filesystem::path& path, const std::filesystem::path& context,
                             const LintOptions& options, ShellcheckSession* shellcheck = nullptr);
FileReport lint_stdin(std::string_view text, std::string_view name, const LintOptions& options,
                      ShellcheckSession* shellcheck = nullptr);

// The findings of every check, not yet post-processed.
FileReport lint_source(std::string_view text, std::string_view name, const LintOptions& options,
                       ShellcheckSession* shellcheck = nullptr);
// The same for a text already parsed with its diagnostics counted, not kept
// (`parse_dockerfile` with a sink): `diagnostic_count` of them.
FileReport lint_parsed(const ParsedDockerfile& parsed, std::size_t diagnostic_count, std::string_view text,
                       std::string_view name, const LintOptions& options, ShellcheckSession* shellcheck = nullptr);

// Runs `lint` and turns an internal limit hit by a check (a regular
// expression's match limit) into an error of this target alone.
Result<FileReport> guard_internal_errors(std::string_view name, const std::function<Result<FileReport>()>& lint);

}  // namespace kilnar
