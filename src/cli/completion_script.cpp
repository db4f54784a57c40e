// Completion scripts for bash, zsh and fish, generated from a CommandSpec.
//
// The three scripts share one plan. A walk over the words before the cursor
// follows the parser's own rules: an option that takes a value consumes the
// next word (an optional value only when that word does not look like an
// option), a word after "--" is positional, and a subcommand name right
// after a positional word is one more positional. The walk ends with the
// current command, the number of positional words given to it and whether
// the last word was positional. The current word is then completed as the
// value of the option before it, as an option, or as a subcommand name and
// the next positional value.
#include <fmt/format.h>

#include "cli/command_line.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// One command of the tree as the scripts name it. `help` nodes stand for the
// parser's `help` subcommand, which takes command names and nothing else.
struct Node {
    // Built from the program identifier, then "__" and the identifier of each subcommand name,
    // with "__help" for a help branch; the walk in every script tracks its position by this
    // string.
    std::string id;  // "kilnar__messages__init"
    const CommandSpec* command = nullptr;
    // Set on the whole branch under a `help` word, whose nodes offer no options and no
    // positionals, only command names.
    bool help = false;
    // The walk turns "id:word" into the child id, so each pair here becomes one case label of the
    // generated walk.
    std::vector<std::pair<std::string, std::string>> children;  // word, node id
};

// An option as the scripts offer it.
struct OptionEntry {
    // In the order short, then long; an option with only one of the two has one spelling.
    std::vector<std::string> spellings;  // "-f", "--format"; the hidden alias is not offered
    std::string help;
    // When set, it points into the CommandSpec, which must outlive every OptionEntry built from
    // it.
    const ArgSpec* arg = nullptr;  // null for the parser's own -h and -V
};

// Maps each byte on its own, so the length stays the same: "kilnar-lint" becomes "kilnar_lint".
// This gives shell function names and case labels that need no quoting of odd characters.
std::string identifier(std::string_view text) {
    std::string out;
    for (char c : text) out += is_ascii_alphanumeric(c) ? c : '_';
    return out;
}

// Pre-order depth-first, so the root is always nodes.front(). The parent is reached through
// `index`, not a reference, because the recursive push_back may reallocate `nodes`. For kilnar >
// messages > init this yields eight nodes: kilnar, kilnar__messages, kilnar__messages__init,
// kilnar__messages__help, kilnar__messages__help__init, kilnar__help, kilnar__help__messages and
// kilnar__help__messages__init.
void collect(const CommandSpec& command, const std::string& id, bool help, std::vector<Node>& nodes) {
    const std::size_t index = nodes.size();
    nodes.push_back({id, &command, help, {}});
    for (const CommandSpec& sub : command.subcommands) {
        const std::string child = id + "__" + identifier(sub.name);
        nodes[index].children.emplace_back(sub.name, child);
        collect(sub, child, help, nodes);
    }
    // A help branch re-walks the same CommandSpec with help=true, mirroring its subcommand tree.
    // Because `help` is passed down, no help branch ever gets a nested `help` child.
    if (!help && !command.subcommands.empty()) {
        const std::string child = id + "__help";
        nodes[index].children.emplace_back("help", child);
        collect(command, child, true, nodes);
    }
}

// Declared options come in args order, then -h/--help, then -V/--version only when the command has
// a version text. Hidden aliases are left out here and appear only in value_spellings.
std::vector<OptionEntry> options_of(const Node& node) {
    std::vector<OptionEntry> options;
    if (node.help) return options;
    for (const ArgSpec& arg : node.command->args) {
        if (arg.positional()) continue;
        OptionEntry entry;
        if (arg.short_name != 0) entry.spellings.push_back(std::string("-") + arg.short_name);
        if (!arg.long_name.empty()) entry.spellings.push_back("--" + arg.long_name);
        entry.help = arg.help;
        entry.arg = &arg;
        options.push_back(std::move(entry));
    }
    options.push_back({{"-h", "--help"}, "Print help", nullptr});
    if (!node.command->version.empty()) options.push_back({{"-V", "--version"}, "Print version", nullptr});
    return options;
}

// Kept in declaration order, because completion picks a positional by the count of positional
// words already given.
std::vector<const ArgSpec*> positionals_of(const Node& node) {
    std::vector<const ArgSpec*> positionals;
    if (node.help) return positionals;
    for (const ArgSpec& arg : node.command->args) {
        if (arg.positional()) positionals.push_back(&arg);
    }
    return positionals;
}

