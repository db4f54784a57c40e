/*
 * Describes kilnar's command line as a CommandSpec tree (root options, five subcommands, long
 * help, manual-page sections and notes for other linters' option names) and turns the generic
 * parser's ParsedArgs into a typed Cli record. cli_command assembles the tree from the small
 * builders; parse_cli hands it to parse_command_line and, unless that yields a ParseExit,
 * cli_record maps each argument id to a Cli field. The closed value lists serve twice: as the
 * possible values the parser checks and, by position, as the enumerator the record receives, so
 * their order must follow each enumeration's declaration order. cli_color_choice reads --color on
 * its own through early_option_value and falls back to Auto.
 */
#include "cli/cli.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "config/merge.hpp"
#include "hadolint/hadolint_codes.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/shellcheck_code.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// The command line's severity values, in the order of kSeverities.
enum class SeverityArg { Error, Warning, Info };

// Maps the command line's severity to the linter's Severity; an absent option stays absent, so
// callers can tell "not given" from an explicit choice.
std::optional<Severity> to_severity(std::optional<SeverityArg> value) {
    if (!value) return std::nullopt;
    switch (*value) {
        case SeverityArg::Error: return Severity::Error;
        case SeverityArg::Warning: return Severity::Warning;
        case SeverityArg::Info: return Severity::Info;
    }
    // Reached only if the value holds none of the three listed enumerators; it also gives the
    // function a return on every path after the switch.
    return Severity::Info;
}

// Value lists in declared order; each enumeration's values are declared in
// the same order, so a value's position is its enumerator.
const std::vector<std::string> kFormats(kOutputFormatNames.begin(), kOutputFormatNames.end());
// Position is the SeverityArg enumerator: "warning" at index 1 becomes SeverityArg::Warning, then
// Severity::Warning through to_severity. Both --min-severity and --fail-on read this list.
const std::vector<std::string> kSeverities = {"error", "warning", "info"};
const std::vector<std::string> kShellcheckModes = {"off", "auto", "required"};
const std::vector<std::string> kEngines = {"docker", "podman"};
const std::vector<std::string> kShells = {"bash", "fish", "zsh"};
// No enumeration stands behind this list; cli_record compares the --check-ignorefile text against
// "false" directly.
const std::vector<std::string> kTruthValues = {"true", "false"};
// Read both by cli_record and by cli_color_choice, which converts a position to ColorChoice the
// same way enum_value does.
const std::vector<std::string> kColorChoices = {"auto", "always", "never"};
// The catalogue identifiers in identifier order, for completion and suggestions.
std::vector<std::string> catalogue_ids_in_order() {
    // Rebuilt on every call; --skip, --only and the rule subcommand each take their own copy.
    std::vector<std::string> ids;
    for (const Rule& row : rule_catalogue()) ids.emplace_back(row.id);
    // std::string compares bytewise, so the order is that of the identifier text, not of any
    // number inside it.
    std::sort(ids.begin(), ids.end());
    return ids;
}

constexpr std::string_view kCopyright =
    "Copyright The kilnar authors.\n"
    "Licensed under the Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.";
// Serves as the root command's short about text and as the last line of the banner.
constexpr std::string_view kTagline = "A Dockerfile linter with opinions, and gribes to go with them";

// Shown bold and red when the help is coloured.
std::string banner() {
    // clang-format off
    static constexpr std::string_view rows[] = {
        "██╗  ██╗██╗██╗     ███╗   ██╗ █████╗ ██████╗",
        "██║ ██╔╝██║██║     ████╗  ██║██╔══██╗██╔══██╗",
        "█████╔╝ ██║██║     ██╔██╗ ██║███████║██████╔╝",
        "██╔═██╗ ██║██║     ██║╚██╗██║██╔══██║██╔══██╗",
        "██║  ██╗██║███████╗██║ ╚████║██║  ██║██║  ██║",
        "╚═╝  ╚═╝╚═╝╚══════╝╚═╝  ╚═══╝╚═╝  ╚═╝╚═╝  ╚═╝",
    };
    // clang-format on
    std::string text = "\n\n";
    // Two leading newlines separate the art from what precedes it; each row ends with its own
    // newline.
    for (std::string_view row : rows) {
        text += row;
        text += '\n';
    }
    // The tagline is indented two spaces under the art and ends the banner with a newline.
    text += "  ";
    text += kTagline;
    text += '\n';
    return text;
}

