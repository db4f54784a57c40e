/*
 * Carries out the subcommands once the command line is parsed: run_subcommand picks the handler by
 * the alternative held in the command variant, covering completion scripts, `init`, `rule`, the
 * language server and the `messages` family. `init` writes kilnar.toml from either the starter
 * text or an imported Hadolint configuration. Both paths check for the file first and then create
 * it exclusively, so a file that appears in between is refused and never replaced. Rule help comes
 * from compiled-in pages, or for codes outside the catalogue from ShellCheck or Hadolint tables.
 * Each handler prints its own output and returns an exit status or an Error.
 */
#include "cli/subcommands.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "config/settings_keys.hpp"
#include "hadolint/hadolint_codes.hpp"
#include "hadolint/hadolint_import.hpp"
#include "messages/message_files.hpp"
#include "messages/message_presets.hpp"
#include "output/style.hpp"
#include "rules/catalogue.hpp"
#include "rules/rule_help.hpp"
#include "run/console.hpp"
#include "run/lint_run.hpp"
#include "server/language_server.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/shellcheck_code.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

namespace fs = std::filesystem;

// The top-level keys that come before the settings keys; every table comes
// after them, since a key uncommented below a table line would belong to
// that table.
constexpr std::string_view kStarterHead = R"(# kilnar.toml - optional project and organization policy
# )" KILNAR_HOMEPAGE R"(
#
# All settings are optional and commented out by default.
# This file has no effect until you uncomment a line.
# CLI flags always take precedence over values set here.

# Inherit one or more local policy files. Relative paths start here.
# extends = [".config/company-kilnar.toml"]

# Built-in presets: minimal | security | performance | production | strict
# Explicit settings below override preset defaults.
# preset = "production"

# Paths a directory walk leaves out, gitignore-style, from this directory.
# Files named on the command line are still linted unless --force-exclude.
# exclude = ["vendor/", "**/testdata/"]
)";

// The sections that follow the settings keys.
constexpr std::string_view kStarterTail = R"(
# Optional ShellCheck bridge. `auto` runs an installed `shellcheck` when it is
# available; `required` turns a missing or failed executable into SC0000.
# [shellcheck]
# mode = "auto" # off | auto | required
# exclude = ["SC2086"]
# timeout = 60 # seconds per ShellCheck call, then SC0000
# cache = true # keep ShellCheck results between runs in ~/.cache/kilnar

# Build-context conventions. Podman mode prefers .containerignore over
# .dockerignore and enables Quadlet and kube-play Containerfile discovery.
# [workflow]
# engine = "podman" # docker (default) | podman

# Path-specific policy. Matching blocks are applied in order.
# [[overrides]]
# paths = ["services/**/Dockerfile", "services/**/*.Dockerfile"]
# preset = "strict"
# skip = ["DF012"]
#
# [overrides.severity-overrides]
# DF020 = "error"
)";

constexpr std::string_view kConfigName = "kilnar.toml";
constexpr std::string_view kDefaultHadolintConfig = ".hadolint.yaml";
// Tried only by hadolint_config_path, in place of the default name.
constexpr std::string_view kAlternateHadolintConfig = ".hadolint.yml";

// The "already exists" refusal of `init`: a line on standard error, status 1.
int refuse_existing_config() {
    // Returned as a status rather than an Error, so every caller reports the refusal with the same
    // text.
    print_error_line("kilnar.toml already exists. Remove it first if you want a fresh template.");
    flush_streams();
    return 1;
}

// Writes kilnar.toml in the current directory. An entry that appeared since
// the check is refused like one that was there, never replaced or followed.
Result<bool> write_config(std::string_view text) {
    int error_number = 0;
    Status written = write_new_file(kConfigName, text, &error_number);
    if (written) return true;
    // False tells the caller the name was taken; any other failure stays an Error.
    if (error_number == EEXIST) return false;
    return std::move(written).error();
}