// Every spelling that introduces a value of `arg`, hidden alias included.
std::vector<std::string> value_spellings(const ArgSpec& arg) {
    // The hidden alias is included so that the walk still skips the value after it, even though
    // completion never offers that spelling.
    std::vector<std::string> spellings;
    if (arg.short_name != 0) spellings.push_back(std::string("-") + arg.short_name);
    if (!arg.long_name.empty()) spellings.push_back("--" + arg.long_name);
    if (!arg.hidden_alias.empty()) spellings.push_back("--" + arg.hidden_alias);
    return spellings;
}

// The command names a node offers: its subcommands and `help`, or for a
// `help` node the subcommands of the command it describes.
std::vector<std::pair<std::string, std::string>> command_words(const Node& node) {
    // A help node shares the CommandSpec of the command it describes, so the loop lists that
    // command's subcommands. Only non-help nodes that have subcommands add "help", matching the
    // children that collect builds.
    std::vector<std::pair<std::string, std::string>> words;
    for (const CommandSpec& sub : node.command->subcommands) words.emplace_back(sub.name, sub.about);
    if (!node.help && !node.command->subcommands.empty()) {
        words.emplace_back("help", "Print this help or the help of the given command(s)");
    }
    return words;
}

// Single-quoted for bash and zsh.
std::string sh_quote(std::string_view text) { return "'" + replace_all(text, "'", "'\\''") + "'"; }

// Single-quoted for fish.
std::string fish_quote(std::string_view text) {
    return "'" + replace_all(replace_all(text, "\\", "\\\\"), "'", "\\'") + "'";
}

// The space-separated word list that compgen -W splits.
std::string words_text(const std::vector<std::string>& words) { return join(words, " "); }

// The "cmd:word" case labels of the value-taking options of every node,
// split by whether the value is optional.
struct ValueOptionLabels {
    std::vector<std::string> required;
    std::vector<std::string> optional;
};

// Help nodes and switches have no value to skip, so they give no labels. Example: a --format value
// option on the root gives "kilnar:--format", plus "kilnar:-f" when it has a short name.
ValueOptionLabels value_option_labels(const std::vector<Node>& nodes) {
    ValueOptionLabels labels;
    for (const Node& node : nodes) {
        if (node.help) continue;
        for (const ArgSpec& arg : node.command->args) {
            if (arg.positional() || !arg.takes_value()) continue;
            for (const std::string& spelling : value_spellings(arg)) {
                (arg.optional_value ? labels.optional : labels.required).push_back(node.id + ":" + spelling);
            }
        }
    }
    return labels;
}

// Used by bash/zsh with "|" and by fish with " " as the separator between the patterns of one
// case.
std::string quoted_labels(const std::vector<std::string>& labels, std::string_view separator,
                          std::string (*quote)(std::string_view)) {
    std::vector<std::string> quoted;
    for (const std::string& label : labels) quoted.push_back(quote(label));
    return join(quoted, separator);
}

// --- bash and zsh ---------------------------------------------------------------

