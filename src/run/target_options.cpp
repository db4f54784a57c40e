/*
 * Resolves the settings and lint options for one target. effective_config_for_path takes the
 * path's configured settings, lays the chosen preset over them, applies the command line's
 * categories, and validates the result. resolve_lint_options then builds LintOptions from those
 * settings, the request and the run's choices. Rule identifiers are upper-cased on the way in.
 * Severity and format names are matched without regard to ASCII case. An unknown configured
 * severity or format only draws a warning, while a bad command-line rule or severity override ends
 * resolution with an error.
 */
#include "run/target_options.hpp"

#include <fmt/format.h>

#include <set>

#include "config/merge.hpp"
#include "config/path_settings.hpp"
#include "config/validation.hpp"
#include "hadolint/hadolint_codes.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "run/console.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// Only these three names are recognised; any other name gives nothing, and each caller decides
// whether that is a warning or an error.
std::optional<Severity> severity_named(std::string_view name) {
    if (ascii_iequals(name, "info")) return Severity::Info;
    if (ascii_iequals(name, "warning")) return Severity::Warning;
    if (ascii_iequals(name, "error")) return Severity::Error;
    return std::nullopt;
}

// A --skip or --only value passes if its upper-cased form is a catalogue identifier, or if
// is_shellcheck_code accepts it as given. The first value that fails stops the check, and
// hadolint_hint's text is appended to the error.
Status check_command_line_rules(const RunRequest& request) {
    std::set<std::string_view> known;
    for (const Rule& rule : rule_catalogue()) known.insert(rule.id);
    for (const auto* list : {&request.skip, &request.only}) {
        for (const std::string& value : *list) {
            if (!known.contains(ascii_upper(value)) && !is_shellcheck_code(value)) {
                return Error(fmt::format("Unknown rule ID '{}' on the command line{}", value, hadolint_hint(value)));
            }
        }
    }
    return {};
}

}  // namespace

// Same as the overload below, resolved against the process's current directory.
Result<Settings> effective_config_for_path(const KilnarConfig& config, const RunRequest& request,
                                           const std::filesystem::path& path) {
    return effective_config_for_path(config, request, path, current_dir());
}

Result<Settings> effective_config_for_path(const KilnarConfig& config, const RunRequest& request,
                                           const std::filesystem::path& path, const CurrentDir& cwd) {
    // The order matters: the preset is merged over the path's settings, --category then replaces
    // the categories outright, and --skip-category adds to them. Validation runs last, so the
    // command-line values are checked as well.
    auto settings = settings_for_path(config, path, cwd);
    if (!settings) return settings;
    if (request.preset) {
        auto preset = preset_settings(request.preset);
        if (!preset) return std::move(preset).error();
        merge_settings(*settings, std::move(*preset));
    }
    if (!request.category.empty()) settings->categories = request.category;
    if (!request.skip_category.empty()) {
        // An unset list becomes empty and a set one keeps its entries; extend_unique then adds
        // only the categories not already present.
        StringList& skip_categories =
            settings->skip_categories.emplace(settings->skip_categories.value_or(StringList{}));
        extend_unique(skip_categories, request.skip_category);
    }
    if (Status status = validate_settings(*settings, "effective CLI configuration"); !status) {
        return std::move(status).error();
    }
    return settings;
}