constexpr std::string_view kRootLongAbout =
    "A Dockerfile linter that catches bad practices and gribes you about them.\n"
    "Think of it as a very opinionated senior engineer doing a code review.\n"
    "\n"
    "Project-level defaults can be set in kilnar.toml (all fields optional):\n"
    "\n"
    "  skip = [\"DF012\", \"DF022\"]\n"
    "  min-severity = \"warning\"\n"
    "  no-gribe = false\n"
    "  no-fail  = false\n"
    "  format   = \"terminal\"";

// Only name and about are set; every other CommandSpec field keeps its default until the caller
// fills it.
CommandSpec command_named(std::string name, std::string about) {
    CommandSpec command;
    command.name = std::move(name);
    command.about = std::move(about);
    return command;
}

// Builds a long option whose long name equals its id, so "--skip" is looked up as "skip" in
// ParsedArgs.
ArgSpec option(std::string id, std::string value_name, std::string help) {
    ArgSpec arg;
    // Must come before id is moved from on the next line; a moved-from string is left in an
    // unspecified state, so swapping the two lines could leave long_name empty.
    arg.long_name = id;
    arg.id = std::move(id);
    arg.value_name = std::move(value_name);
    arg.help = std::move(help);
    return arg;
}

// A choice is an option plus a copy of the closed list it accepts; cli_record later turns the
// accepted text back into an enumerator by its position in the same list.
ArgSpec choice(std::string id, std::string value_name, const std::vector<std::string>& values, std::string help) {
    ArgSpec arg = option(std::move(id), std::move(value_name), std::move(help));
    arg.possible_values = values;
    return arg;
}

// Marks the option as a list; every caller's help text describes the value as comma-separated.
ArgSpec list_option(std::string id, std::string value_name, std::string help) {
    ArgSpec arg = option(std::move(id), std::move(value_name), std::move(help));
    arg.list = true;
    return arg;
}

// Differs from option() only by an empty value name.
ArgSpec flag(std::string id, std::string help) { return option(std::move(id), "", std::move(help)); }

// An option whose value names a file system path.
ArgSpec path_option(std::string id, std::string help) {
    ArgSpec arg = option(std::move(id), "PATH", std::move(help));
    arg.path_value = true;
    return arg;
}

// Unlike the option builders it sets no long_name, so the argument is matched by position only.
ArgSpec positional(std::string id, std::string value_name, bool required, bool multiple) {
    ArgSpec arg;
    arg.id = std::move(id);
    arg.value_name = std::move(value_name);
    arg.required = required;
    arg.multiple = multiple;
    return arg;
}

// kilnar reads TOML only; a YAML file is most likely Hadolint's.
std::string yaml_config_note(std::string_view value) {
    // Only the last path component is lowercased and tested, so "conf/.Hadolint.YML" gives
    // ".hadolint.yml" and gets the note while a directory named "x.yaml/" with a file below it
    // does not.
    const std::string name = ascii_lower(std::filesystem::path(value).filename().string());
    // An empty string stands for no note.
    if (!name.ends_with(".yaml") && !name.ends_with(".yml")) return {};
    return fmt::format(
        "kilnar's configuration is kilnar.toml; 'kilnar init --from-hadolint {}' converts a Hadolint "
        "configuration into one",
        value);
}

// Hadolint's report format names.
std::string foreign_format_note(std::string_view value) {
    // Only these two Hadolint names get a pointer; any other rejected format name gets no note.
    if (value == "tty") return "kilnar's way: '--format terminal'";
    if (value == "gitlab_codeclimate") return "kilnar's way: '--format gitlab'";
    return {};
}

// A Hadolint code where a rule identifier belongs: its counterpart instead.
std::string hadolint_code_note(std::string_view value) {
    // Values that do not look like a Hadolint code get no note at all, so ordinary misspelt rule
    // identifiers are left to the parser's own messages.
    if (!is_hadolint_code_form(value)) return {};
    // The lookup is done in upper case, so "dl3008" finds the same row as "DL3008".
    const HadolintCode* row = find_hadolint_code(ascii_upper(value));
    // Without a known row or a kilnar counterpart the answer is given alone, without the "kilnar's
    // way" prefix.
    if (row == nullptr || !row->has_counterpart()) return hadolint_code_answer(value);
    return fmt::format("kilnar's way: the rule identifier ({})", hadolint_code_answer(value));
}

