/*
 * Turns one editor document into protocol diagnostics by loading configuration, per-path options
 * and message overrides the way a command-line run from the document's run directory would, then
 * linting the in-memory text. FindingPlaces maps between the lint's 1-based lines and byte
 * columns, counted after any byte order mark, and protocol positions in the editor's text. The
 * order is: config, choices, target options, overrides, then the lint; the first failure becomes a
 * single error diagnostic. ShellcheckMemory keeps one ShellCheck session and its disk cache alive
 * across lints and rebuilds them when the settings key changes or the session grows too large.
 */
#include "server/document_lint.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "output/line_reports.hpp"
#include "repository/discovery.hpp"
#include "rules/selection.hpp"
#include "run/lint_driver.hpp"
#include "run/lint_run.hpp"
#include "run/shellcheck_prefetch.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kDiagnosticSource = "kilnar";
// A ShellCheck code, upper-cased, is appended to this prefix to form the page link.
constexpr std::string_view kShellcheckWiki = "https://www.shellcheck.net/wiki/";
// Scripts remembered in memory before the session starts afresh; the
// result cache on disk keeps them beyond.
constexpr std::size_t kRememberedScripts = 4096;

JsonValue position_json(const TextPosition& position) {
    return {{"line", position.line}, {"character", position.character}};
}

JsonValue range_json(const TextRange& range) {
    return {{"start", position_json(range.start)}, {"end", position_json(range.end)}};
}

// The message with what the terminal report shows below it.
std::string diagnostic_message(const Finding& finding, const FindingCommentary& commentary) {
    // Each commentary part goes on its own line under the finding's message, the plain note first
    // and then the quoted texts.
    std::string message(finding.message.view());
    if (commentary.plain) message += "\n" + *commentary.plain;
    for (const std::string& text : commentary.quoted) message += "\n" + text;
    return message;
}

JsonValue finding_diagnostic(const Finding& finding, const FindingPlaces& places, std::string_view file, bool no_gribe,
                             const MessageOverrideSet& overrides) {
    const FindingCommentary commentary = finding_commentary(finding, file, no_gribe, overrides);
    JsonValue diagnostic = {
        {"range", range_json(places.range(finding))},
        {"severity", diagnostic_severity(finding.severity)},
        {"code", finding.rule.view()},
        {"source", kDiagnosticSource},
        {"message", diagnostic_message(finding, commentary)},
    };
    // Only a page that exists: an override's help link, or ShellCheck's wiki.
    std::optional<std::string> page = commentary.help;
    // The override's help wins; otherwise only ShellCheck codes other than SC0000 get a link, and
    // other rules get no codeDescription.
    if (!page && is_shellcheck_code(finding.rule) && finding.rule != "SC0000") {
        page = std::string(kShellcheckWiki) + ascii_upper(finding.rule);
    }
    if (page) diagnostic["codeDescription"] = {{"href", *page}};
    // Its range is the first line; the data tells the code actions that
    // only a file-wide suppression reaches it.
    if (finding.line == 0) diagnostic["data"] = {{"wholeFile", true}};
    return diagnostic;
}

JsonValue error_diagnostic(const Error& error, const FindingPlaces& places) {
    const TextPosition start = places.line_start(1);
    return {
        {"range", range_json({start, start})},
        {"severity", diagnostic_severity(Severity::Error)},
        {"source", kDiagnosticSource},
        {"message", error.chain_text()},
    };
}

}  // namespace

int diagnostic_severity(Severity severity) {
    switch (severity) {
        case Severity::Error: return 1;
        case Severity::Warning: return 2;
        case Severity::Info: return 3;
    }
    // Reached only for a value outside the three enumerators; it falls back to Info.
    return 3;
}

FindingPlaces::FindingPlaces(std::string_view text, PositionEncoding encoding)
    : text_(text), bom_(text.size() - without_byte_order_mark(text).size()), encoding_(encoding), lines_(text) {
    const std::string_view linted = linted_text();
    feeds_.push_back(0);
    for (std::size_t i = linted.find('\n'); i != std::string_view::npos; i = linted.find('\n', i + 1)) {
        feeds_.push_back(i + 1);
    }
}

