#include "run/lint_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "config/loader.hpp"
#include "config/merge.hpp"
#include "config/settings_keys.hpp"
#include "config/workflow_engine.hpp"
#include "hadolint/hadolint_import.hpp"
#include "messages/message_files.hpp"
#include "output/baseline.hpp"
#include "output/fingerprint.hpp"
#include "output/json_report.hpp"
#include "output/line_reports.hpp"
#include "output/report_part.hpp"
#include "output/report_view.hpp"
#include "output/sarif_report.hpp"
#include "output/style.hpp"
#include "output/unified_diff.hpp"
#include "repository/discovery.hpp"
#include "rules/catalogue.hpp"
#include "run/console.hpp"
#include "run/fix_driver.hpp"
#include "run/lint_driver.hpp"
#include "run/shellcheck_prefetch.hpp"
#include "run/target_options.hpp"
#include "shellcheck/mode.hpp"
#include "support/allocator.hpp"
#include "support/files.hpp"
#include "support/ordered_jobs.hpp"
#include "support/paths.hpp"
#include "support/process.hpp"
#include "support/regex.hpp"
#include "support/repository_root.hpp"
#include "support/stream_capture.hpp"
#include "support/teardown.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kNoTargets =
    "No Dockerfile(s) found. Pass a path or run in a directory that contains a Dockerfile.";

// Each configuration file's exclude lists from its own directory, and
// --exclude from the current directory.
PathExclusions run_exclusions(const KilnarConfig& config, const RunRequest& request, const CurrentDir& cwd) {
    PathExclusions exclusions;
    for (const RootedPatterns& rooted : config.exclusions) exclusions.add(rooted.base_dir, rooted.patterns);
    if (cwd) exclusions.add(*cwd, request.exclude);
    return exclusions;
}

// `--write-baseline` runs as if there were no baseline.
Result<std::optional<BaselineSet>> run_baseline(const RunRequest& request) {
    if (!request.baseline || request.write_baseline) return std::optional<BaselineSet>();
    auto loaded = load_baseline(*request.baseline);
    if (!loaded) return std::move(loaded).error();
    return std::optional<BaselineSet>(std::move(*loaded));
}

// Standard output failed: the run stops, and the children of the targets
// still being linted are ended, so that their workers come back at once.
void output_failed() { stop_child_processes(); }

// A target that failed to lint has no findings to record: writing the
// baseline without it would silently drop the findings accepted for it.
Error baseline_not_written(const std::filesystem::path& path, std::size_t failed_targets) {
    return Error(fmt::format("Failed to write baseline '{}'", path_text(path)),
                 {fmt::format("{} lint target(s) failed to lint; the baseline was left as it was", failed_targets)});
}

// Without [[overrides]] blocks every target has the same settings: they are
// worked out once, unless that fails or prints a warning; then each target
// works them out itself, so that each reports the error or warning.
std::optional<LintOptions> shared_lint_options(const KilnarConfig& config, const RunRequest& request,
                                               const RunChoices& choices, const CurrentDir& cwd) {
    if (!config.overrides.empty()) return std::nullopt;
    CapturedOutput printed;
    Result<LintOptions> shared = [&] {
        StreamCapture capture(printed);
        return target_lint_options(config, request, choices, ".", cwd);
    }();
    if (!shared || !printed.empty()) return std::nullopt;
    return std::move(*shared);
}

// What --show-settings prints for one target: every setting as the lint
// would apply it, defaults filled in, as kilnar.toml would write it.
std::string target_settings_text(std::string_view path, const LintOptions& options, OutputFormat format) {
    std::string out = fmt::format("# {}\n", path);
    if (!options.only.empty()) out += fmt::format("# --only {}\n", join(options.only, ","));
    out += applied_settings_text({options, format});
    static constexpr std::string_view modes[] = {"off", "auto", "required"};
    static constexpr std::string_view engines[] = {"docker", "podman"};
    out += fmt::format("\n[shellcheck]\nmode = \"{}\"\nexclude = {}\n",
                       modes[static_cast<int>(options.shellcheck_mode)], toml_quoted_list(options.shellcheck_exclude));
    out += fmt::format("\n[workflow]\nengine = \"{}\"\n", engines[static_cast<int>(options.engine)]);
    return out;
}

