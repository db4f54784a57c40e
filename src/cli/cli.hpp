#pragma once
// kilnar's command line: the one command definition and the parsed record.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cli/command_line.hpp"
#include "output/style.hpp"
#include "run/run_request.hpp"

namespace kilnar {

inline constexpr std::string_view kVersion = KILNAR_VERSION;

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

// The parsed command line: the run it asks for, and what only the command
// line acts on.
struct Cli : RunRequest {
    ColorChoice color = ColorChoice::Auto;
    bool list_rules = false;
    std::optional<CliCommand> command;
};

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