// The arguments of the root command, in help order.
void augment_cli_args(CommandSpec& root) {
    // Arguments are appended in the order help lists them, so moving a push_back moves the option
    // in the help.
    auto& args = root.args;
    ArgSpec files = positional("files", "FILE", false, true);
    files.path_value = true;
    args.push_back(files);
    ArgSpec config =
        path_option("config", "Load project configuration from this path instead of discovering kilnar.toml");
    config.foreign_value = yaml_config_note;
    args.push_back(config);
    args.push_back(path_option("messages", "Load optional terminal message overrides from this YAML file"));
    ArgSpec preset =
        option("preset", "NAME", "Apply a built-in preset: minimal, security, performance, production, or strict");
    for (std::string_view name : preset_names()) preset.suggested_values.emplace_back(name);
    args.push_back(preset);
    // Each pair builds one list option with the category names as suggestions; the two differ only
    // in id and help.
    for (auto [id, help] : {std::pair{"category", "Run rules in these categories (comma-separated)"},
                            std::pair{"skip-category", "Skip rules in these categories (comma-separated)"}}) {
        ArgSpec categories = list_option(id, "CATEGORY", help);
        for (std::string_view name : category_names()) categories.suggested_values.emplace_back(name);
        args.push_back(categories);
    }
    // The parser lists the possible values of a closed list: help texts do not repeat them.
    ArgSpec format = choice("format", "FORMAT", kFormats, "Output format");
    // Lets a rejected format value such as "tty" carry a pointer to kilnar's name for it.
    format.foreign_value = foreign_format_note;
    format.short_name = 'f';
    args.push_back(format);
    // No default_value is set, so an absent --min-severity leaves cli.min_severity empty; only the
    // help text names info.
    ArgSpec min_severity =
        choice("min-severity", "MIN_SEVERITY", kSeverities, "Minimum severity to report [default: info]");
    min_severity.short_name = 's';
    args.push_back(min_severity);
    args.push_back(
        choice("fail-on", "FAIL_ON", kSeverities, "Exit unsuccessfully when a finding reaches this severity"));
    for (auto [id, help] : {std::pair{"skip", "Skip these comma-separated rule IDs"},
                            std::pair{"only", "Run only these comma-separated rule IDs"}}) {
        ArgSpec rules = list_option(id, "RULE", help);
        // Identifiers are suggested but not made possible values, so any text is still accepted as
        // a rule id.
        rules.suggested_values = catalogue_ids_in_order();
        // A Hadolint code given as a rule id, e.g. --skip DL3008, gets its counterpart named.
        rules.foreign_value = hadolint_code_note;
        args.push_back(rules);
    }
    args.push_back(option("stdin-filename", "NAME",
                          "The path standard input (\"-\") stands for: its name in reports, and the path "
                          "per-path overrides match"));
    args.push_back(flag("no-gribe", "Show technical messages without gribe text"));
    ArgSpec color =
        choice("color", "WHEN", kColorChoices,
               "When to color the output; by default the terminal, NO_COLOR, CLICOLOR and CLICOLOR_FORCE decide");
    // cli_record still falls back to Auto when the parser reports no value.
    color.default_value = "auto";
    args.push_back(color);
    ArgSpec check = choice("check-ignorefile", "CHECK_DOCKERIGNORE", kTruthValues,
                           "Check the effective build-context ignore file for every build context");
    // The old option name is kept as a hidden alias; the value name keeps that spelling too.
    check.hidden_alias = "check-dockerignore";
    // cli_record treats every value but "false" as on, so the default and an absent value both
    // mean checking.
    check.default_value = "true";
    args.push_back(check);
    args.push_back(choice("engine", "ENGINE", kEngines, "Build-context conventions to use"));
    args.push_back(list_option("exclude", "PATTERN",
                               "Leave out paths matching these comma-separated gitignore-style patterns, beside the "
                               "exclude lists of kilnar.toml"));
    args.push_back(flag("force-exclude", "Leave out excluded paths even when they are named on the command line"));
    args.push_back(choice("shellcheck", "SHELLCHECK", kShellcheckModes, "ShellCheck integration"));
    ArgSpec cache_dir = option("cache-dir", "DIR",
                               "Keep ShellCheck results between runs in this directory [default: "
                               "$XDG_CACHE_HOME/kilnar, else ~/.cache/kilnar]");
    cache_dir.path_value = true;
    args.push_back(cache_dir);
    args.push_back(flag("no-cache", "Neither read nor write the ShellCheck result cache"));
    args.push_back(flag("no-fail", "Always exit successfully after linting"));
    args.push_back(flag("fix",
                        "Apply the safe fixes of the findings, rewriting the files, and report what remains; "
                        "standard input's fixed text goes to standard output"));
    args.push_back(flag("unsafe-fixes", "Apply fixes that may change what the build does too"));
    ArgSpec diff = flag("diff",
                        "Print a unified diff of what --fix would change and change nothing; exit "
                        "unsuccessfully when a file would change");
    // --diff changes nothing, so it cannot be combined with options that rewrite files, replace
    // the report or write a baseline.
    diff.conflicts_ids = {"fix", "statistics", "write-baseline"};
    args.push_back(diff);
    args.push_back(path_option("baseline", "JSON baseline used to distinguish existing findings from new findings"));
    ArgSpec write_baseline =
        flag("write-baseline", "Write all current findings to --baseline in the deterministic baseline format");
    // Writing a baseline needs a path to write it to.
    write_baseline.requires_ids = {"baseline"};
    args.push_back(write_baseline);
    ArgSpec only_new = flag("only-new", "Report only findings absent from --baseline");
    // Comparing against a baseline needs one; writing a fresh one in the same run conflicts with
    // that.
    only_new.requires_ids = {"baseline"};
    only_new.conflicts_ids = {"write-baseline"};
    args.push_back(only_new);
    args.push_back(flag("list-rules", "List rule IDs, severities, categories, and descriptions"));
    args.push_back(
        flag("statistics", "Print how often each rule reported, most frequent first, instead of the findings"));
    ArgSpec show_files = flag("show-files", "Print the files that would be linted, one per line, and lint nothing");
    // Both replace the normal report, so only one of them may be asked for.
    show_files.conflicts_ids = {"statistics"};
    args.push_back(show_files);
    ArgSpec show_settings =
        flag("show-settings", "Print the settings each file would be linted with, and lint nothing");
    // --show-files with --show-settings is refused here; the pair is declared only on
    // show-settings.
    show_settings.conflicts_ids = {"statistics", "show-files"};
    args.push_back(show_settings);
}