// The run-wide values every target reads; shared read-only between the
// worker threads.
struct RunValues {
    const KilnarConfig& config;
    const RunRequest& request;
    const RunChoices& choices;
    const MessageOverrideSet& overrides;
    const std::optional<BaselineSet>& baseline;
    bool collecting = false;                   // the format describes the whole run
    const CurrentDir& cwd;                     // read once for all targets
    const std::optional<LintOptions>& shared;  // the settings of every target, when they are one
    RepositoryRoots& roots;
    // Whether reports carry fingerprints: for JSON, SARIF and GitLab, a
    // baseline to compare with or one to write.
    bool fingerprints = false;
    TextStore& part_texts;  // the rendered parts of the whole-run document
    // The files outside the current directory that fixes may rewrite.
    const std::set<std::string>& rewritable_outside;
};

// Discovery reports a file below the current directory by a relative path;
// one reached through a link, or named by a path that leads out, absolute.
// Fixes rewrite a file below the current directory, or one outside it that
// the command line names by a path holding no symbolic link: never a file
// that a link in the linted tree leads to.
std::set<std::string> rewritable_outside_files(const RunRequest& request, const CurrentDir& cwd) {
    std::set<std::string> files;
    if (!cwd) return files;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::canonical(*cwd, error);
    if (error) return files;
    for (const std::string& argument : request.files) {
        if (is_stdin_path(argument)) continue;
        const std::filesystem::path named = (base / argument).lexically_normal();
        const std::filesystem::path real = std::filesystem::canonical(named, error);
        if (!error && real == named && is_regular_file_at(real)) files.insert(real.native());
    }
    return files;
}

bool may_rewrite(const LintTarget& target, const std::set<std::string>& rewritable_outside) {
    return !target.path.starts_with('/') || rewritable_outside.contains(target.path);
}

// What linting one target leaves for the run, taken in target order: its
// output when it was held back, an error that ends the run, whether it fails
// the run or failed to lint, the number of findings printed, what a loaded
// baseline made of them, its part of the whole-run document, rendered, when
// the format describes the whole run, its fingerprints for a baseline, and
// the user patterns that hit the regular-expression limits on it.
struct TargetOutcome {
    CapturedOutput output;
    std::optional<Error> error;
    bool failed = false;
    std::optional<TargetFailure> lint_failure;  // the target could not be linted
    std::uint64_t findings = 0;
    BaselineTally tally;
    std::optional<JsonReportPart> json;
    std::optional<SarifReportPart> sarif;
    std::optional<ReportPart> part;  // of the CI formats (output/report_part.hpp)
    BaselineSet fingerprints;
    std::vector<std::string> limited_patterns;
    std::set<std::string> unknown_pragma_codes;
    SeverityCounts severities;                         // of the findings printed
    std::map<std::string, std::uint64_t> rule_counts;  // with --statistics: findings per rule
    bool without_new = false;                          // --only-new in the terminal: nothing new, nothing printed
    bool fixed_text_printed = false;                   // standard output holds a diff or a fixed text, not a report
};

// A user pattern that hit the regular-expression limits counted as "no
// match"; the run says so once per pattern, after the first target (in
// target order) it happened on.
void warn_about_limited_patterns(const std::vector<std::string>& patterns, std::set<std::string>& warned) {
    for (const std::string& pattern : patterns) {
        if (!warned.insert(pattern).second) continue;
        print_warning_line(fmt::format(
            "User pattern '{}' hit the regular-expression limits; texts it could not search count as not matching",
            pattern));
    }
}

// A Hadolint pragma code without a kilnar counterpart suppresses nothing;
// the run says so once per code.
void warn_about_unknown_pragma_codes(const std::set<std::string>& codes, std::set<std::string>& warned) {
    for (const std::string& code : codes) {
        if (!warned.insert(code).second) continue;
        print_warning_line(fmt::format("Unknown rule code '{}' in a Hadolint pragma; it suppresses nothing", code));
    }
}

