#pragma once
// kilnar's command line: the one command definition and the parsed record.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "main/command_line.hpp"
#include "output/style.hpp"
#include "rules/finding.hpp"
#include "rules/lint_options.hpp"

namespace kilnar {

inline constexpr std::string_view kVersion = KILNAR_VERSION;

// The command line's severity values; each stands for the Severity of that name.
enum class SeverityArg { Error, Warning, Info };
Severity to_severity(SeverityArg value);

struct CompletionCommand {
    CompletionShell shell = CompletionShell::Bash;
};
struct InitCommand {
    std::optional<std::filesystem::path> from_hadolint;
};
struct MessagesInitCommand {
    bool project = false;
    std::optional<std::string> preset;
};
struct MessagesShowCommand {
    std::string rule;
};
struct MessagesDumpCommand {
    bool all = false;
};
struct MessagesValidateCommand {
    std::filesystem::path path;
};
using MessagesCommand =
    std::variant<MessagesInitCommand, MessagesShowCommand, MessagesDumpCommand, MessagesValidateCommand>;
struct MessagesCommandRecord {
    MessagesCommand command;
};
struct RuleCommand {
    std::optional<std::string> rule;  // the catalogue identifier as listed; absent with `all`
    bool all = false;
};
struct ServerCommand {};
using CliCommand = std::variant<CompletionCommand, InitCommand, MessagesCommandRecord, RuleCommand, ServerCommand>;

struct Cli {
    std::vector<std::string> files;  // as given: a path, "-" or a wildcard pattern
    std::optional<std::filesystem::path> config;
    std::optional<std::filesystem::path> messages;
    std::optional<std::string> preset;
    std::vector<std::string> category;
    std::vector<std::string> skip_category;
    std::optional<OutputFormat> format;
    std::optional<SeverityArg> min_severity;
    std::optional<SeverityArg> fail_on;
    std::vector<std::string> skip;
    std::vector<std::string> only;
    bool no_gribe = false;
    ColorChoice color = ColorChoice::Auto;
    bool check_dockerignore = true;
    std::optional<WorkflowEngine> engine;
    std::vector<std::string> exclude;  // gitignore-style patterns, rooted at the current directory
    bool force_exclude = false;
    std::optional<ShellcheckMode> shellcheck;
    std::optional<std::filesystem::path> cache_dir;
    bool no_cache = false;
    bool no_fail = false;
    std::optional<std::filesystem::path> baseline;
    bool write_baseline = false;
    bool only_new = false;
    bool list_rules = false;
    bool statistics = false;
    bool show_files = false;
    bool show_settings = false;
    std::optional<CliCommand> command;
};

// "terminal", "json", "github", "compact" or "sarif": the name on the
// command line and in configuration.
std::string_view output_format_name(OutputFormat format);

// The complete root command with its subcommands.
CommandSpec cli_command();

// The `--color` value of the argument vector (program path first), read
// before the parse so that help and usage errors follow it too; auto when it
// is not given or not one of its values.
ColorChoice cli_color_choice(std::span<const std::string> args);

// Parses the whole argument vector (program path first). Help, version and
// usage errors come back as the text to print, its stream and exit status;
// with `color` they are styled.
std::variant<Cli, ParseExit> parse_cli(std::span<const std::string> args, bool color = false);

}  // namespace kilnar