CommandSpec completion_command() {
    CommandSpec command = command_named("completion", "Generate shell completion scripts");
    command.long_about =
        "Generate shell completion scripts\n\nUsage examples:\n\n"
        "bash:  source <(kilnar completion bash) zsh:   kilnar completion zsh > ~/.zfunc/_kilnar "
        "fish:  kilnar completion fish | source";
    ArgSpec shell = positional("shell", "SHELL", true, false);
    // The position in kShells becomes the CompletionShell enumerator in command_record.
    shell.possible_values = kShells;
    command.args.push_back(shell);
    return command;
}

CommandSpec init_command() {
    CommandSpec command = command_named("init", "Create a kilnar.toml config file in the current directory");
    command.long_about =
        "Create a kilnar.toml config file in the current directory\n\n"
        "Generates a fully-commented template — every setting is present but disabled so the file has no "
        "effect until you uncomment what you need. Aborts if kilnar.toml already exists.";
    ArgSpec from = path_option(
        "from-hadolint", "Import settings from Hadolint YAML; without PATH uses .hadolint.yaml, else .hadolint.yml");
    // The option may appear without a value; missing_value then stands in as the path, e.g.
    // "kilnar init --from-hadolint" reads .hadolint.yaml.
    from.optional_value = true;
    from.missing_value = ".hadolint.yaml";
    command.args.push_back(from);
    return command;
}