BaselineTally baseline_tally(const FileReport& report, const std::vector<bool>& accepted) {
    BaselineTally tally;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        if (accepted[i]) {
            ++tally.accepted;
            continue;
        }
        ++tally.fresh;
        const Severity severity = report.findings[i].severity;
        if (!tally.worst_new || severity > *tally.worst_new) tally.worst_new = severity;
    }
    return tally;
}

enum class FixDelivery {
    Reported,     // the fixed file was written, or nothing changed: report what remains
    Failed,       // the fixed file could not be written: report what remains, the target fails
    WouldChange,  // --diff printed a change
    Done,         // --diff printed nothing: the target is done
};

// What a fixed target leaves: the file rewritten, the fixed text on
// standard output (standard input), or the diff (--diff).
FixDelivery deliver_fixes(const LintTarget& target, const FixedTarget& fixed, const RunRequest& request,
                          std::string_view stdin_name, const std::set<std::string>& rewritable_outside) {
    const bool from_stdin = is_stdin_path(target.path);
    const std::string name = from_stdin ? std::string(stdin_name) : target.path;
    if (fixed.unparsable) print_warning_line(fmt::format("'{}' was not fixed: it has syntax errors", name));
    if (!fixed.settled) {
        print_warning_line(
            fmt::format("Fixes of '{}' still changed it after {} rounds; the rest is left", name, kMaxFixRounds));
    }
    const bool changed = fixed.fixed != fixed.original;
    if (request.diff) {
        if (!changed) return FixDelivery::Done;
        write_stdout(unified_diff(name, fixed.original, fixed.fixed));
        return FixDelivery::WouldChange;
    }
    if (from_stdin) {
        write_stdout(fixed.fixed);
        return FixDelivery::Reported;
    }
    if (!changed) return FixDelivery::Reported;
    if (!may_rewrite(target, rewritable_outside)) {
        print_error_line(fmt::format(
            "Failed to write the fixes of '{}': it lies outside the current directory and was not named by a path "
            "without symbolic links",
            name));
        return FixDelivery::Failed;
    }
    if (Status written = write_regular_file(target.path, fixed.fixed, {.keep_mode = true, .keep_owner = true});
        !written) {
        print_error_line(fmt::format("Failed to write the fixes of '{}': {}", name, written.error().message()));
        return FixDelivery::Failed;
    }
    return FixDelivery::Reported;
}