std::size_t FindingPlaces::offset(std::uint64_t line, std::uint64_t column, bool end) const {
    const std::string_view linted = linted_text();
    if (line == 0) return 0;
    if (line > feeds_.size()) return linted.size();
    const std::size_t start = feeds_[line - 1];
    const std::size_t line_end = line < feeds_.size() ? feeds_[line] - 1 : linted.size();
    if (column == 0) return end ? line_end : start;
    // Column 1 is the line start; a column past the end is clamped to the line end, and column 0
    // means the whole line (start, or end when `end`).
    return start + std::min<std::uint64_t>(column - 1, line_end - start);
}

TextRange FindingPlaces::range(const Finding& finding) const {
    const std::size_t start = offset(finding.line, finding.column, false);
    // A finding of the whole file covers the first line, so that it can be
    // hovered there.
    std::size_t end = finding.line == 0 ? offset(1, 0, true) : start;
    if (finding.line != 0) {
        const std::uint64_t end_line = finding.end_line != 0 ? finding.end_line : finding.line;
        // Without a column the range is the finding's whole line; otherwise it runs to end_line
        // and end_column, and an end_column of 0 reaches the end of that line.
        end = finding.column == 0 ? offset(finding.line, 0, true) : offset(end_line, finding.end_column, true);
    }
    // The max keeps the range from running backwards when the end lies before the start.
    return {position(start), position(std::max(start, end))};
}

TextPosition FindingPlaces::line_start(std::uint64_t line) const {
    return position(offset(std::max<std::uint64_t>(line, 1), 0, false));
}

std::uint64_t FindingPlaces::line_at(TextPosition place) const {
    const std::size_t at = lines_.offset_of(text_, place, encoding_);
    // A position inside the byte order mark maps to offset 0 of the linted text.
    const std::size_t linted = at < bom_ ? 0 : at - bom_;
    return static_cast<std::uint64_t>(std::upper_bound(feeds_.begin(), feeds_.end(), linted) - feeds_.begin());
}

ShellcheckSession& ShellcheckMemory::session(const KilnarConfig& config, const RunRequest& request) {
    ShellcheckLimits limits;
    if (config.shellcheck.timeout) limits.time = std::chrono::seconds(*config.shellcheck.timeout);
    // The session is reusable only while the cache setting (defaulting to on) and the time limit's
    // count stay the same.
    const std::string key = fmt::format("{}|{}", config.shellcheck.cache.value_or(true), limits.time.count());
    // Past kRememberedScripts stored scripts, the session is rebuilt even when the key matches.
    if (session_ && key == key_ && session_->size() < kRememberedScripts) return *session_;
    // What the analyses so far stored may have pushed the cache past its bound.
    if (files_) files_->trim();
    // Dependents go first: the session holds the result cache, and the cache refers to the file
    // cache.
    session_.reset();
    cache_.reset();
    files_.reset();
    // When no cache opens, cache_ stays null and the session is built with no result cache.
    if (std::optional<FileCache> files = open_shellcheck_cache(config, request)) {
        files_ = std::make_unique<FileCache>(std::move(*files));
        cache_ = std::make_unique<ShellcheckResultCache>(*files_, limits);
    }
    session_ = std::make_unique<ShellcheckSession>(1, limits, cache_.get(), recall_only_);
    key_ = key;
    return *session_;
}

bool is_lintable_document(const std::optional<std::string>& path, std::string_view language) {
    // A language id alone is enough, whatever the file name.
    if (ascii_iequals(language, "dockerfile") || ascii_iequals(language, "containerfile")) return true;
    if (!path) return false;
    // A path counts when either the Docker or the Podman file rules class it as a Dockerfile.
    return classify_build_file(*path, WorkflowEngine::Docker) == BuildFileClass::Dockerfile ||
           classify_build_file(*path, WorkflowEngine::Podman) == BuildFileClass::Dockerfile;
}