CommandSpec messages_command() {
    CommandSpec command =
        command_named("messages", "Customize optional terminal messages for your user account or repository");
    // messages_record dereferences the nested ParsedArgs unconditionally, so a bare "kilnar
    // messages" must be refused by the parser.
    command.subcommand_required = true;

    CommandSpec init = command_named("init", "Create a small, editable message override file");
    init.args.push_back(flag("project", "Create .kilnar/messages.yaml in the current repository"));
    init.args.push_back(option("preset", "NAME", "Starter content: friendly or onboarding"));
    command.subcommands.push_back(init);

    CommandSpec show = command_named("show", "Show the effective message and help link for one rule");
    show.args.push_back(positional("rule", "RULE", true, false));
    command.subcommands.push_back(show);

    CommandSpec dump = command_named("dump", "Print a complete YAML reference catalog to stdout");
    dump.args.push_back(flag("all", "Required to avoid accidentally printing a large catalog"));
    command.subcommands.push_back(dump);

    CommandSpec validate = command_named("validate", "Validate a message override YAML file");
    ArgSpec path = positional("path", "PATH", true, false);
    path.path_value = true;
    validate.args.push_back(path);
    command.subcommands.push_back(validate);
    return command;
}

// What the manual page says beyond the arguments: how the program ends,
// what it takes from the environment and which files it reads by itself.
void add_examples(CommandSpec& root) {
    // Each pair is a command line and what it does, for the help and manual page.
    root.examples = {
        {"kilnar", "Lint every Dockerfile and Containerfile below the current directory"},
        {"kilnar Dockerfile api/Containerfile", "Lint these files"},
        {"kilnar -f sarif > kilnar.sarif", "Write a SARIF log for code scanning"},
        {"kilnar --shellcheck auto", "Also check RUN scripts with ShellCheck, where it is installed"},
        {"kilnar --baseline kilnar-baseline.json --write-baseline", "Accept today's findings"},
        {"kilnar --baseline kilnar-baseline.json --only-new", "Report only findings the baseline lacks"},
        {"kilnar rule DF001", "Explain a rule"},
        {"kilnar init", "Write a commented kilnar.toml"},
    };
    root.examples_note =
        "ShellCheck is off unless asked: --shellcheck auto or required, or mode in the [shellcheck] table of "
        "kilnar.toml.";
}

void add_manual_entries(CommandSpec& root) {
    // Keys are the status texts as printed; the three cover success, a failed run and an
    // unparsable command line.
    root.exit_statuses = {
        {"0",
         "The run passed: no finding reached the fail-on severity, or --no-fail was given. Also after help, "
         "the version, --list-rules and a subcommand that succeeded."},
        {"1",
         "A finding reached the fail-on severity, a target could not be read or its fixes written, nothing was "
         "found to lint, --diff found a file to change, or an error (an invalid configuration, a subcommand that "
         "failed) ended the run."},
        {"2", "The command line could not be parsed: an unknown option or command, a missing or invalid value."},
    };
    root.environment = {
        {"CLICOLOR_FORCE",
         "Set and not 0: colour the reports, help and usage errors even when standard output is "
         "not a terminal. --color always or never decides over this variable and the two below."},
        {"NO_COLOR", "Set and not empty: no colour (unless CLICOLOR_FORCE asks for it)."},
        {"CLICOLOR", "Set to 0: no colour."},
        {"PATH", "Where shellcheck is looked for when --shellcheck is auto or required."},
        {"XDG_CACHE_HOME, HOME",
         "The first of them that holds an absolute path locates the ShellCheck result cache, kilnar under it "
         "(under .cache below HOME), unless --cache-dir names one."},
        {"APPDATA, XDG_CONFIG_HOME, HOME",
         "The first of them that holds an absolute path locates the personal message file, kilnar/messages.yaml "
         "under it (under .config below HOME). XDG_CONFIG_HOME, else HOME, also locates Git's global ignore file."},
        {"any variable", "Compose files and Bake files interpolate variables from the environment."},
    };
    root.files = {
        {"kilnar.toml",
         "The project configuration, looked for from the current directory upward unless --config "
         "names one; files named by its extends are read too."},
        {".kilnar/messages.yaml",
         "The repository's message overrides, the nearest one from the current directory "
         "upward."},
        {"~/.config/kilnar/messages.yaml", "The personal message overrides (see ENVIRONMENT for where)."},
        {".gitignore, .ignore, .git/info/exclude, ~/.config/git/ignore",
         "Ignore files honoured while walking directories; .gitignore and the exclude files inside Git work trees "
         "only."},
        {"Dockerfile.dockerignore, .dockerignore, .containerignore",
         "The effective ignore file of each build context: beside the Dockerfile, then in the context; with "
         "--engine podman .containerignore before .dockerignore."},
        {"compose.yaml, docker-compose.yml, docker-bake.hcl, docker-bake.json",
         "Build definitions found by the walk or named as arguments add the Dockerfiles they build, under these "
         "names and their variants (compose.*.yaml, docker-compose.*.yml, either extension; docker-bake*.hcl, "
         "docker-bake*.json). A .env file beside a Compose file fills its variables."},
        {"kube.yaml, *.kube.yaml, *.kube, *.build",
         "With --engine podman: kube play files (.yml too) and Quadlet units."},
        {".hadolint.yaml", "Read by init --from-hadolint when it is given no other path."},
        {"~/.cache/kilnar/shellcheck/",
         "ShellCheck's results of earlier runs, one file per script, kept under 100 MB (see ENVIRONMENT for "
         "where; --no-cache or [shellcheck] cache = false in kilnar.toml turns it off)."},
    };
    root.see_also = {"shellcheck(1)"};
}