// Every per-target step, for one target, whether its report is printed at
// once or joined into the whole-run document.
void lint_one_target(const LintTarget& target, const RunValues& run, ShellcheckSession& shellcheck,
                     TargetOutcome& outcome) {
    const RunRequest& request = run.request;
    const RunChoices& choices = run.choices;
    std::optional<LintOptions> own;
    const bool from_stdin = is_stdin_path(target.path);
    // Named standard input takes the settings of the path it names.
    const std::filesystem::path settings_path = from_stdin && request.stdin_filename
                                                    ? std::filesystem::path(*request.stdin_filename)
                                                    : std::filesystem::path(target.path);
    const std::string_view stdin_name = request.stdin_filename ? *request.stdin_filename : kStdinName;
    if (!run.shared) {
        auto computed = target_lint_options(run.config, request, choices, settings_path, run.cwd);
        if (!computed) {
            outcome.error = std::move(computed).error();
            return;
        }
        own = std::move(*computed);
    }
    const LintOptions& chosen = run.shared ? *run.shared : *own;

    std::optional<FixedTarget> fixed;
    Result<FileReport> report = [&]() -> Result<FileReport> {
        UserPatternLimitLog limits;
        const TargetServices services{.shellcheck = &shellcheck, .roots = &run.roots, .fingerprints = run.fingerprints};
        Result<FileReport> linted = [&]() -> Result<FileReport> {
            if (!chosen.fix) return lint_target(target, chosen, services, stdin_name);
            auto done = fix_target(target, chosen, services, stdin_name);
            if (!done) return std::move(done).error();
            fixed = std::move(*done);
            return std::move(fixed->report);
        }();
        outcome.limited_patterns = limits.patterns();
        return linted;
    }();
    if (!report) {
        print_error_line(report.error());
        const std::string file = from_stdin ? std::string(stdin_name) : path_text(target.path);
        outcome.lint_failure = TargetFailure{file, report.error().chain_text()};
        if (is_part_format(choices.format)) {
            outcome.part = failure_part(choices.format, *outcome.lint_failure, run.part_texts);
        }
        // An unreadable target fails the run unless no-fail holds for the whole run.
        if (!choices.no_fail) outcome.failed = true;
        return;
    }
    if (fixed) {
        outcome.fixed_text_printed = request.diff || from_stdin;
        switch (deliver_fixes(target, *fixed, request, stdin_name, run.rewritable_outside)) {
            case FixDelivery::Reported: break;
            case FixDelivery::Failed:
                if (!choices.no_fail) outcome.failed = true;
                // The file keeps its findings.
                if (fixed->unfixed_report) report = std::move(*fixed->unfixed_report);
                break;
            case FixDelivery::WouldChange: outcome.failed = true; return;
            case FixDelivery::Done: return;
        }
        // Standard output holds the fixed text: the findings that remain
        // only decide the exit status.
        if (from_stdin && !request.diff) {
            if (!chosen.no_fail && any_failing_finding(report->findings, {}, chosen.fail_on)) outcome.failed = true;
            return;
        }
    }
    outcome.unknown_pragma_codes = std::move(report->unknown_pragma_codes);
    const std::vector<bool> accepted = baseline_accepted(*report, run.baseline);
    // The findings a baseline is written from are accepted by it.
    if (!chosen.no_fail && !request.write_baseline && any_failing_finding(report->findings, accepted, chosen.fail_on)) {
        outcome.failed = true;
    }
    if (run.baseline) outcome.tally = baseline_tally(*report, accepted);
    if (request.only_new) retain_new_findings(*report, accepted);

    if (request.write_baseline) {
        add_fingerprints({report->file, report->findings, report->fingerprints}, outcome.fingerprints);
    }
    if (request.statistics) {
        for (const Finding& finding : report->findings) ++outcome.rule_counts[finding.rule.str()];
        outcome.findings = report->findings.size();
        return;
    }
    if (run.collecting) {
        // The part is rendered here, on the worker, so that the end of the
        // run only joins the parts.
        const ReportView view{report->file, report->findings, report->fingerprints, report->non_ascii_lines};
        if (choices.format == OutputFormat::Json) outcome.json = json_report_part(view, run.part_texts);
        else if (choices.format == OutputFormat::Sarif) outcome.sarif = sarif_report_part(view, run.part_texts);
        else outcome.part = report_part(choices.format, view, run.part_texts);
        return;
    }
    // With --only-new the terminal shows the files with new findings; the
    // others are counted in one line at the end of the run.
    if (choices.format == OutputFormat::Terminal && request.only_new && report->findings.empty()) {
        outcome.without_new = true;
    } else {
        const ReportView view{report->file, report->findings, report->fingerprints, {}, chosen.unsafe_fixes};
        if (Status printed = print_findings(view, choices.format, chosen.no_gribe, run.overrides,
                                            run.baseline ? &outcome.tally : nullptr);
            !printed) {
            outcome.error = std::move(printed).error();
            return;
        }
    }
    outcome.findings = report->findings.size();
    for (const Finding& finding : report->findings) outcome.severities.add(finding.severity);
}

// Only the terminal and compact reports show message overrides.
Result<MessageOverrideSet> run_message_overrides(const RunRequest& request, const RunChoices& choices) {
    if (choices.format != OutputFormat::Terminal && choices.format != OutputFormat::Compact) {
        return MessageOverrideSet();
    }
    return load_run_message_overrides(request.messages);
}

// Lints one target on a worker; with other workers running, its output is
// held back in the outcome, to be printed in target order.
TargetOutcome lint_held_back(const LintTarget& target, const RunValues& run, ShellcheckSession& shellcheck,
                             bool concurrent) {
    TargetOutcome outcome;
    if (concurrent) {
        StreamCapture capture(outcome.output);
        lint_one_target(target, run, shellcheck, outcome);
    } else {
        lint_one_target(target, run, shellcheck, outcome);
    }
    return outcome;
}