// The walk, in the syntax bash and zsh share. `word_at` expands to the word
// at index `i`; `first` is the index of the first word after the program.
std::string posix_walk(const std::vector<Node>& nodes, std::string_view root, std::string_view word_at,
                       std::string_view first, std::string_view end) {
    // The generated loop keeps cmd (the current node id), positionals (its positional count),
    // after_positional and only_positionals. Only the words before the current one are visited,
    // since `end` excludes it.
    const ValueOptionLabels labels = value_option_labels(nodes);
    std::string out;
    out += fmt::format("    cmd={}\n", sh_quote(root));
    out += fmt::format("    for (( i = {}; i < {}; i++ )); do\n", first, end);
    // `word_at` is a format string whose doubled braces survive: "${{COMP_WORDS[{}]}}" with "i"
    // gives "${COMP_WORDS[i]}".
    out += fmt::format("        word=\"{}\"\n", fmt::format(fmt::runtime(word_at), "i"));
    // After "--", every word counts as positional, and subcommand names are no longer recognised.
    out += "        if (( only_positionals )); then\n";
    out += "            positionals=$((positionals + 1)); after_positional=1; continue\n";
    out += "        fi\n";
    out += "        case \"${cmd}:${word}\" in\n";
    if (!labels.required.empty()) {
        out += "            " + quoted_labels(labels.required, "|", sh_quote) + ")\n";
        out += "                i=$((i + 1))\n";
        // Bash splits "--format=json" into "--format", "=", "json". When the word after the option
        // is "=", one more index is skipped, so the loop's own i++ lands after "json".
        out += fmt::format("                if [[ \"{}\" == \"=\" ]]; then i=$((i + 1)); fi\n",
                           fmt::format(fmt::runtime(word_at), "i"));
        out += "                after_positional=0; continue ;;\n";
    }
    // An optional value is consumed only when it is not option-like; "-" alone does not match -?*
    // and so is taken as a value.
    if (!labels.optional.empty()) {
        out += "            " + quoted_labels(labels.optional, "|", sh_quote) + ")\n";
        out += fmt::format("                if [[ \"{}\" == \"=\" ]]; then i=$((i + 2))\n",
                           fmt::format(fmt::runtime(word_at), "i + 1"));
        out += fmt::format("                elif [[ \"{}\" != -?* ]]; then i=$((i + 1)); fi\n",
                           fmt::format(fmt::runtime(word_at), "i + 1"));
        out += "                after_positional=0; continue ;;\n";
    }
    // Anything else starting with "-" (a switch, an unknown option, or a joined "--opt=value" that
    // zsh leaves whole) is passed over without changing the positional count.
    out += "        esac\n";
    out += "        case \"${word}\" in\n";
    out += "            --) only_positionals=1; continue ;;\n";
    out += "            -?*) after_positional=0; continue ;;\n";
    out += "        esac\n";
    // A subcommand name is recognised only when the previous word was not positional. Entering a
    // child resets the count but keeps after_positional at 0, so "messages init" chains.
    out += "        if (( ! after_positional )); then\n";
    out += "            case \"${cmd}:${word}\" in\n";
    for (const Node& node : nodes) {
        for (const auto& [word, child] : node.children) {
            out += fmt::format("                {}) cmd={}; positionals=0; continue ;;\n",
                               sh_quote(node.id + ":" + word), sh_quote(child));
        }
    }
    out += "            esac\n";
    out += "        fi\n";
    // Every remaining word, whether an unknown command name or a value, counts as a positional of
    // the current command.
    out += "        positionals=$((positionals + 1))\n";
    out += "        after_positional=1\n";
    out += "    done\n";
    return out;
}

// How one shell offers values of a closed list, free text, files, options
// and subcommand names.
struct PosixActions {
    // One formatter per kind of candidate; each returns a shell command text spliced into the
    // generated case arms.
    std::string (*values)(std::string_view value_name, const std::vector<std::string>& values);
    std::string (*text)(std::string_view value_name);
    std::string (*files)();
    std::string (*options)(const std::vector<OptionEntry>& options);
    std::string (*commands)(const std::vector<std::pair<std::string, std::string>>& commands);
};

// The values completion offers: the closed list, else the suggestions.
const std::vector<std::string>& offered_values(const ArgSpec& arg) {
    // A closed list wins; suggestions are used only when there is no list.
    return arg.possible_values.empty() ? arg.suggested_values : arg.possible_values;
}

// The order is list values, then files for path values, then free text.
std::string posix_value_action(const ArgSpec& arg, const PosixActions& actions) {
    if (!offered_values(arg).empty()) return actions.values(arg.value_name, offered_values(arg));
    if (arg.path_value) return actions.files();
    return actions.text(arg.value_name);
}