// The options Hadolint's and other linters' users reach for first.
void add_foreign_options(CommandSpec& root) {
    // Built once so the four severity options share one message.
    const std::string registries = "list the registries in approved-registries in kilnar.toml";
    const std::string severity_override =
        "kilnar's way: a line under [severity-overrides] in kilnar.toml, such as DF005 = \"error\"";
    // Each entry names an option other linters take and the answer kilnar gives for it, keyed by
    // the exact spelling typed.
    root.foreign_options = {
        {"--no-color", "kilnar's way: '--color never'"},
        {"-t", "kilnar's way: '--fail-on <SEVERITY>' (error, warning or info)"},
        {"--failure-threshold", "kilnar's way: '--fail-on <SEVERITY>' (error, warning or info)"},
        {"--ignore", "kilnar's way: '--skip <RULE>'; 'kilnar rule DL3008' names a Hadolint code's counterpart"},
        {"--extend-ignore", "kilnar's way: '--skip <RULE>', which adds to the configured skip list"},
        {"-c", "kilnar's way: '--config <PATH>'"},
        {"--trusted-registry", "kilnar's way: " + registries},
        {"--require-label", "kilnar's way: list the label and its format under [required-labels] in kilnar.toml"},
        {"--strict-labels", "kilnar's way: strict-labels = true in kilnar.toml"},
        {"--disable-ignore-pragma", "kilnar's way: inline-suppressions = false in kilnar.toml"},
        {"--exit-zero", "kilnar's way: '--no-fail'"},
        {"--select", "kilnar's way: '--only <RULE>', or '--category <CATEGORY>'"},
        {"--extend-select", "kilnar's way: '--category <CATEGORY>' adds rules by category"},
        {"--output-format", "kilnar's way: '--format <FORMAT>' ('-f')"},
        {"--error", severity_override},
        {"--warning", severity_override},
        {"--info", severity_override},
        {"--style", severity_override},
        {"--file-path-in-report", "kilnar's way: '--stdin-filename <NAME>'"},
        {"-v",
         "kilnar prints no progress; '--show-files' lists the files it would lint, '--show-settings' the "
         "settings each gets"},
        {"--per-file-ignores",
         "kilnar's way: an [[overrides]] block in kilnar.toml with paths = [\"<GLOB>\"] and "
         "skip = [\"<RULE>\"]"},
        {"--add-noqa",
         "kilnar's way: '--baseline <PATH> --write-baseline' accepts the current findings; "
         "'# kilnar ignore=<RULE>' above an instruction waives one"},
        {"--watch", "kilnar lints once per run; 'kilnar server' lints open files as they are edited"},
    };
}

