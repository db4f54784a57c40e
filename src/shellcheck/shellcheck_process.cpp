/*
 * Calls the shellcheck program and turns its output into diagnostics whose columns are byte
 * columns of the script. run_shellcheck_process builds the argument list, hands the input and
 * limits to run_process, and sorts failures into not found, output limit, time limit and other.
 * analyse_script sends one script on standard input with --format=json. analyse_batch writes
 * several scripts as files in a temporary directory and checks them in one call with
 * --format=json1 and a scaled time limit. The configuration-file search lets callers check that a
 * batch reads the same .shellcheckrc as a standard-input call.
 */
#include "shellcheck/shellcheck_process.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/temp_directory.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kProgram = "shellcheck";

ShellcheckFailure start_failure(const Error& error, const std::error_code& start_error) {
    // Without a start error the process ran but its result could not be read; the kind stays
    // Other.
    if (!start_error) return {Error("Cannot read ShellCheck output", {error.message()})};
    // Only "no such file" marks the program as missing, which Auto mode treats as ShellCheck being
    // absent rather than as an error.
    return {Error("Cannot start ShellCheck", {error.message()}), start_error == std::errc::no_such_file_or_directory
                                                                     ? ShellcheckFailureKind::NotFound
                                                                     : ShellcheckFailureKind::Other};
}

ShellcheckFailure limit_failure(ProcessLimit limit, const ShellcheckLimits& limits) {
    // A time limit gives TimedOut, which the session retries script by script; the output limit
    // gives LimitHit, which it does not retry.
    if (limit == ProcessLimit::Time) {
        return {Error(fmt::format("ShellCheck timed out after {} s", limits.time.count())),
                ShellcheckFailureKind::TimedOut};
    }
    return {Error(fmt::format("ShellCheck wrote more than {} of output", byte_count_text(limits.output))),
            ShellcheckFailureKind::LimitHit};
}

// Runs ShellCheck to its end; a failure unless it completed an analysis
// (exit code 0 or 1) within the limits.
std::variant<ProcessResult, ShellcheckFailure> run_shellcheck_process(std::vector<std::string> arguments,
                                                                      std::string_view input,
                                                                      const ShellcheckLimits& limits,
                                                                      std::string program = std::string(kProgram)) {
    ProcessRequest request;
    request.argv.reserve(arguments.size() + 1);
    request.argv.push_back(std::move(program));
    for (std::string& argument : arguments) request.argv.push_back(std::move(argument));
    request.input = std::string(input);
    request.time_limit = limits.time;
    request.output_limit = limits.output;
    std::error_code start_error;
    auto result = run_process(request, &start_error);
    if (!result) return start_failure(result.error(), start_error);
    if (result->limit_hit != ProcessLimit::None) return limit_failure(result->limit_hit, limits);
    // Exit 0 means no issues and 1 means issues were reported; a signal or any other code is a
    // failure, with the trimmed standard error as its message.
    if (result->signal != 0 || (result->exit_code != 0 && result->exit_code != 1)) {
        const std::string errors = to_utf8_lossy(result->errors);
        return ShellcheckFailure{Error(fmt::format("ShellCheck failed: {}", trim_white_space(errors)))};
    }
    return std::move(*result);
}

std::vector<std::string> common_arguments(std::string_view format, std::string_view shell,
                                          const std::vector<std::string>& exclude) {
    // For example, shell "sh" and exclusion "SC2086" give --format=json --shell sh
    // --exclude=SC2086.
    std::vector<std::string> arguments{std::string(format), "--shell", std::string(shell)};
    for (const std::string& code : exclude) arguments.push_back("--exclude=" + code);
    return arguments;
}

}  // namespace

std::optional<std::filesystem::path> shellcheck_configuration_file(std::filesystem::path dir) {
    while (true) {
        // In each directory .shellcheckrc is checked before shellcheckrc; a directory of that name
        // is skipped, and an error while checking counts as no file.
        for (const char* name : {".shellcheckrc", "shellcheckrc"}) {
            std::error_code error;
            const std::filesystem::path candidate = dir / name;
            if (std::filesystem::exists(candidate, error) && !std::filesystem::is_directory(candidate, error)) {
                return candidate;
            }
        }
        const std::filesystem::path parent = dir.parent_path();
        // The climb ends at the root, whose parent is itself, or at a relative path's first
        // component, whose parent is empty.
        if (parent.empty() || parent == dir) return std::nullopt;
        dir = parent;
    }
}