// When the reports printed so far go out. With workers, the calling thread
// is about to wait for the next report: now. Alone, it is about to lint the
// next target itself, which a run of small files does in a fraction of a
// millisecond: once the oldest report held has waited a few milliseconds,
// so that such a run writes a few times a second rather than once a file.
class OutputPacing {
public:
    explicit OutputPacing(bool concurrent) : concurrent_(concurrent) {}

    bool due() {
        if (concurrent_) return true;
        const Clock::time_point now = Clock::now();
        if (!held_since_) {
            held_since_ = now;
            return false;
        }
        if (now - *held_since_ < kHoldAtMost) return false;
        held_since_.reset();
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kHoldAtMost{10};

    bool concurrent_;
    std::optional<Clock::time_point> held_since_;  // since the first report after the last flush
};

// What the run keeps of its targets' outcomes, taken in target order.
struct RunTally {
    bool failed = false;
    std::vector<TargetFailure> lint_failures;
    std::uint64_t total = 0;
    SeverityCounts severities;
    std::map<std::string, std::uint64_t> rule_counts;
    BaselineTally baseline;
    // JSON and SARIF describe the whole run: each target's part of the
    // document is rendered on its worker, and the parts are joined in target
    // order and written once at the end.
    std::vector<JsonReportPart> json_parts;
    std::vector<SarifReportPart> sarif_parts;
    std::vector<ReportPart> parts;  // of the CI formats, failed targets included
    // The baseline needs only the findings' fingerprints, taken from the
    // reports as printed or collected (standard input is read once).
    BaselineSet fingerprints;
    std::optional<Error> error;
    std::set<std::string> warned_patterns;
    std::set<std::string> warned_pragma_codes;
    std::size_t without_new = 0;  // targets of an --only-new terminal run without a new finding
    bool fixed_text_printed = false;