// The arm tries, in order: the value of the option in prev (returning), options when cur starts
// with "-" (returning), then subcommand names and the positional by count. The last two have no
// return between them, so both can add candidates.
std::string posix_node_case(const Node& node, const PosixActions& actions) {
    std::string out = fmt::format("        {})\n", sh_quote(node.id));
    const std::vector<OptionEntry> options = options_of(node);
    std::string value_cases;
    for (const OptionEntry& option : options) {
        if (option.arg == nullptr || !option.arg->takes_value()) continue;
        // Spellings are used unquoted as shell case patterns, joined with "|".
        const std::string pattern = join(value_spellings(*option.arg), "|");
        const std::string action = posix_value_action(*option.arg, actions);
        if (option.arg->optional_value) {
            // When cur looks like an option, an optional value is not offered and completion falls
            // through to the option list.
            value_cases += fmt::format("                {}) if [[ ${{cur}} != -?* ]]; then {}; return 0; fi ;;\n",
                                       pattern, action);
        } else {
            value_cases += fmt::format("                {}) {}; return 0 ;;\n", pattern, action);
        }
    }
    if (!value_cases.empty()) out += "            case \"${prev}\" in\n" + value_cases + "            esac\n";
    if (!options.empty()) {
        out += "            if [[ ${cur} == -* ]]; then\n";
        out += "                " + actions.options(options) + "\n";
        out += "                return 0\n";
        out += "            fi\n";
    }
    const auto commands = command_words(node);
    if (!commands.empty()) {
        out += "            if (( ! after_positional )); then " + actions.commands(commands) + "; fi\n";
    }
    const std::vector<const ArgSpec*> positionals = positionals_of(node);
    if (!positionals.empty()) {
        out += "            case \"${positionals}\" in\n";
        for (std::size_t i = 0; i < positionals.size(); ++i) {
            // The count of positionals already given picks the arm, starting at 0. A `multiple`
            // positional becomes "*" and ends the list, since it takes every later word: FILE then
            // PATHS gives arms 0 and *.
            const std::string pattern = positionals[i]->multiple ? "*" : std::to_string(i);
            out += fmt::format("                {}) {} ;;\n", pattern, posix_value_action(*positionals[i], actions));
            if (positionals[i]->multiple) break;
        }
        out += "            esac\n";
    }
    out += "            ;;\n";
    return out;
}

// The walk and the completion of the current word, which end the completion
// function of bash and zsh alike.
std::string posix_completion_steps(const std::vector<Node>& nodes, const PosixActions& actions,
                                   std::string_view word_at, std::string_view first, std::string_view end) {
    // nodes.front() is the root, which collect always pushes first.
    std::string out = posix_walk(nodes, nodes.front().id, word_at, first, end);
    out += "    case \"${cmd}\" in\n";
    for (const Node& node : nodes) out += posix_node_case(node, actions);
    out += "    esac\n";
    out += "    return 0\n";
    out += "}\n\n";
    return out;
}

std::string bash_values(std::string_view, const std::vector<std::string>& values) {
    return "__PROGRAM_words " + sh_quote(words_text(values));
}
// A no-op, so free text gets no candidates in bash.
std::string bash_text(std::string_view) { return ":"; }
std::string bash_files() { return "__PROGRAM_files"; }
std::string bash_options(const std::vector<OptionEntry>& options) {
    std::vector<std::string> words;
    for (const OptionEntry& option : options)
        words.insert(words.end(), option.spellings.begin(), option.spellings.end());
    return "__PROGRAM_words " + sh_quote(words_text(words));
}
std::string bash_commands(const std::vector<std::pair<std::string, std::string>>& commands) {
    std::vector<std::string> words;
    for (const auto& command : commands) words.push_back(command.first);
    return "__PROGRAM_words " + sh_quote(words_text(words));
}

// The placeholders become the program's identifier: with "kilnar" the helpers are __kilnar_words
// and __kilnar_files, and the entry point is _kilnar.
std::string bash_script(const std::vector<Node>& nodes, const std::string& function, std::string_view program) {
    const PosixActions actions{bash_values, bash_text, bash_files, bash_options, bash_commands};
    std::string out;
    out += fmt::format("# bash completion for {}\n\n", program);
    out += "# Adds the words of $1 that start with the current word.\n";
    out += "__PROGRAM_words() {\n";
    // IFS is set locally so compgen -W splits at blanks whatever IFS the user's shell has.
    out += "    local IFS=$' \\t\\n'\n";
    // -O starts at the current length, so several helper calls in one completion append to each
    // other instead of overwriting.
    out += "    mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen -W \"$1\" -- \"${cur}\")\n";
    out += "}\n\n";
    out += "# Adds the file names that start with the current word.\n";
    out += "__PROGRAM_files() {\n";
    out += "    mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen -f -- \"${cur}\")\n";
    // Lets bash treat the candidates as file names; stderr is silenced for bash versions without
    // compopt.
    out += "    compopt -o filenames 2>/dev/null\n";
    out += "}\n\n";
    out += "_PROGRAM() {\n";
    out += "    local cur prev word cmd i positionals=0 after_positional=0 only_positionals=0\n";
    out += "    COMPREPLY=()\n";
    out += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
    out += "    prev=\"\"\n";
    out += "    if (( COMP_CWORD > 0 )); then prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"; fi\n";
    out += "    # Bash splits \"--option=value\" at the \"=\".\n";
    // When cur is the "=" itself, the value is empty; when prev is "=", the option is the word
    // before it, so the value case sees "--format".
    out += "    if [[ ${cur} == \"=\" ]]; then\n";
    out += "        cur=\"\"\n";
    out += "    elif [[ ${prev} == \"=\" ]] && (( COMP_CWORD > 1 )); then\n";
    out += "        prev=\"${COMP_WORDS[COMP_CWORD - 2]}\"\n";
    out += "    fi\n";
    // COMP_WORDS[0] is the program, so the walk starts at 1 and stops before COMP_CWORD, the word
    // being completed.
    out += posix_completion_steps(nodes, actions, "${{COMP_WORDS[{}]}}", "1", "COMP_CWORD");
    out += fmt::format("complete -F _PROGRAM {}\n", sh_quote(program));
    return replace_all(replace_all(out, "__PROGRAM", "_" + function), "_PROGRAM", "_" + function);
}

