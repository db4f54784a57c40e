#pragma once
// A small table-driven command-line parser. One CommandSpec drives parsing,
// the short and long help, the version text and the usage errors (with
// suggestions of similar names); the same data can generate completion
// scripts, since every command, option, value name and value list is in it.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kilnar {

struct ArgSpec {
    std::string id;                            // key of the parsed values
    char short_name = 0;                       // 0: none
    std::string long_name;                     // without the leading "--"; empty for a positional
    std::string hidden_alias;                  // accepted, never shown; empty: none
    std::string value_name;                    // empty: a switch without a value
    std::vector<std::string> possible_values;  // closed list, matched exactly; empty: any text
    bool values_ignore_case = false;           // the list is matched without ASCII case; the listed form is kept
    bool values_unlisted = false;              // the list is too long to show in help and errors (completion offers it)
    bool (*also_accepts)(std::string_view) = nullptr;  // a value outside the list that is still taken as written
    // A value other linters' users give here: the usage note naming kilnar's
    // way, or empty for a value of kilnar's own.
    std::string (*foreign_value)(std::string_view) = nullptr;
    std::vector<std::string> suggested_values;     // offered by completion only; any text is accepted
    std::optional<std::string> default_value;      // shown in help and filled in when absent
    bool list = false;                             // may repeat; each value is split at commas
    bool optional_value = false;                   // the value may be left out...
    std::string missing_value;                     // ...and then is this
    bool required = false;                         // positionals only
    std::vector<std::string> required_unless_ids;  // ...unless one of these is given
    bool multiple = false;                         // positionals only: takes every positional word
    bool path_value = false;                       // the value names a file system path (completion offers files)
    std::string help;
    std::vector<std::string> requires_ids;  // checked after all arguments
    std::vector<std::string> conflicts_ids;

    bool positional() const { return long_name.empty() && short_name == 0; }
    bool takes_value() const { return !value_name.empty(); }
};

// A term and what it means, for what only the manual page shows.
struct ManualEntry {
    std::string term;
    std::string text;
};

struct CommandSpec {
    std::string name;
    std::string about;                   // short description
    std::string long_about;              // long description; `about` when empty
    std::string before_long_help;        // shown above the long help only
    std::string before_long_help_style;  // its SGR codes ("1;31") when the help is coloured
    std::string version;                 // non-empty: the command has -V/--version
    std::string copyright;               // lines that --version and the manual page add
    // The help ends with these (a command line, what it does) and the note.
    std::vector<ManualEntry> examples;
    std::string examples_note;
    bool subcommand_required = false;
    std::vector<ArgSpec> args;
    std::vector<CommandSpec> subcommands;
    // Shown by the manual page only; the parser never reads them.
    std::vector<ManualEntry> exit_statuses;  // "0", when the program ends with it
    std::vector<ManualEntry> environment;    // a variable, what the program takes from it
    std::vector<ManualEntry> files;          // a path, when the program reads it
    std::vector<std::string> see_also;       // "shellcheck(1)"
    // Options that other linters spell so ("--no-color", "-t"): not accepted,
    // but the usage error names this command's way instead of a bare "unknown".
    std::vector<ManualEntry> foreign_options;

    const ArgSpec* find_arg(std::string_view id) const;
    const CommandSpec* find_subcommand(std::string_view name) const;
};

// The values of one parsed command. A switch that was given has one empty
// value; an option has its values in command-line order (lists already split).
struct ParsedArgs {
    std::map<std::string, std::vector<std::string>> values;
    std::string subcommand;           // empty: none
    std::unique_ptr<ParsedArgs> sub;  // set with `subcommand`

    bool has(std::string_view id) const;
    const std::vector<std::string>* get(std::string_view id) const;
    std::optional<std::string> first(std::string_view id) const;
};

// Help, version and usage errors end the parse with a text to print.
struct ParseExit {
    std::string text;
    bool to_stderr = false;
    int status = 0;
};

// `args` is the whole argument vector, program path first. With `color`,
// help and usage errors carry ANSI styling.
std::variant<ParsedArgs, ParseExit> parse_command_line(const CommandSpec& root, std::span<const std::string> args,
                                                       bool color);

// The value of the root's option `id` as the parse would read it, found
// without parsing the rest: a choice the parser's own texts depend on (their
// colour) is then known before an error elsewhere ends the parse. Words after
// "--" or a subcommand word and the values of other options are passed over;
// none when the option is not given or has no value.
std::optional<std::string> early_option_value(const CommandSpec& root, std::span<const std::string> args,
                                              std::string_view id);

// The help of `command`; `path` names it with its parents ("kilnar messages").
std::string render_help(const CommandSpec& command, std::string_view path, bool long_help, bool color);

// The shells a completion script can be written for, in declared order.
enum class CompletionShell { Bash, Fish, Zsh };

// A completion script for `program` covering every command, option, value
// name and value list of `root`, the parser's own help and version flags and
// its `help` subcommand included. Hidden aliases are understood but never offered.
std::string completion_script(const CommandSpec& root, std::string_view program, CompletionShell shell);

// The manual page of `root` in section 1, as roff source for `man`: every
// command, argument, value list and relation of the definition, the parser's
// own help and version flags and `help` subcommands, and the manual entries.
std::string man_page(const CommandSpec& root);

// The usage line the help shows for `command`, which `path` names with its
// parents ("kilnar messages init [OPTIONS]").
std::string usage_text(const CommandSpec& command, std::string_view path);

}  // namespace kilnar