Result<std::string> shellcheck_version(const std::filesystem::path& program, const ShellcheckLimits& limits) {
    auto run = run_shellcheck_process({"--version"}, {}, limits, program.string());
    if (auto* failure = std::get_if<ShellcheckFailure>(&run)) return std::move(failure->error);
    ProcessResult& result = std::get<ProcessResult>(run);
    // Unlike an analysis, the version call accepts only exit code 0, and empty output also counts
    // as a failure.
    if (result.exit_code != 0 || result.output.empty()) return Error("ShellCheck did not tell its version");
    return std::move(result.output);
}

bool is_not_found_error(const ShellcheckFailure& failure) { return failure.kind == ShellcheckFailureKind::NotFound; }

std::vector<std::string> shellcheck_arguments(std::string_view shell, const std::vector<std::string>& exclude) {
    std::vector<std::string> arguments = common_arguments("--format=json", shell, exclude);
    arguments.emplace_back("-");
    return arguments;
}

ScriptAnalysis analyse_script(std::string_view script, std::string_view shell, const std::vector<std::string>& exclude,
                              const ShellcheckLimits& limits) {
    auto run = run_shellcheck_process(shellcheck_arguments(shell, exclude), script, limits);
    if (auto* failure = std::get_if<ShellcheckFailure>(&run)) return std::move(*failure);
    auto diagnostics = parse_shellcheck_json(std::get<ProcessResult>(run).output);
    if (!diagnostics)
        return ShellcheckFailure{std::move(diagnostics).error().context("ShellCheck returned invalid JSON")};
    convert_columns(*diagnostics, script, ColumnConvention::Json);
    return std::move(*diagnostics);
}

std::variant<std::vector<std::vector<Diagnostic>>, ShellcheckFailure> analyse_batch(
    const std::vector<std::string_view>& scripts, std::string_view shell, const std::vector<std::string>& exclude,
    const ShellcheckLimits& limits, const std::optional<std::string>& configuration) {
    auto dir = TempDirectory::create("kilnar-shellcheck-");
    if (!dir) return ShellcheckFailure{std::move(dir).error().context("Cannot write scripts for ShellCheck")};
    if (configuration) {
        // Written as .shellcheckrc beside the scripts so that ShellCheck's search finds it first;
        // with no configuration nothing is written, and the search goes on through the temporary
        // folder's parents.
        auto file = dir->write_file(".shellcheckrc", *configuration);
        if (!file) return ShellcheckFailure{std::move(file).error().context("Cannot write scripts for ShellCheck")};
    }
    std::vector<std::string> arguments = common_arguments("--format=json1", shell, exclude);
    std::vector<std::string> files;
    files.reserve(scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        // Files are named by index ("0", "1", ...), and `files` keeps their paths in script order
        // so the json1 parser can give each script its own diagnostics.
        auto file = dir->write_file(std::to_string(i), scripts[i]);
        if (!file) return ShellcheckFailure{std::move(file).error().context("Cannot write scripts for ShellCheck")};
        files.push_back(file->string());
        arguments.push_back(files.back());
    }
    ShellcheckLimits batch_limits = limits;
    // The time is per script: a 60 s limit and 5 scripts give 300 s, and an empty batch keeps 60
    // s.
    batch_limits.time = limits.time * static_cast<std::chrono::seconds::rep>(std::max<std::size_t>(1, scripts.size()));
    auto run = run_shellcheck_process(std::move(arguments), {}, batch_limits);
    if (auto* failure = std::get_if<ShellcheckFailure>(&run)) return std::move(*failure);
    auto diagnostics = parse_shellcheck_json1(std::get<ProcessResult>(run).output, files);
    if (!diagnostics)
        return ShellcheckFailure{std::move(diagnostics).error().context("ShellCheck returned invalid JSON")};
    for (std::size_t i = 0; i < scripts.size(); ++i)
        convert_columns((*diagnostics)[i], scripts[i], ColumnConvention::Json1);
    return std::move(*diagnostics);
}

bool same_shellcheck_configuration(const std::filesystem::path& dir, const std::filesystem::path& cwd) {
    // Two missing files compare equal; two files at different paths differ even when their
    // contents match.
    return shellcheck_configuration_file(dir) == shellcheck_configuration_file(cwd);
}

}  // namespace kilnar