// zsh descriptions are "word:description"; a colon in the word is escaped.
std::string zsh_described(std::string_view word, std::string_view description) {
    return sh_quote(replace_all(word, ":", "\\:") + ":" + std::string(description));
}

std::string zsh_values(std::string_view value_name, const std::vector<std::string>& values) {
    std::vector<std::string> quoted;
    // Values carry no description of their own; the value name is given to _describe as the
    // description of the group.
    for (const std::string& value : values) quoted.push_back(sh_quote(replace_all(value, ":", "\\:")));
    return fmt::format("local -a vals; vals=({}); _describe -t values {} vals", join(quoted, " "),
                       sh_quote(value_name));
}
// Free text: nothing to offer, but the value name is shown.
std::string zsh_text(std::string_view value_name) { return "_message -e values " + sh_quote(value_name); }
std::string zsh_files() { return "_files"; }
// Each spelling is its own entry with the same description; a value-taking option also gets
// "<VALUE_NAME>" appended.
std::string zsh_options(const std::vector<OptionEntry>& options) {
    std::vector<std::string> described;
    for (const OptionEntry& option : options) {
        for (const std::string& spelling : option.spellings) {
            std::string description = option.help;
            if (option.arg != nullptr && option.arg->takes_value()) {
                description += fmt::format("{}<{}>", description.empty() ? "" : " ", option.arg->value_name);
            }
            described.push_back(zsh_described(spelling, description));
        }
    }
    return "local -a opts; opts=(" + join(described, " ") + "); _describe -t options option opts";
}
std::string zsh_commands(const std::vector<std::pair<std::string, std::string>>& commands) {
    std::vector<std::string> described;
    for (const auto& [name, about] : commands) described.push_back(zsh_described(name, about));
    return "local -a cmds; cmds=(" + join(described, " ") + "); _describe -t commands command cmds";
}

// zsh's words array is 1-based with the program at words[1], so the walk starts at 2 and stops
// before CURRENT.
std::string zsh_script(const std::vector<Node>& nodes, const std::string& function, std::string_view program) {
    const PosixActions actions{zsh_values, zsh_text, zsh_files, zsh_options, zsh_commands};
    std::string out;
    out += fmt::format("#compdef {}\n\n", program);
    out += "_PROGRAM() {\n";
    out += "    local cur prev word cmd i positionals=0 after_positional=0 only_positionals=0\n";
    out += "    cur=\"${words[CURRENT]}\"\n";
    out += "    prev=\"${words[CURRENT - 1]}\"\n";
    out += "    # \"--option=value\": complete the value after the \"=\".\n";
    // zsh keeps "--format=js" as one word. prev takes the part before the first "=", cur the part
    // after it, and compset -P '*=' makes zsh match and insert only after the "=".
    out += "    if [[ ${cur} == -*=* ]]; then\n";
    out += "        prev=\"${cur%%=*}\"\n";
    out += "        cur=\"${cur#*=}\"\n";
    out += "        compset -P '*='\n";
    out += "    fi\n";
    out += posix_completion_steps(nodes, actions, "${{words[{}]}}", "2", "CURRENT");
    // When the file runs as the autoloaded completion function itself, it completes right away;
    // when sourced, it registers that function with compdef.
    out += "if [ \"$funcstack[1]\" = \"_PROGRAM\" ]; then\n";
    out += "    _PROGRAM \"$@\"\n";
    out += "else\n";
    out += fmt::format("    compdef _PROGRAM {}\n", sh_quote(program));
    out += "fi\n";
    return replace_all(out, "_PROGRAM", "_" + function);
}