// What became what, one aligned line per Hadolint key or code.
std::string import_table(const std::vector<ImportedItem>& items) {
    // The longest source sets the column: with "DL3008" and "ignored", the six-character code gets
    // one blank before its arrow.
    std::size_t width = 0;
    for (const ImportedItem& item : items) width = std::max(width, item.source.size());
    std::string out;
    for (const ImportedItem& item : items) out += fmt::format("    {:<{}} -> {}\n", item.source, width, item.target);
    return out;
}

// A linear search that returns nullopt for an unknown id. It is handed to import_hadolint as its
// way to ask for catalogue severities.
std::optional<Severity> catalogue_default_severity(std::string_view id) {
    for (const Rule& rule : rule_catalogue())
        if (rule.id == id) return rule.severity;
    return std::nullopt;
}

// Hadolint reads either name; without a path the second is the fallback.
fs::path hadolint_config_path(const fs::path& given) {
    // The fallback applies only when the path is exactly the default name, that file is missing
    // and the alternate exists. Any other path is returned unchanged, even if it does not exist,
    // and the import then reports the problem.
    if (given == kDefaultHadolintConfig && !entry_exists_at(given) && entry_exists_at(kAlternateHadolintConfig)) {
        return kAlternateHadolintConfig;
    }
    return given;
}

Result<int> init_from_hadolint(const fs::path& given) {
    const fs::path path = hadolint_config_path(given);
    auto imported = import_hadolint(path, catalogue_default_severity);
    // The import runs before anything is written, so a failed import leaves no kilnar.toml behind.
    if (!imported) return std::move(imported).error();
    auto written = write_config(imported->config_text);
    if (!written) return std::move(written).error();
    // The file can appear between init's check and this write; it is refused the same way.
    if (!*written) return refuse_existing_config();
    print_success_line(fmt::format("Created kilnar.toml from {}", path_text(path)));
    // The summary and table go to standard output, and the notes and unmapped lists to standard
    // error under a "!". The status stays 0 even when some rules or settings had no equivalent.
    write_stdout(fmt::format("  Imported {} Hadolint rule alias(es).\n", imported->imported_rules));
    write_stdout(import_table(imported->items));
    for (const std::string& note : imported->notes) write_stderr(fmt::format("! {}\n", note));
    if (!imported->unmapped_rules.empty()) {
        write_stderr(fmt::format("! No kilnar alias for Hadolint rule(s): {}\n", join(imported->unmapped_rules, ", ")));
    }
    if (!imported->unmapped_settings.empty()) {
        write_stderr(fmt::format("! No equivalent kilnar setting for: {}\n", join(imported->unmapped_settings, ", ")));
    }
    return 0;
}

Result<int> init(const InitCommand& command) {
    // Checked before the Hadolint file is read, so an existing config stops `init` without an
    // import.
    if (entry_exists_at(kConfigName)) return refuse_existing_config();
    if (command.from_hadolint) return init_from_hadolint(*command.from_hadolint);
    auto written = write_config(starter_config_text());
    if (!written) return std::move(written).error();
    if (!*written) return refuse_existing_config();
    print_success_line("Created kilnar.toml");
    write_stdout("  All settings are commented out \u2014 uncomment what you need.\n");
    return 0;
}