Result<LintOptions> resolve_lint_options(const Settings& settings, const RunRequest& request, const RunChoices& choices,
                                         const StringList& shellcheck_exclude) {
    // The rule check runs on every call, before any option is built.
    if (Status status = check_command_line_rules(request); !status) return std::move(status).error();

    LintOptions options;
    options.skip = settings.skip.value_or(StringList{});
    StringList cli_skip;
    // Command-line skips are added after the configured ones, so a rule named in both appears
    // once.
    for (const std::string& value : request.skip) cli_skip.push_back(ascii_upper(value));
    extend_unique(options.skip, cli_skip);
    for (const std::string& value : request.only) options.only.push_back(ascii_upper(value));
    options.categories = settings.categories.value_or(StringList{});
    options.skip_categories = settings.skip_categories.value_or(StringList{});

    // Ascending byte order of the configured keys: of two keys that differ
    // only in case, the later one wins.
    for (const auto& [rule, value] : settings.severity_overrides) {
        auto entry = parse_severity_override(rule, value);
        if (!entry) return std::move(entry).error();
        options.severity_overrides[entry->first] = entry->second;
    }
    for (const std::string& code : shellcheck_exclude) options.shellcheck_exclude.push_back(ascii_upper(code));

    // A command-line severity always wins. Otherwise an unknown configured name gives a warning
    // and the default: Info for the minimum, Error for fail-on.
    if (request.min_severity) options.min_severity = *request.min_severity;
    else options.min_severity = parse_config_severity(settings.min_severity).value_or(Severity::Info);
    if (request.fail_on) options.fail_on = *request.fail_on;
    else options.fail_on = parse_config_severity(settings.fail_on).value_or(Severity::Error);
    // A request flag can only switch these on; when it is off, the configuration decides, and the
    // run's choice is used when the configuration leaves the value unset.
    options.no_gribe = request.no_gribe || settings.no_gribe.value_or(choices.no_gribe);
    options.no_fail = request.no_fail || settings.no_fail.value_or(choices.no_fail);

    options.max_suppression_days = settings.max_suppression_days;
    options.suppression_reason_pattern = settings.suppression_reason_pattern;
    options.inline_suppressions = settings.inline_suppressions.value_or(true);
    options.require_suppression_reason = settings.require_suppression_reason.value_or(false);
    options.require_suppression_expiration = settings.require_suppression_expiration.value_or(false);
    options.report_unused_suppressions = settings.report_unused_suppressions.value_or(false);
    options.hadolint_pragmas = settings.hadolint_pragmas.value_or(true);
    options.buildkit_checks = settings.buildkit_checks.value_or(true);
    options.approved_registries = settings.approved_registries;
    options.approved_base_images = settings.approved_base_images;
    options.required_labels = settings.required_labels;
    options.strict_labels = settings.strict_labels.value_or(false);
    if (settings.fixable) {
        options.fixable.emplace();
        for (const std::string& id : *settings.fixable) options.fixable->push_back(ascii_upper(id));
    }
    for (const std::string& id : settings.unfixable.value_or(StringList{}))
        options.unfixable.push_back(ascii_upper(id));
    options.unsafe_fixes = request.unsafe_fixes || settings.unsafe_fixes.value_or(false);
    // --diff alone also sets fix.
    options.fix = request.fix || request.diff || settings.fix.value_or(false);
    options.check_ignore_file = request.check_dockerignore;
    options.engine = choices.engine;
    options.shellcheck_mode = choices.mode;
    return options;
}

// An unset name returns nothing without a warning.
std::optional<Severity> parse_config_severity(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    if (auto severity = severity_named(*name)) return severity;
    print_warning_line(fmt::format("kilnar.toml: unknown min-severity {}, ignoring", *name));
    return std::nullopt;
}

// Unlike min-severity and fail-on, an invalid override is an error rather than a warning. The rule
// is upper-cased, so differently cased keys share one entry.
Result<std::pair<std::string, Severity>> parse_severity_override(const std::string& rule, const std::string& value) {
    auto severity = severity_named(value);
    if (!severity) return Error(fmt::format("Invalid severity override for {}", rule));
    return std::pair{ascii_upper(rule), *severity};
}

std::optional<OutputFormat> resolve_output_format(std::optional<OutputFormat> cli_format,
                                                  const std::optional<std::string>& configured) {
    if (cli_format) return cli_format;
    if (!configured) return std::nullopt;
    // The i-th name maps to the OutputFormat with value i, so the order of kOutputFormatNames must
    // follow the enum's.
    for (std::size_t i = 0; i < kOutputFormatNames.size(); ++i) {
        if (ascii_iequals(*configured, kOutputFormatNames[i])) return static_cast<OutputFormat>(i);
    }
    print_warning_line(fmt::format("kilnar.toml: unknown format {}, ignoring", *configured));
    return std::nullopt;
}

}  // namespace kilnar