    // Prints what the target's lint held back and keeps the rest; false
    // when the run stops.
    bool take(TargetOutcome&& outcome) {
        replay(outcome.output);
        if (standard_output_error() != 0) {
            output_failed();
            return false;
        }
        warn_about_limited_patterns(outcome.limited_patterns, warned_patterns);
        warn_about_unknown_pragma_codes(outcome.unknown_pragma_codes, warned_pragma_codes);
        if (outcome.error) {
            error = std::move(outcome.error);
            return false;
        }
        if (outcome.failed) failed = true;
        fixed_text_printed = fixed_text_printed || outcome.fixed_text_printed;
        if (outcome.lint_failure) lint_failures.push_back(std::move(*outcome.lint_failure));
        total += outcome.findings;
        without_new += outcome.without_new ? 1 : 0;
        severities.add(outcome.severities);
        for (const auto& [rule, count] : outcome.rule_counts) rule_counts[rule] += count;
        baseline.fresh += outcome.tally.fresh;
        baseline.accepted += outcome.tally.accepted;
        if (outcome.json) json_parts.push_back(*outcome.json);
        if (outcome.sarif) sarif_parts.push_back(std::move(*outcome.sarif));
        if (outcome.part) parts.push_back(*outcome.part);
        fingerprints.merge(outcome.fingerprints);
        return true;
    }
};

// JSON, SARIF and the CI formats describe the whole run: printed once, at
// its end.
bool describes_whole_run(OutputFormat format) {
    return format == OutputFormat::Json || format == OutputFormat::Sarif || is_part_format(format);
}

// What the run prints at its end: the statistics, the document of a format
// that describes the whole run, or the terminal's run summary.
void print_run_report(const RunRequest& request, const RunChoices& choices, const RunTally& tally, std::size_t targets,
                      bool has_baseline) {
    if (request.statistics) write_stdout(format_rule_statistics(tally.rule_counts));
    else if (choices.format == OutputFormat::Sarif) print_sarif_parts(tally.sarif_parts, tally.lint_failures);
    else if (choices.format == OutputFormat::Json) print_json_parts(tally.json_parts);
    else if (is_part_format(choices.format)) print_report_parts(choices.format, tally.parts);
    else if (choices.format == OutputFormat::Terminal) {
        if (tally.without_new != 0) print_no_new_findings(tally.without_new);
        if (targets == 1) return;
        print_run_summary(targets, tally.total, has_baseline ? &tally.baseline : nullptr, stdout, &tally.severities);
    }
}

// Lints the targets side by side and takes their outcomes in target order.
RunTally lint_in_order(const std::vector<LintTarget>& targets, const RunValues& run, ShellcheckSession& shellcheck,
                       WorkerPool& workers) {
    const bool concurrent = !runs_on_caller(targets.size(), workers.size());
    RunTally tally;
    OutputPacing pacing(concurrent);
    run_in_order<TargetOutcome>(
        workers, targets.size(), [&](std::size_t i) { return lint_held_back(targets[i], run, shellcheck, concurrent); },
        [&](std::size_t, TargetOutcome&& outcome) { return tally.take(std::move(outcome)); },
        // Reports that are ready one after another go out in one write.
        [&] {
            if (!pacing.due()) return;
            flush_streams();
            if (standard_output_error() != 0) output_failed();
        });
    return tally;
}

ShellcheckLimits shellcheck_limits(const ShellcheckSettings& settings) {
    ShellcheckLimits limits;
    if (settings.timeout) limits.time = std::chrono::seconds(*settings.timeout);
    return limits;
}

// The end of a run whose every target was linted: the baseline written,
// the whole-run document or the summary printed, and the exit status.
Result<int> finish_run(const RunRequest& request, const RunChoices& choices, const RunTally& tally, std::size_t targets,
                       bool has_baseline) {
    if (request.write_baseline) {
        if (!tally.lint_failures.empty()) return baseline_not_written(*request.baseline, tally.lint_failures.size());
        if (Status written = write_baseline_fingerprints(*request.baseline, tally.fingerprints); !written) {
            return std::move(written).error();
        }
    }
    // Diffs or a fixed text own standard output: no report joins them.
    if (tally.fixed_text_printed) return tally.failed ? 1 : 0;
    print_run_report(request, choices, tally, targets, has_baseline);
    // Every failure above already honours the no-fail that applies to it, so
    // a target whose own settings turn no-fail off fails the run even when
    // the top-level settings turn it on.
    return tally.failed ? 1 : 0;
}

// --show-settings and --show-files: what a lint of the targets would use,
// and no lint.
Result<int> show_targets(const std::vector<LintTarget>& targets, const KilnarConfig& config, const RunRequest& request,
                         const RunChoices& choices, const CurrentDir& cwd) {
    std::string shown;
    for (const LintTarget& target : targets) {
        if (!request.show_settings) {
            shown += target.path + '\n';
            continue;
        }
        auto options = target_lint_options(config, request, choices, target.path, cwd);
        if (!options) return std::move(options).error();
        if (!shown.empty()) shown += '\n';
        shown += target_settings_text(target.path, *options, choices.format);
    }
    write_stdout(shown);
    return 0;
}

template <typename T>
std::optional<T> optional_value(Result<T>&& result) {
    if (!result) return std::nullopt;
    return std::move(*result);
}

}  // namespace

std::string format_rule_statistics(const std::map<std::string, std::uint64_t>& counts) {
    std::vector<std::pair<std::string_view, std::uint64_t>> rows(counts.begin(), counts.end());
    // Most frequent first; equal counts in identifier order (the map's).
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::size_t width = 1;
    if (!rows.empty()) width = std::to_string(rows.front().second).size();
    std::string out;
    for (const auto& [id, count] : rows) {
        // Clang 14 lets no lambda capture a structured binding (C++20
        // allows it): the lambda takes this plain copy.
        const std::string_view rule = id;
        const auto catalogue = rule_catalogue();
        const auto row = std::find_if(catalogue.begin(), catalogue.end(), [&](const Rule& r) { return r.id == rule; });
        const std::string title = row != catalogue.end() ? std::string(row->title)
                                                         : fmt::format("ShellCheck check, see kilnar rule {}", rule);
        out += fmt::format("{:>{}}  {:<6}  {}\n", count, width, rule, title);
    }
    return out;
}