Result<int> messages_init(const MessagesInitCommand& command) {
    fs::path path;
    // The project file needs no environment; the personal one does, and a failed lookup becomes
    // the error naming the variables.
    if (command.project) {
        auto project = project_messages_path();
        if (!project) return std::move(project).error();
        path = std::move(*project);
    } else {
        auto personal = user_messages_path(process_message_environment());
        if (!personal) {
            return Error("Cannot place the personal message file: set APPDATA, XDG_CONFIG_HOME or HOME");
        }
        path = std::move(*personal);
    }
    // One normalized spelling is used in both the "already exists" error and the success line.
    const std::string shown = path_text(path.lexically_normal());
    const Error exists(fmt::format(
        "{} already exists. Edit it there, then check it with `kilnar messages validate {}` or `kilnar messages show "
        "RULE`.",
        shown, shown));
    // An early check, before the preset is looked up or directories are made; the exclusive write
    // below catches a file created after it.
    if (entry_exists_at(path)) return exists;
    auto text = message_preset(command.preset);
    if (!text) return std::move(text).error();
    std::error_code error;
    // The parent directories are created first, and a failure ends the command before any write.
    fs::create_directories(path.parent_path(), error);
    if (error) return Error(error.message());
    int error_number = 0;
    if (Status written = write_new_file(path, *text, &error_number); !written) {
        if (error_number == EEXIST) return exists;
        return std::move(written).error();
    }
    print_success_line(fmt::format("Created {}", shown));
    write_stdout("  Edit it, then run kilnar again. Changes apply on every invocation.\n");
    return 0;
}

Result<int> messages_dump(const MessagesDumpCommand& command) {
    // Only `--all` is accepted; without it the command fails with a hint.
    if (!command.all) return Error("Use `kilnar messages dump --all` to print the reference catalog.");
    std::vector<CatalogEntry> entries;
    // Id and title of every rule, in catalogue order.
    for (const Rule& rule : rule_catalogue()) entries.push_back({rule.id, rule.title});
    write_stdout(write_message_catalog(entries));
    return 0;
}

Result<int> messages_show(const MessagesShowCommand& command, const Cli& cli) {
    // Uppercased so that "df001" matches DF001; the error quotes the spelling as typed.
    const std::string id = ascii_upper(command.rule);
    const Rule* row = nullptr;
    for (const Rule& rule : rule_catalogue()) {
        if (rule.id == id) row = &rule;
    }
    if (row == nullptr) return Error(fmt::format("Unknown rule ID '{}'", command.rule));
    // The overrides are loaded from cli.messages, so the answer matches what a run with the same
    // options would use.
    auto overrides = load_run_message_overrides(cli.messages);
    if (!overrides) return std::move(overrides).error();
    std::string out =
        fmt::format("{} {} \u2014 {}\n", paint(row->id, {.bold = true}), severity_label(row->severity), row->title);
    out += fmt::format("Mode: {}\n", message_mode_name(overrides->mode));
    if (const MessageOverride* override = lookup_message_override(*overrides, row->id)) {
        // The file's texts, shown as the terminal report shows them.
        out += fmt::format("Message: {}\n", visible_controls(override->message));
        if (override->help) out += fmt::format("Help: {}\n", visible_controls(*override->help));
    } else {
        out += fmt::format("No custom message is active for {}.\n", row->id);
    }
    write_stdout(out);
    return 0;
}

Result<int> messages_validate(const MessagesValidateCommand& command) {
    // Checked against the catalogue ids; a load or validation error is passed up unchanged, and
    // success reports the override count and mode.
    auto set = load_message_file(command.path, catalogue_rule_ids());
    if (!set) return std::move(set).error();
    print_success_line(fmt::format("{} is valid ({} rule override(s), {} mode).", path_text(command.path),
                                   set->rules.size(), message_mode_name(set->mode)));
    return 0;
}

// A ShellCheck finding's page is ShellCheck's own; this says where, and how
// kilnar runs and skips it.
std::string shellcheck_code_page(std::string_view code) {
    // Every {0} is the same code: the heading, the wiki address and the skip examples.
    return fmt::format(
        "# {0}: a ShellCheck check\n\n"
        "kilnar hands the script of every shell-form RUN to ShellCheck when the ShellCheck bridge is on\n"
        "([shellcheck] mode = \"auto\" or \"required\" in kilnar.toml, or --shellcheck auto) and reports its\n"
        "findings under their ShellCheck codes. What {0} means and how to fix it:\n\n"
        "  https://www.shellcheck.net/wiki/{0}\n\n"
        "Skip it everywhere with skip = [\"{0}\"] in kilnar.toml or --skip {0}, or for one instruction\n"
        "with a comment line above it: # kilnar ignore={0}\n",
        code);
}