// --- fish -----------------------------------------------------------------------

std::string fish_walk(const std::vector<Node>& nodes, std::string_view root) {
    // Fish follows the same rules as posix_walk with a skip state instead of index arithmetic, and
    // needs no "=" handling because "--opt=value" stays one token. The state is global because
    // every condition function reruns the walk and then reads it.
    const ValueOptionLabels labels = value_option_labels(nodes);
    std::string out;
    out += "# Follows the words before the cursor: sets the current command, the\n";
    out += "# number of its positional words and whether the last word was one.\n";
    out += "function __PROGRAM_walk\n";
    // -opc lists the tokens before the cursor without the current one; the program name is then
    // dropped.
    out += "    set -l words (commandline -opc)\n";
    out += "    set -e words[1]\n";
    out += fmt::format("    set -g __PROGRAM_cmd {}\n", fish_quote(root));
    out += "    set -g __PROGRAM_positionals 0\n";
    out += "    set -g __PROGRAM_after_positional 0\n";
    out += "    set -l only_positionals 0\n";
    out += "    set -l skip none\n";
    out += "    for word in $words\n";
    out += "        if test $skip = value\n";
    out += "            set skip none\n";
    out += "            continue\n";
    // When the word after an optional-value option is option-like, it is not consumed and is
    // handled below as an option.
    out += "        else if test $skip = optional\n";
    out += "            set skip none\n";
    out += "            if not string match -q -- '-?*' $word\n";
    out += "                continue\n";
    out += "            end\n";
    out += "        end\n";
    out += "        if test $only_positionals = 1\n";
    out += "            set __PROGRAM_positionals (math $__PROGRAM_positionals + 1)\n";
    out += "            set __PROGRAM_after_positional 1\n";
    out += "            continue\n";
    out += "        end\n";
    out += "        switch \"$__PROGRAM_cmd:$word\"\n";
    if (!labels.required.empty()) {
        out += "            case " + quoted_labels(labels.required, " ", fish_quote) + "\n";
        out += "                set skip value\n";
        out += "                set __PROGRAM_after_positional 0\n";
        out += "                continue\n";
    }
    if (!labels.optional.empty()) {
        out += "            case " + quoted_labels(labels.optional, " ", fish_quote) + "\n";
        out += "                set skip optional\n";
        out += "                set __PROGRAM_after_positional 0\n";
        out += "                continue\n";
    }
    out += "        end\n";
    out += "        switch $word\n";
    out += "            case --\n";
    out += "                set only_positionals 1\n";
    out += "                continue\n";
    out += "            case '-?*'\n";
    out += "                set __PROGRAM_after_positional 0\n";
    out += "                continue\n";
    out += "        end\n";
    // A subcommand is only recognised when the previous word was not positional, the same rule as
    // the bash and zsh walk.
    out += "        if test $__PROGRAM_after_positional = 0\n";
    out += "            switch \"$__PROGRAM_cmd:$word\"\n";
    for (const Node& node : nodes) {
        for (const auto& [word, child] : node.children) {
            out += "                case " + fish_quote(node.id + ":" + word) + "\n";
            out += "                    set __PROGRAM_cmd " + fish_quote(child) + "\n";
            out += "                    set __PROGRAM_positionals 0\n";
            out += "                    continue\n";
        }
    }
    out += "            end\n";
    out += "        end\n";
    out += "        set __PROGRAM_positionals (math $__PROGRAM_positionals + 1)\n";
    out += "        set __PROGRAM_after_positional 1\n";
    out += "    end\n";
    out += "end\n\n";
    out += "# True in command $argv[1].\n";
    out += "function __PROGRAM_using\n";
    out += "    __PROGRAM_walk\n";
    out += "    test \"$__PROGRAM_cmd\" = \"$argv[1]\"\n";
    out += "end\n\n";
    out += "# True in command $argv[1] where a subcommand name may come.\n";
    out += "function __PROGRAM_command_next\n";
    out += "    __PROGRAM_walk\n";
    out += "    test \"$__PROGRAM_cmd\" = \"$argv[1]\"; and test $__PROGRAM_after_positional = 0\n";
    out += "end\n\n";
    out += "# True in command $argv[1] where its positional number $argv[2] comes\n";
    out += "# (or any later one when $argv[3] is \"many\").\n";
    // The position counts from 0 as in bash/zsh; "many" accepts every count from the given one up.
    out += "function __PROGRAM_positional\n";
    out += "    __PROGRAM_walk\n";
    out += "    test \"$__PROGRAM_cmd\" = \"$argv[1]\"; or return 1\n";
    out += "    if test \"$argv[3]\" = many\n";
    out += "        test $__PROGRAM_positionals -ge $argv[2]\n";
    out += "    else\n";
    out += "        test $__PROGRAM_positionals -eq $argv[2]\n";
    out += "    end\n";
    out += "end\n\n";
    return out;
}