CommandSpec rule_command() {
    CommandSpec command =
        command_named("rule", "Print a rule's help: what it reports, why it matters and how to fix it");
    ArgSpec rule = positional("rule", "RULE", true, false);
    rule.help = "A rule identifier, such as DF021; a ShellCheck or Hadolint code points to its counterpart";
    // The identifiers are listed for help and completion; values_unlisted and also_accepts below
    // widen what is accepted beyond them.
    rule.possible_values = catalogue_ids_in_order();
    // Lets "df021" be accepted as DF021.
    rule.values_ignore_case = true;
    rule.values_unlisted = true;
    // The rule may be left out only when --all is given; the conflict below forbids giving both.
    rule.required_unless_ids = {"all"};
    // ShellCheck codes get a pointer to ShellCheck's page, Hadolint codes
    // their kilnar counterpart.
    rule.also_accepts = [](std::string_view value) {
        return is_shellcheck_code(value) || is_hadolint_code_form(value);
    };
    command.args.push_back(rule);
    ArgSpec all = flag("all", "Print the help of every rule");
    all.conflicts_ids = {"rule"};
    command.args.push_back(all);
    return command;
}

CommandSpec server_command() {
    // Takes only --stdio, which changes nothing; the root options before "server" are the ones
    // that configure it.
    CommandSpec command = command_named("server", "Run a language server for editors on standard input and output");
    command.long_about =
        "Run a language server for editors on standard input and output\n\n"
        "Speaks the Language Server Protocol: lints each open Dockerfile as it is edited, with the configuration "
        "a run on its path would use, shows a rule's help on hover and offers suppression comments as code "
        "actions. The options given before `server` apply to every document.";
    // Editors' language clients pass it by default; standard input and
    // output are the only transport, so it changes nothing.
    command.args.push_back(flag("stdio", "Talk over standard input and output (the only transport)"));
    return command;
}

// Converts an accepted text to its enumerator by position, e.g. "required" at index 2 of
// kShellcheckModes becomes the third ShellcheckMode.
template <typename Enum>
std::optional<Enum> enum_value(const ParsedArgs& parsed, std::string_view id, const std::vector<std::string>& values) {
    const auto text = parsed.first(id);
    if (!text) return std::nullopt;
    const auto it = std::find(values.begin(), values.end(), *text);
    // Relies on the text being listed; an unlisted text would give the list's size, which is past
    // every enumerator.
    return static_cast<Enum>(it - values.begin());  // the parser accepted only listed values
}

std::vector<std::string> texts(const ParsedArgs& parsed, std::string_view id) {
    // Returns a copy of every value given for the id, in order, or an empty vector when it was not
    // given.
    const auto* found = parsed.get(id);
    return found == nullptr ? std::vector<std::string>{} : *found;
}

// Absent when the option was not given; the text is taken as the path without checking that it
// exists.
std::optional<std::filesystem::path> optional_path(const ParsedArgs& parsed, std::string_view id) {
    if (auto text = parsed.first(id)) return std::filesystem::path(*text);
    return std::nullopt;
}

MessagesCommand messages_record(const ParsedArgs& parsed) {
    // Here parsed is the messages command's own ParsedArgs, so subcommand names its nested
    // subcommand.
    const ParsedArgs& sub = *parsed.sub;
    if (parsed.subcommand == "init") return MessagesInitCommand{sub.has("project"), sub.first("preset")};
    if (parsed.subcommand == "show") return MessagesShowCommand{sub.first("rule").value_or("")};
    if (parsed.subcommand == "dump") return MessagesDumpCommand{sub.has("all")};
    // Every name but the three above falls through to validate; a missing path becomes an empty
    // string.
    return MessagesValidateCommand{sub.first("path").value_or("")};
}

std::optional<CliCommand> command_record(const ParsedArgs& parsed) {
    // No subcommand means a lint run, recorded as an absent command.
    if (parsed.subcommand.empty()) return std::nullopt;
    const ParsedArgs& sub = *parsed.sub;
    if (parsed.subcommand == "completion") {
        // Bash is the fallback only if the parser reports no shell, which the required positional
        // should prevent.
        return CompletionCommand{enum_value<CompletionShell>(sub, "shell", kShells).value_or(CompletionShell::Bash)};
    }
    if (parsed.subcommand == "init") return InitCommand{optional_path(sub, "from-hadolint")};
    if (parsed.subcommand == "rule") return RuleCommand{sub.first("rule"), sub.has("all")};
    if (parsed.subcommand == "server") return ServerCommand{};
    // The messages command's ParsedArgs is passed on, so messages_record reads the nested level.
    return MessagesCommandRecord{messages_record(sub)};
}

