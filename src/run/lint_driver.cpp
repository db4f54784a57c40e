#include "run/lint_driver.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "output/fingerprint.hpp"
#include "parser/parser.hpp"
#include "policy/policy_checks.hpp"
#include "repository/build_context.hpp"
#include "repository/discovery.hpp"
#include "rules/checks.hpp"
#include "rules/runner.hpp"
#include "rules/selection.hpp"
#include "run/fix_driver.hpp"
#include "run/post_process.hpp"
#include "shellcheck/run_shellcheck.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// The file name that standard input is checked under, in the current
// directory, for the ignore-file check.
constexpr std::string_view kStdinDockerfileName = ".kilnar-stdin";

}  // namespace

Result<std::string> read_stdin_text() {
    auto bytes = read_descriptor_bytes(STDIN_FILENO);
    if (!bytes) return Error(fmt::format("Failed to read stdin: {}", bytes.error().message()));
    if (!is_valid_utf8(*bytes)) return Error("Failed to read stdin: stream did not contain valid UTF-8");
    return bytes;
}

namespace {

// The build-context checks of a file: the ignore-file check (DF033) when
// asked for, the excluded sources (DF077) and the protected-context wording
// of DF007, all from one reading of the effective ignore file.
void add_context_findings(FileReport& report, const std::vector<Instruction>& instructions,
                          const std::filesystem::path& dockerfile, const std::filesystem::path& context,
                          std::string_view root, std::string_view cwd, const LintOptions& options) {
    const bool ignore_file_check = options.check_ignore_file && is_rule_id_enabled(options, "DF033");
    const bool excluded_sources = is_rule_id_enabled(options, "DF077");
    const bool protected_wording = is_rule_id_enabled(options, "DF007");
    if (!ignore_file_check && !excluded_sources && !protected_wording) return;
    const std::optional<EffectiveIgnoreFile> file =
        read_effective_ignore_file(dockerfile, context, options.engine, cwd);
    if (ignore_file_check) check_effective_ignore_file(report.findings, file, context, root, options);
    const std::optional<ContextIgnoreMatcher> matcher = context_ignore_matcher(file);
    if (!matcher) return;
    if (excluded_sources) {
        const std::filesystem::path absolute =
            (context.is_absolute() || cwd.empty() ? context : std::filesystem::path(cwd) / context).lexically_normal();
        // Outside every repository (the root is then the current directory,
        // which need not hold the file) there is none to keep a secret from.
        const std::filesystem::path repository(root);
        const bool outside = !root.empty() && holds_git_entry(repository) &&
                             relative_path_text(std::filesystem::path(dockerfile), repository) &&
                             !relative_path_text(absolute, repository);
        check_excluded_copy_sources(report.findings, *matcher, instructions,
                                    outside ? SourceNames::Withheld : SourceNames::Shown);
    }
    if (protected_wording && build_context_is_protected(*matcher)) use_protected_context_wording(report.findings);
}

// The parse the checks read. Its diagnostics are only counted: a text can
// have one per line, and the syntax row writes its findings from them
// itself (rules/runner.hpp).
struct TargetParse {
    ParsedDockerfile parsed;
    std::size_t diagnostics = 0;
};

// Keeps the lines a report needs for columns in other units than bytes: the
// non-ASCII lines on which a finding or one of its fix's edits starts or ends. Most texts are ASCII
// and keep none.
void keep_non_ascii_lines(std::string_view text, FileReport& report) {
    const auto non_ascii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (report.findings.empty() || next_non_ascii(text) == text.size()) return;
    std::vector<std::uint64_t> wanted;
    for (const Finding& finding : report.findings) {
        if (finding.line != 0) wanted.push_back(finding.line);
        if (finding.end_line != 0) wanted.push_back(finding.end_line);
        if (!finding.fix) continue;
        for (const FixEdit& edit : finding.fix->edits) {
            if (edit.start_line != 0) wanted.push_back(edit.start_line);
            if (edit.end_line != 0) wanted.push_back(edit.end_line);
        }
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::uint64_t number = 1;
    std::size_t start = 0;
    for (const std::uint64_t line : wanted) {
        while (number < line && start < text.size()) {
            const std::size_t feed = text.find('\n', start);
            start = feed == std::string_view::npos ? text.size() : feed + 1;
            ++number;
        }
        if (number != line || start >= text.size()) break;
        const std::size_t feed = text.find('\n', start);
        const std::string_view content = text.substr(start, feed == std::string_view::npos ? feed : feed - start);
        if (std::any_of(content.begin(), content.end(), non_ascii)) {
            report.non_ascii_lines.push_back({line, std::string(content)});
        }
    }
}

TargetParse parse_target(std::string_view text) {
    TargetParse target;
    target.parsed = parse_dockerfile(text, [&](ParseDiagnostic&&) { ++target.diagnostics; });
    return target;
}

// The run's repository roots, or this target's own.
class TargetRoots {
public:
    explicit TargetRoots(RepositoryRoots* shared) : shared_(shared) {}
    RepositoryRoots& get() {
        if (shared_ != nullptr) return *shared_;
        if (!own_) own_.emplace(current_dir());
        return *own_;
    }

private:
    RepositoryRoots* shared_;
    std::optional<RepositoryRoots> own_;
};

}  // namespace

Result<FileReport> guard_internal_errors(std::string_view name, const std::function<Result<FileReport>()>& lint) {
    try {
        return lint();
    } catch (const InternalError& error) {
        return Error(fmt::format("Failed to lint '{}': {}", name, error.what()));
    }
}

FileReport lint_source(std::string_view text, std::string_view name, const LintOptions& options,
                       ShellcheckSession* shellcheck) {
    const TargetParse target = parse_target(text);
    return lint_parsed(target.parsed, target.diagnostics, text, name, options, shellcheck);
}

// The text is parsed once per target: the checks, the suppression step and
// post-processing all read this one parse (the syntax row parses again only
// when it has diagnostics to report).
FileReport lint_parsed(const ParsedDockerfile& parsed, std::size_t diagnostic_count, std::string_view text,
                       std::string_view name, const LintOptions& options, ShellcheckSession* shellcheck) {
    FileReport report;
    report.file = name;
    report.findings = run_catalogue_checks(parsed.instructions, text, options, diagnostic_count);
    std::vector<Finding> policy = check_policy(parsed.instructions, options);
    report.findings.insert(report.findings.end(), std::make_move_iterator(policy.begin()),
                           std::make_move_iterator(policy.end()));
    if (is_rule_id_enabled(options, "DF075")) {
        std::vector<Finding> note = check_containerfile_in(name, options.engine);
        report.findings.insert(report.findings.end(), std::make_move_iterator(note.begin()),
                               std::make_move_iterator(note.end()));
    }
    if (runs_shellcheck(options)) {
        for (Finding& finding : run_shellcheck(text, parsed.instructions, options.shellcheck_mode,
                                               options.shellcheck_exclude, shellcheck)) {
            if (is_shellcheck_code_enabled(options, finding.rule)) report.findings.push_back(std::move(finding));
        }
    }
    return report;
}

// The build-context checks and the fingerprints name the Dockerfile by its
// place in its repository, so neither depends on the machine or on the
// directory kilnar runs in.
Result<FileReport> lint_file(const std::filesystem::path& path, const std::filesystem::path& context,
                             const LintOptions& options, const TargetServices& services,
                             std::optional<std::uint64_t> size) {
    auto read = read_text_file(path, size);
    if (!read) return std::move(read).error().context(fmt::format("Failed to read '{}'", path_text(path)));
    return lint_file_text(without_byte_order_mark(*read), path, context, options, services);
}

Result<FileReport> lint_file_text(std::string_view text, const std::filesystem::path& path,
                                  const std::filesystem::path& context, const LintOptions& options,
                                  const TargetServices& services) {
    const std::string name = path_text(path);
    return guard_internal_errors(name, [&]() -> Result<FileReport> {
        const TargetParse target = parse_target(text);
        const std::vector<Instruction>& instructions = target.parsed.instructions;
        FileReport report = lint_parsed(target.parsed, target.diagnostics, text, name, options, services.shellcheck);
        // Looked up only for a DF033 message, whether DF077 may name sources,
        // or the fingerprints.
        RepositoryPlace place{{}, path.native()};
        if (services.fingerprints || (options.check_ignore_file && is_rule_id_enabled(options, "DF033")) ||
            is_rule_id_enabled(options, "DF077")) {
            TargetRoots roots(services.roots);
            place = roots.get().locate(path.native());
        }
        // The run's current directory, when the run shares its roots.
        const std::string_view cwd = services.roots != nullptr ? std::string_view(services.roots->current_directory())
                                                               : std::string_view();
        add_context_findings(report, instructions, place.path, context, place.root, cwd, options);
        post_process_findings(text, instructions, report.findings, options, &report.unknown_pragma_codes);
        settle_report_fixes(text, report.findings, options);
        if (services.fingerprints) {
            TargetRoots roots(services.roots);
            report.fingerprints =
                finding_fingerprints(roots.get().fingerprint_path(path.native()), report.findings, text);
        }
        keep_non_ascii_lines(text, report);
        return report;
    });
}

FileReport lint_stdin(std::string_view text, std::string_view name, const LintOptions& options,
                      const TargetServices& services) {
    const TargetParse target = parse_target(text);
    const ParsedDockerfile& parsed = target.parsed;
    FileReport report = lint_parsed(parsed, target.diagnostics, text, name, options, services.shellcheck);
    // Standard input is checked as a Dockerfile in the current directory
    // whose context is that directory.
    if (options.check_ignore_file && is_rule_id_enabled(options, "DF033")) {
        const CurrentDir cwd = current_dir();
        const std::filesystem::path directory = cwd ? *cwd : std::filesystem::path(".");
        TargetRoots roots(services.roots);
        const RepositoryPlace place = roots.get().locate_directory(directory.native());
        check_effective_ignore_file(report.findings, directory / kStdinDockerfileName, directory, place.root, options);
    }
    post_process_findings(text, parsed.instructions, report.findings, options, &report.unknown_pragma_codes);
    settle_report_fixes(text, report.findings, options);
    if (services.fingerprints) report.fingerprints = finding_fingerprints(name, report.findings, text);
    keep_non_ascii_lines(text, report);
    return report;
}

Result<FileReport> lint_target(const LintTarget& target, const LintOptions& options, const TargetServices& services,
                               std::string_view stdin_name) {
    if (!is_stdin_path(target.path)) return lint_file(target.path, target.context, options, services, target.size);
    auto text = read_stdin_text();
    if (!text) return std::move(text).error();
    return guard_internal_errors(stdin_name, [&]() -> Result<FileReport> {
        return lint_stdin(without_byte_order_mark(*text), stdin_name, options, services);
    });
}

}  // namespace kilnar