Result<RunChoices> run_choices(const KilnarConfig& config, const RunRequest& request) {
    RunChoices choices;
    auto mode = parse_shellcheck_mode(config.shellcheck.mode);
    if (!mode) return std::move(mode).error();
    choices.mode = request.shellcheck.value_or(*mode);

    auto engine = parse_workflow_engine(config.workflow.engine);
    if (!engine) return std::move(engine).error();
    choices.engine = request.engine.value_or(*engine);

    Settings global = config.settings;
    if (request.preset) {
        auto preset = preset_settings(request.preset);
        if (!preset) return std::move(preset).error();
        merge_settings(global, std::move(*preset));
    }
    choices.format = resolve_output_format(request.format, global.format).value_or(OutputFormat::Terminal);
    choices.no_gribe = request.no_gribe || global.no_gribe.value_or(false);
    choices.no_fail = request.no_fail || global.no_fail.value_or(false);

    return choices;
}

Result<KilnarConfig> run_config(const RunRequest& request, const CurrentDir& cwd) {
    if (request.config) return load_config(*request.config, cwd);
    const auto found = discover_config_path(cwd);
    if (!found) {
        // A team that has just moved over: their settings are still Hadolint's.
        for (std::string_view name : {".hadolint.yaml", ".hadolint.yml"}) {
            if (!entry_exists_at(name)) continue;
            print_warning_line(fmt::format(
                "{} is not read: kilnar reads kilnar.toml, and 'kilnar init --from-hadolint' writes one from it",
                name));
            break;
        }
    }
    return discover_config(cwd);
}

Result<LintOptions> target_lint_options(const KilnarConfig& config, const RunRequest& request,
                                        const RunChoices& choices, const std::filesystem::path& path,
                                        const CurrentDir& cwd) {
    auto settings = effective_config_for_path(config, request, path, cwd);
    if (!settings) return std::move(settings).error();
    return resolve_lint_options(*settings, request, choices, config.shellcheck.exclude);
}

std::vector<bool> baseline_accepted(const FileReport& report, const std::optional<BaselineSet>& baseline) {
    std::vector<bool> accepted;
    if (!baseline) return accepted;
    accepted.reserve(report.fingerprints.size());
    for (const Sha256Digest& digest : report.fingerprints) {
        accepted.push_back(baseline->contains(fingerprint_text(digest)));
    }
    return accepted;
}

bool any_failing_finding(const std::vector<Finding>& findings, const std::vector<bool>& accepted, Severity fail_on) {
    for (std::size_t i = 0; i < findings.size(); ++i) {
        if (findings[i].severity >= fail_on && !(i < accepted.size() && accepted[i])) return true;
    }
    return false;
}

void retain_new_findings(FileReport& report, const std::vector<bool>& accepted) {
    if (accepted.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
        if (accepted[i]) continue;
        if (kept != i) {
            report.findings[kept] = std::move(report.findings[i]);
            report.fingerprints[kept] = report.fingerprints[i];
        }
        ++kept;
    }
    report.findings.resize(kept);
    report.fingerprints.resize(kept);
}