// Each field reads one argument id declared in augment_cli_args; an id misspelt here silently
// reads as absent.
Cli cli_record(const ParsedArgs& parsed) {
    Cli cli;
    cli.files = texts(parsed, "files");
    cli.config = optional_path(parsed, "config");
    cli.messages = optional_path(parsed, "messages");
    cli.preset = parsed.first("preset");
    cli.category = texts(parsed, "category");
    cli.skip_category = texts(parsed, "skip-category");
    cli.format = enum_value<OutputFormat>(parsed, "format", kFormats);
    // The severity is converted in two steps: text to SeverityArg by position, then SeverityArg to
    // Severity.
    cli.min_severity = to_severity(enum_value<SeverityArg>(parsed, "min-severity", kSeverities));
    cli.fail_on = to_severity(enum_value<SeverityArg>(parsed, "fail-on", kSeverities));
    cli.skip = texts(parsed, "skip");
    cli.only = texts(parsed, "only");
    cli.stdin_filename = parsed.first("stdin-filename");
    cli.no_gribe = parsed.has("no-gribe");
    cli.color = enum_value<ColorChoice>(parsed, "color", kColorChoices).value_or(ColorChoice::Auto);
    // An optional compared with a string is unequal when empty, so an absent value yields true,
    // like the declared default.
    cli.check_dockerignore = parsed.first("check-ignorefile") != "false";
    cli.engine = enum_value<WorkflowEngine>(parsed, "engine", kEngines);
    cli.exclude = texts(parsed, "exclude");
    cli.force_exclude = parsed.has("force-exclude");
    cli.shellcheck = enum_value<ShellcheckMode>(parsed, "shellcheck", kShellcheckModes);
    cli.cache_dir = optional_path(parsed, "cache-dir");
    cli.no_cache = parsed.has("no-cache");
    cli.no_fail = parsed.has("no-fail");
    cli.baseline = optional_path(parsed, "baseline");
    cli.write_baseline = parsed.has("write-baseline");
    cli.only_new = parsed.has("only-new");
    cli.list_rules = parsed.has("list-rules");
    cli.statistics = parsed.has("statistics");
    cli.show_files = parsed.has("show-files");
    cli.show_settings = parsed.has("show-settings");
    cli.fix = parsed.has("fix");
    cli.unsafe_fixes = parsed.has("unsafe-fixes");
    cli.diff = parsed.has("diff");
    cli.command = command_record(parsed);
    return cli;
}

}  // namespace

// Builds a new tree on each call; cli_color_choice and parse_cli each build their own.
CommandSpec cli_command() {
    CommandSpec root = command_named("kilnar", std::string(kTagline));
    augment_cli_args(root);
    root.subcommands = {completion_command(), init_command(), messages_command(), rule_command(), server_command()};
    root.long_about = kRootLongAbout;
    root.version = kVersion;
    root.copyright = std::string(kCopyright);
    root.before_long_help = banner();
    // ANSI SGR parameters applied to the banner when the help is coloured.
    root.before_long_help_style = "1;31";
    add_examples(root);
    add_manual_entries(root);
    add_foreign_options(root);
    return root;
}

// Reads only --color, without a full parse of the command line.
ColorChoice cli_color_choice(std::span<const std::string> args) {
    const auto value = early_option_value(cli_command(), args, "color");
    if (!value) return ColorChoice::Auto;
    const auto it = std::find(kColorChoices.begin(), kColorChoices.end(), *value);
    // A missing or unlisted value yields Auto instead of an error; e.g. "--color sometimes" gives
    // Auto here.
    return it == kColorChoices.end() ? ColorChoice::Auto : static_cast<ColorChoice>(it - kColorChoices.begin());
}

// Any ParseExit from the parser is passed on unchanged; only a full ParsedArgs is turned into a
// Cli.
std::variant<Cli, ParseExit> parse_cli(std::span<const std::string> args, bool color) {
    auto parsed = parse_command_line(cli_command(), args, color);
    if (auto* exit = std::get_if<ParseExit>(&parsed)) return std::move(*exit);
    return cli_record(std::get<ParsedArgs>(parsed));
}

}  // namespace kilnar