// `rule` with a code that is not a catalogue identifier: the parser took it
// as a ShellCheck or Hadolint code.
Result<int> foreign_rule_help(std::string_view code) {
    // A ShellCheck code gets its page. Anything else gets Hadolint's answer, followed by the help
    // page of each kilnar rule mapped to it. An unknown code still gets the answer and status 0.
    const std::string upper = ascii_upper(code);
    if (is_shellcheck_code(upper)) {
        write_stdout(shellcheck_code_page(upper));
        return 0;
    }
    const HadolintCode* row = find_hadolint_code(upper);
    std::string out = hadolint_code_answer(upper) + ".\n";
    if (row != nullptr) {
        for (std::string_view id : row->rules) {
            // Empty entries in the mapping are skipped instead of looked up.
            if (id.empty()) continue;
            out += '\n';
            out += rule_help_text(rule_help_page(id));
        }
    }
    write_stdout(out);
    return 0;
}

// `rule`: the parser has matched the identifier with the catalogue, or
// taken a ShellCheck or Hadolint code.
Result<int> rule_help(const RuleCommand& command) {
    // A named rule outside the catalogue is a foreign code. Otherwise one page is printed, or
    // every page with `--all`, separated by blank lines.
    if (command.rule && !catalogue_rule_ids().contains(*command.rule)) return foreign_rule_help(*command.rule);
    std::string out;
    for (const Rule& row : rule_catalogue()) {
        if (!command.all && row.id != command.rule) continue;
        const std::string_view page = rule_help_page(row.id);
        // A missing page ends the command before anything is written, because output is collected
        // and written only after the loop.
        if (page.empty()) return Error(fmt::format("No help page is compiled in for {}", row.id));
        if (!out.empty()) out += '\n';
        out += rule_help_text(page);
    }
    write_stdout(out);
    return 0;
}

Result<int> messages(const MessagesCommand& command, const Cli& cli) {
    if (const auto* init_command = std::get_if<MessagesInitCommand>(&command)) return messages_init(*init_command);
    if (const auto* show = std::get_if<MessagesShowCommand>(&command)) return messages_show(*show, cli);
    if (const auto* dump = std::get_if<MessagesDumpCommand>(&command)) return messages_dump(*dump);
    // Anything that is not init, show or dump is taken as validate.
    return messages_validate(std::get<MessagesValidateCommand>(command));
}

}  // namespace

std::string starter_config_text() {
    // The concatenation order keeps the top-level keys of the head above the tables of the
    // settings reference and the tail.
    return std::string(kStarterHead) + settings_reference_text() + std::string(kStarterTail);
}

Result<int> run_subcommand(const Cli& cli) {
    const CliCommand& command = *cli.command;
    if (const auto* completion = std::get_if<CompletionCommand>(&command)) {
        // The script is built from the same command definition that the parser uses, under the
        // program name "kilnar".
        write_stdout(completion_script(cli_command(), "kilnar", completion->shell));
        return 0;
    }
    if (const auto* init_command = std::get_if<InitCommand>(&command)) return init(*init_command);
    if (const auto* rule = std::get_if<RuleCommand>(&command)) return rule_help(*rule);
    if (std::holds_alternative<ServerCommand>(command)) {
        ServerOptions options;
        // The server talks over standard input and output and is asked to end its child processes
        // when it exits.
        options.end_children_on_exit = true;
        return run_language_server(cli, STDIN_FILENO, STDOUT_FILENO, options);
    }
    // The messages record is the only alternative left at this point.
    return messages(std::get<MessagesCommandRecord>(command).command, cli);
}

}  // namespace kilnar