// fish lists values as "value<TAB>description"; the description names the value.
// The values are plain words; fish reads the argument list as its own
// syntax, where "\t" separates a candidate from its description.
std::string fish_value_arguments(const ArgSpec& arg) {
    // Each item is "value\tNAME". fish_quote doubles the backslash, fish's single quotes undo
    // that, and fish then reads \t inside the -a list as the tab that separates a candidate from
    // its description.
    std::vector<std::string> items;
    for (const std::string& value : offered_values(arg)) items.push_back(value + "\\t" + arg.value_name);
    return "-a " + fish_quote(join(items, " "));
}

// -x requires a value and disables files; -r -F requires a value and offers files; a bare -x
// offers nothing for free text.
std::string fish_value_flags(const ArgSpec& arg) {
    if (!offered_values(arg).empty()) return "-x " + fish_value_arguments(arg);
    if (arg.path_value) return "-r -F";
    return "-x";
}

std::string fish_script(const std::vector<Node>& nodes, const std::string& function, std::string_view program) {
    const std::string command = fish_quote(program);
    std::string out = fmt::format("# fish completion for {}\n\n", program);
    out += fish_walk(nodes, nodes.front().id);
    // File completion is turned off for the whole command, so files appear only where a line adds
    // -F.
    out += fmt::format("complete -c {} -f\n", command);
    for (const Node& node : nodes) {
        const std::string using_node = fish_quote("__PROGRAM_using " + node.id);
        for (const OptionEntry& option : options_of(node)) {
            std::string line = fmt::format("complete -c {} -n {}", command, using_node);
            for (const std::string& spelling : option.spellings) {
                // "-f" becomes "-s f", "--format" becomes "-l format".
                line += spelling.starts_with("--") ? " -l " + spelling.substr(2) : " -s " + spelling.substr(1);
            }
            if (option.arg != nullptr && option.arg->takes_value()) line += " " + fish_value_flags(*option.arg);
            if (!option.help.empty()) line += " -d " + fish_quote(option.help);
            out += line + "\n";
        }
        for (const auto& [name, about] : command_words(node)) {
            out += fmt::format("complete -c {} -n {} -a {} -d {}\n", command,
                               fish_quote("__PROGRAM_command_next " + node.id), fish_quote(name), fish_quote(about));
        }
        const std::vector<const ArgSpec*> positionals = positionals_of(node);
        for (std::size_t i = 0; i < positionals.size(); ++i) {
            const ArgSpec& arg = *positionals[i];
            const std::string condition =
                fish_quote(fmt::format("__PROGRAM_positional {} {} {}", node.id, i, arg.multiple ? "many" : "one"));
            // A positional with neither a list nor a path value gets no line at all, so nothing is
            // offered for it.
            if (!offered_values(arg).empty()) {
                out += fmt::format("complete -c {} -n {} {}\n", command, condition, fish_value_arguments(arg));
            } else if (arg.path_value) {
                out += fmt::format("complete -c {} -n {} -F\n", command, condition);
            }
            if (arg.multiple) break;
        }
    }
    return replace_all(out, "__PROGRAM", "__" + function);
}

}  // namespace

// The program's identifier is both the function-name stem and the root node id, so node ids and
// generated function names share one prefix.
std::string completion_script(const CommandSpec& root, std::string_view program, CompletionShell shell) {
    std::vector<Node> nodes;
    const std::string function = identifier(program);
    collect(root, function, false, nodes);
    switch (shell) {
        case CompletionShell::Bash: return bash_script(nodes, function, program);
        case CompletionShell::Zsh: return zsh_script(nodes, function, program);
        // Fish is handled after the switch, so every path through it returns a script.
        case CompletionShell::Fish: break;
    }
    return fish_script(nodes, function, program);
}

}  // namespace kilnar