Result<int> lint_run(const RunRequest& request) {
    const CurrentDir cwd = current_dir();
    auto config = run_config(request, cwd);
    if (!config) return std::move(config).error();
    auto choices = run_choices(*config, request);
    if (!choices) return std::move(choices).error();
    if (choices->mode == ShellcheckMode::Auto && request.only.empty() &&
        config->shellcheck.warn_if_missing.value_or(false) && !find_program("shellcheck")) {
        print_warning_line(
            "shellcheck is not installed, so [shellcheck] mode = \"auto\" skips its checks; install it, or set "
            "mode = \"required\" to fail the run without it");
    }
    auto overrides = run_message_overrides(request, *choices);
    if (!overrides) return std::move(overrides).error();
    auto baseline = run_baseline(request);
    if (!baseline) return std::move(baseline).error();

    // One set of worker threads serves discovery, the ShellCheck prefetch and
    // the lint: each thread starts once.
    WorkerPool workers(available_processors());
    const PathExclusions exclusions = run_exclusions(*config, request, cwd);
    const DiscoveryResult discovery = discover_repository(request.files, choices->engine, workers,
                                                          {.patterns = &exclusions, .force = request.force_exclude});
    for (const std::string& warning : discovery.warnings) print_warning_line(warning);
    if (request.show_files) {
        // A walk passes templates by quietly; asked what it lints, it says so.
        for (const SkippedTemplate& skipped : discovery.skipped_templates) {
            print_warning_line(fmt::format("{}: not linted, a template ({})", skipped.path, skipped.reason));
        }
    }
    if (discovery.targets.empty()) {
        // A CI reader takes no empty file: a run with nothing to lint still
        // writes the format's document, empty.
        if (!request.statistics && !request.show_files && !request.show_settings &&
            describes_whole_run(choices->format)) {
            print_run_report(request, *choices, RunTally{}, 0, false);
        }
        if (discovery.all_named_excluded) return 0;
        print_error_line(kNoTargets);
        return 1;
    }
    if (request.show_settings || request.show_files) {
        return show_targets(discovery.targets, *config, request, *choices, cwd);
    }

    // JSON, SARIF and the CI formats describe the whole run (RunTally); the
    // other formats print each target as soon as it is done. Statistics
    // replace every report.
    const bool collecting = !request.statistics && describes_whole_run(choices->format);
    TextStore part_texts;

    const std::optional<LintOptions> shared = shared_lint_options(*config, request, *choices, cwd);
    const ShellcheckLimits limits = shellcheck_limits(config->shellcheck);
    const std::optional<FileCache> cache_files =
        choices->mode != ShellcheckMode::Off ? open_shellcheck_cache(*config, request) : std::nullopt;
    std::optional<ShellcheckResultCache> cache;
    if (cache_files) cache.emplace(*cache_files, limits);
    ShellcheckSession shellcheck(workers.size(), limits, cache ? &*cache : nullptr);
    if (choices->mode != ShellcheckMode::Off) {
        prefetch_shellcheck(
            discovery.targets,
            [&](const LintTarget& target) -> std::optional<LintOptions> {
                if (shared) return *shared;
                return optional_value(target_lint_options(*config, request, *choices, target.path, cwd));
            },
            shellcheck, workers);
    }

    // Targets are linted concurrently; each one's output is held back and
    // printed in target order, so the streams carry what a loop would print.
    // The colour decision is taken here, before any worker reads it.
    static_cast<void>(color_enabled());
    RepositoryRoots roots(cwd);
    // JUnit and Checkstyle show no fingerprints.
    const bool shows_fingerprints = collecting && choices->format != OutputFormat::Junit &&
                                    choices->format != OutputFormat::Checkstyle;
    const bool with_fingerprints = shows_fingerprints || baseline->has_value() || request.write_baseline;
    const std::set<std::string> rewritable_outside = request.diff ? std::set<std::string>()
                                                                  : rewritable_outside_files(request, cwd);
    const RunValues run{*config, request, *choices, *overrides,        *baseline,  collecting,
                        cwd,     shared,  roots,    with_fingerprints, part_texts, rewritable_outside};
    // A tree outside any repository is named from its baseline's folder.
    if (request.baseline && cwd)
        roots.set_outside_base((*cwd / *request.baseline).parent_path().lexically_normal().native());
    RunTally tally = lint_in_order(discovery.targets, run, shellcheck, workers);
    // What this run stored may have pushed the cache past its bound.
    if (cache_files) cache_files->trim();
    // The program reports the failed write; a baseline of a run cut short
    // would miss findings.
    if (standard_output_error() != 0) return 1;
    if (tally.error) return std::move(*tally.error);
    return finish_run(request, *choices, tally, discovery.targets.size(), baseline->has_value());
}

KnownRuleIds catalogue_rule_ids() {
    KnownRuleIds ids;
    for (const Rule& rule : rule_catalogue()) ids.emplace(rule.id);
    return ids;
}

Result<MessageOverrideSet> load_run_message_overrides(const std::optional<std::filesystem::path>& extra,
                                                      const std::optional<std::filesystem::path>& project_start) {
    return load_message_overrides(extra, catalogue_rule_ids(), process_message_environment(), project_start);
}

}  // namespace kilnar