DocumentLint lint_document(const RunRequest& request, const DocumentSource& source, PositionEncoding encoding,
                           ShellcheckMemory* shellcheck, BuildContexts* contexts, std::size_t max_diagnostics) {
    DocumentLint lint;
    const FindingPlaces places(source.text, encoding);
    // Each early return gives a lint whose only diagnostic is the error, and whose suppression
    // policy keeps its defaults.
    const auto failed = [&](const Error& error) {
        lint.diagnostics.push_back(error_diagnostic(error, places));
        return lint;
    };
    const CurrentDir cwd = std::filesystem::path(source.run_directory);
    auto config = run_config(request, cwd);
    if (!config) return failed(config.error());
    auto choices = run_choices(*config, request);
    if (!choices) return failed(choices.error());
    // Standard input's settings are those of the path "-", as in a run.
    auto chosen = target_lint_options(*config, request, *choices, source.path.value_or("-"), cwd);
    if (!chosen) return failed(chosen.error());
    auto overrides = load_run_message_overrides(request.messages, std::filesystem::path(source.run_directory));
    if (!overrides) return failed(overrides.error());

    LintOptions options = *chosen;
    // Copied for the code actions, which build their comments to this policy.
    lint.suppression = {options.inline_suppressions, options.require_suppression_expiration,
                        options.max_suppression_days};
    ShellcheckSession* session = nullptr;
    if (runs_shellcheck(options) && options.shellcheck_mode != ShellcheckMode::Off) {
        if (shellcheck != nullptr) {
            session = &shellcheck->session(*config, request);
            // The result before the lint is dropped, so the later call in recall-only mode
            // reflects this lint alone.
            session->take_left_out();
        } else {
            // With no memory, ShellCheck is switched off for this lint and the pending flag asks
            // for a later lint with it.
            options.shellcheck_mode = ShellcheckMode::Off;
            lint.shellcheck_pending = true;
        }
    }
    const TargetServices services{.shellcheck = session, .roots = nullptr, .fingerprints = false};
    const std::string_view text = places.linted_text();
    Result<FileReport> report = [&]() -> Result<FileReport> {
        if (source.path) {
            const std::filesystem::path path(*source.path);
            std::optional<std::string> context;
            // A discovered build context is used only for documents inside a workspace folder;
            // otherwise the file's own folder is the context.
            if (contexts != nullptr && source.in_workspace) {
                context = contexts->context_of(source.run_directory, *source.path, choices->engine);
            }
            return lint_file_text(text, path, context ? std::filesystem::path(*context) : path.parent_path(), options,
                                  services);
        }
        // Internal errors in the standard-input lint are caught and returned as a Result error,
        // and therefore become an error diagnostic.
        return guard_internal_errors(
            kStdinName, [&]() -> Result<FileReport> { return lint_stdin(text, kStdinName, options, services); });
    }();
    if (!report) return failed(report.error());
    // In recall-only mode, scripts whose results the cache lacked make the document pending.
    if (session != nullptr && shellcheck->recall_only()) lint.shellcheck_pending = session->take_left_out();
    const std::size_t shown = std::min(report->findings.size(), max_diagnostics);
    for (std::size_t i = 0; i < shown; ++i) {
        lint.diagnostics.push_back(
            finding_diagnostic(report->findings[i], places, report->file, options.no_gribe, *overrides));
    }
    if (shown < report->findings.size()) {
        // A publish of every finding of a huge file would be a message of
        // many megabytes that no editor shows usefully.
        const TextPosition start = places.line_start(1);
        lint.diagnostics.push_back({
            {"range", range_json({start, start})},
            {"severity", diagnostic_severity(Severity::Info)},
            {"source", kDiagnosticSource},
            {"message", fmt::format("{} more findings not shown; run kilnar on the file to see them all",
                                    report->findings.size() - shown)},
        });
    }
    return lint;
}

}  // namespace kilnar
