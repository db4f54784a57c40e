/*
 * Lints one target: it reads a file or standard input, parses the text, runs the catalogue checks
 * through lint_parsed, adds the Podman Containerfile.in notice, and post-processes the findings
 * against the same parse. lint_target chooses between the file path and the standard-input path.
 * lint_file and lint_stdin parse, lint and post-process. guard_internal_errors turns an
 * InternalError thrown inside its callback into an error that names the target.
 */
#include "main/lint_driver.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "config/paths.hpp"
#include "main/post_process.hpp"
#include "parser/parser.hpp"
#include "repository/discovery.hpp"
#include "rules/runner.hpp"
#include "rules/selection.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kContainerfileInMessage =
    "Containerfile.in is preprocessed by Podman with CPP; lint the generated Containerfile too";
constexpr std::string_view kContainerfileInGribe =
    "CPP gets the last word here. Make sure the file Podman actually builds gets gribed too.";

// Only the last path component is compared, so "build/Containerfile.in" matches but
// "Containerfile.in.bak" and "containerfile.in" do not.
bool is_containerfile_in(std::string_view name) {
    return std::filesystem::path(name).filename() == "Containerfile.in";
}

// Reads all of standard input as bytes. Both a read failure and bytes that are not valid UTF-8
// become errors beginning "Failed to read stdin:", so undecodable input never reaches the parser.
Result<std::string> read_stdin_text() {
    auto bytes = read_descriptor_bytes(STDIN_FILENO);
    if (!bytes) return Error(fmt::format("Failed to read stdin: {}", bytes.error().message()));
    if (!is_valid_utf8(*bytes)) return Error("Failed to read stdin: stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace

// Only InternalError is caught and other exceptions pass through; the error reads "Failed to lint
// '<name>': <what>".
Result<FileReport> guard_internal_errors(std::string_view name, const std::function<Result<FileReport>()>& lint) {
    try {
        return lint();
    } catch (const InternalError& error) {
        return Error(fmt::format("Failed to lint '{}': {}", name, error.what()));
    }
}

// Parses the text and lints it with no post-processing, so the report holds only the raw findings
// of the checks.
FileReport lint_source(std::string_view text, std::string_view name, const LintOptions& options) {
    return lint_parsed(parse_dockerfile(text), text, name, options);
}

// The text is parsed once per target: the checks, the suppression step and
// post-processing all read this one parse.
FileReport lint_parsed(const ParsedDockerfile& parsed, std::string_view text, std::string_view name,
                       const LintOptions& options) {
    FileReport report{std::string(name), run_catalogue_checks(parsed, text, options)};
    // Policy checks (approved registries, base images, label schema) join here.
    if (options.engine == WorkflowEngine::Podman && is_rule_id_enabled(options, "DF075") && is_containerfile_in(name)) {
        report.findings.push_back(Finding{"DF075", std::string(kContainerfileInMessage),
                                          std::string(kContainerfileInGribe), 1, 1, 1, 1, Severity::Info});
    }
    // The ShellCheck bridge joins here, when the `only` list is empty.
    return report;
}

Result<FileReport> lint_file(const std::filesystem::path& path, const std::filesystem::path& context,
                             const LintOptions& options) {
    const std::string name = path_text(path);
    auto text = read_text_file(path);
    // A read failure gets the context "Failed to read '<name>'" and is returned before the guard,
    // so it never carries the "Failed to lint" wording.
    if (!text) return std::move(text).error().context(fmt::format("Failed to read '{}'", name));
    return guard_internal_errors(name, [&]() -> Result<FileReport> {
        // The parse runs inside the guarded callback, so an InternalError raised by parsing, by
        // the checks or by post-processing becomes this target's error.
        const ParsedDockerfile parsed = parse_dockerfile(*text);
        FileReport report = lint_parsed(parsed, *text, name, options);
        // Build-context checks join here: the ignore file (DF033), excluded
        // sources (DF077) and the protected-context wording of DF007.
        post_process_findings(*text, parsed.instructions, report.findings, options);
        return report;
    });
}

// The caller supplies the text, and nothing here catches InternalError; lint_target wraps this
// call in the guard.
FileReport lint_stdin(std::string_view text, std::string_view name, const LintOptions& options) {
    const ParsedDockerfile parsed = parse_dockerfile(text);
    FileReport report = lint_parsed(parsed, text, name, options);
    // The ignore-file check (DF033) of the current directory joins here.
    post_process_findings(text, parsed.instructions, report.findings, options);
    return report;
}

Result<FileReport> lint_target(const LintTarget& target, const LintOptions& options) {
    // Any path that is_stdin_path does not accept goes to lint_file together with the target's
    // context directory.
    if (!is_stdin_path(target.path)) return lint_file(target.path, target.context, options);
    auto text = read_stdin_text();
    // A failure to read standard input is returned unchanged, without a per-target prefix.
    if (!text) return std::move(text).error();
    // kStdinName, "<stdin>", names both the report and any guarded error.
    return guard_internal_errors(kStdinName, [&]() -> Result<FileReport> { return lint_stdin(*text, kStdinName, options); });
}

}  // namespace kilnar
