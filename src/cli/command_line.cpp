/*
 * A declarative command-line parser: a CommandSpec tree describes each command's arguments and
 * subcommands, and CommandParser reads the words of one command level into a ParsedArgs keyed by
 * argument id. When it meets a subcommand word, it hands the remaining words to a child parser and
 * attaches the child's result as `sub`. Help, version and usage errors are never printed here;
 * they come back as a ParseExit holding the text, whether it goes to stderr, and the exit status.
 * render_help and usage_text build their texts from the same specs, with optional ANSI styling.
 * early_option_value reuses the parser's way of reading words to pick out one option's value
 * without checking anything else.
 */
#include "cli/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "support/nearest_name.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

// Linear search by id that returns the first match, or nullptr. finish() dereferences the result
// for requires and conflicts ids, so those ids must name arguments of the same command.
const ArgSpec* CommandSpec::find_arg(std::string_view id) const {
    for (const ArgSpec& arg : args) {
        if (arg.id == id) return &arg;
    }
    return nullptr;
}

// Searches direct subcommands only. The built-in `help` is not in the list; is_command_word and
// help_for match it separately.
const CommandSpec* CommandSpec::find_subcommand(std::string_view sub_name) const {
    for (const CommandSpec& sub : subcommands) {
        if (sub.name == sub_name) return &sub;
    }
    return nullptr;
}

// An id is present when the argument was given, or when finish() filled in its default. A switch
// stores an empty string per occurrence, so for a switch, presence is its value.
bool ParsedArgs::has(std::string_view id) const { return values.find(std::string(id)) != values.end(); }

const std::vector<std::string>* ParsedArgs::get(std::string_view id) const {
    auto it = values.find(std::string(id));
    return it == values.end() ? nullptr : &it->second;
}

// Gives nullopt both when the id is absent and when its value list is empty.
std::optional<std::string> ParsedArgs::first(std::string_view id) const {
    const auto* found = get(id);
    if (found == nullptr || found->empty()) return std::nullopt;
    return found->front();
}

namespace {

// Shared by the Commands list in help, by help_command, and by the candidates for unknown-command
// suggestions, so all three name and describe `help` the same way.
constexpr std::string_view kHelpSubcommand = "help";
constexpr std::string_view kHelpAbout = "Print this help or the help of the given command(s)";

// ANSI styling of the parser's own texts, or none.
struct Styles {
    // When false, every style returns the text unchanged, so styled and unstyled texts are
    // identical.
    bool color = false;
    std::string apply(std::string_view codes, std::string_view text) const {
        if (!color) return std::string(text);
        // Wraps the text in an SGR sequence and a reset; for example, error("error:") gives
        // ESC[1;31m, then error:, then ESC[0m.
        return fmt::format("\x1b[{}m{}\x1b[0m", codes, text);
    }
    std::string heading(std::string_view text) const { return apply("1;4", text); }
    std::string literal(std::string_view text) const { return apply("1", text); }
    std::string error(std::string_view text) const { return apply("1;31", text); }
    std::string good(std::string_view text) const { return apply("32", text); }
    std::string bad(std::string_view text) const { return apply("33", text); }
};

// --- names as the texts show them -------------------------------------------

std::string value_placeholder(const ArgSpec& arg) {
    // An option whose value may be left out shows brackets around the placeholder: value_name WHEN
    // gives "[<WHEN>]".
    if (arg.optional_value) return fmt::format("[<{}>]", arg.value_name);
    return fmt::format("<{}>", arg.value_name);
}

std::string positional_display(const ArgSpec& arg) {
    // A required positional shows as "<PATH>" and an optional one as "[PATH]", with "..." added
    // when it takes several words. The help command's names argument therefore shows as
    // "[COMMAND]...".
    std::string text = arg.required ? fmt::format("<{}>", arg.value_name) : fmt::format("[{}]", arg.value_name);
    if (arg.multiple) text += "...";
    return text;
}

// The argument as errors name it: "--format <FORMAT>", "--no-fail", "<SHELL>".
std::string arg_display(const ArgSpec& arg) {
    if (arg.positional()) return positional_display(arg);
    // The long name is preferred; the short form is used only when there is no long name.
    std::string text = arg.long_name.empty() ? fmt::format("-{}", arg.short_name) : "--" + arg.long_name;
    if (arg.takes_value()) text += " " + value_placeholder(arg);
    return text;
}

}  // namespace

std::string usage_text(const CommandSpec& command, std::string_view path) {
    std::string text(path);
    // Always present because every command accepts -h/--help.
    text += " [OPTIONS]";  // -h/--help at least
    for (const ArgSpec& arg : command.args) {
        if (arg.positional()) text += " " + positional_display(arg);
    }
    if (!command.subcommands.empty()) text += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
    return text;
}

namespace {

// --- help ----------------------------------------------------------------------

struct HelpRow {
    // Padding is measured on this copy, because the escape codes in the styled copy would add
    // bytes that take no columns.
    std::string left;  // unstyled, for the width
    std::string left_styled;
    std::string right;
};

std::string value_notes(const ArgSpec& arg) {
    std::string notes;
    // Produces notes such as " [default: auto] [possible values: auto, always]". The leading space
    // is trimmed later when the help text is empty.
    if (arg.default_value) notes += fmt::format(" [default: {}]", *arg.default_value);
    if (!arg.possible_values.empty() && !arg.values_unlisted) {
        notes += fmt::format(" [possible values: {}]", join(arg.possible_values, ", "));
    }
    return notes;
}

HelpRow option_row(const ArgSpec& arg, const Styles& styles) {
    std::string names;
    std::string styled;
    if (arg.short_name != 0) {
        const std::string short_text = fmt::format("-{}", arg.short_name);
        names = short_text + (arg.long_name.empty() ? "" : ", ");
        styled = styles.literal(short_text) + (arg.long_name.empty() ? "" : ", ");
    } else {
        // Four blanks stand in for "-x, " so that options with only a long name line up with those
        // that also have a short one.
        names = "    ";
        styled = "    ";
    }
    if (!arg.long_name.empty()) {
        names += "--" + arg.long_name;
        styled += styles.literal("--" + arg.long_name);
    }
    if (arg.takes_value()) {
        names += " " + value_placeholder(arg);
        styled += " " + value_placeholder(arg);
    }
    std::string right = arg.help + value_notes(arg);
    // value_notes starts with a space, so with empty help the right column would otherwise begin
    // with a blank.
    return {names, styled, std::string(trim_ascii_white_space_start(right))};
}

HelpRow positional_row(const ArgSpec& arg, const Styles& styles) {
    const std::string display = positional_display(arg);
    std::string right = arg.help + value_notes(arg);
    return {display, styles.literal(display), std::string(trim_ascii_white_space_start(right))};
}

// The parser's own `help` subcommand as its help describes it.
CommandSpec help_command() {
    // Built only for help_for, so that `help help` can resolve and describe itself.
    CommandSpec help;
    help.name = kHelpSubcommand;
    help.about = kHelpAbout;
    ArgSpec names;
    names.id = "command";
    names.value_name = "COMMAND";
    names.multiple = true;
    names.help = "The command whose help to print, and its subcommands";
    help.args.push_back(std::move(names));
    return help;
}

// The id equals the long name. These specs only feed the Options list; parsing intercepts -h,
// --help, -V and --version directly in short_options and long_option.
ArgSpec builtin_flag(char short_name, std::string name, std::string help) {
    ArgSpec arg;
    arg.id = name;
    arg.short_name = short_name;
    arg.long_name = std::move(name);
    arg.help = std::move(help);
    return arg;
}

void append_rows(std::string& out, const std::vector<HelpRow>& rows, std::size_t width) {
    for (const HelpRow& row : rows) {
        std::string line = "  " + row.left_styled;
        // Pads to two spaces past the widest left text: with width 20 and a 6-byte left text, 16
        // spaces come before the right text. Rows with no right text get no trailing blanks. width
        // must be at least every row's left size, or the unsigned subtraction wraps; every caller
        // sets it to that maximum.
        if (!row.right.empty()) line += std::string(width - row.left.size() + 2, ' ') + row.right;
        out += line;
        out += '\n';
    }
}

}  // namespace

std::string render_help(const CommandSpec& command, std::string_view path, bool long_help, bool color) {
    const Styles styles{color};
    std::string out;
    // Shown only in long help, and styled with its own SGR codes when they are given.
    if (long_help && !command.before_long_help.empty()) {
        out += command.before_long_help_style.empty()
                   ? command.before_long_help
                   : styles.apply(command.before_long_help_style, command.before_long_help);
    }
    // Falls back to `about` for short help, or when there is no long_about.
    out += long_help && !command.long_about.empty() ? command.long_about : command.about;
    out += "\n\n";
    out += styles.heading("Usage:") + " " + styles.literal(usage_text(command, path)) + "\n";

    if (!command.subcommands.empty()) {
        std::vector<HelpRow> rows;
        for (const CommandSpec& sub : command.subcommands)
            rows.push_back({sub.name, styles.literal(sub.name), sub.about});
        // The built-in `help` is always listed last among the commands.
        rows.push_back({std::string(kHelpSubcommand), styles.literal(kHelpSubcommand), std::string(kHelpAbout)});
        std::size_t width = 0;
        for (const HelpRow& row : rows) width = std::max(width, row.left.size());
        out += "\n" + styles.heading("Commands:") + "\n";
        append_rows(out, rows, width);
    }

    std::vector<HelpRow> positionals;
    std::vector<HelpRow> options;
    for (const ArgSpec& arg : command.args) {
        if (arg.positional()) positionals.push_back(positional_row(arg, styles));
        else options.push_back(option_row(arg, styles));
    }
    // The short help hints that --help shows more; the long help does not.
    options.push_back(
        option_row(builtin_flag('h', "help", long_help ? "Print help" : "Print help (--help shows more)"), styles));
    if (!command.version.empty()) options.push_back(option_row(builtin_flag('V', "version", "Print version"), styles));
    // One width is shared by Arguments and Options so that both right columns start at the same
    // place.
    std::size_t width = 0;
    for (const HelpRow& row : positionals) width = std::max(width, row.left.size());
    for (const HelpRow& row : options) width = std::max(width, row.left.size());
    if (!positionals.empty()) {
        out += "\n" + styles.heading("Arguments:") + "\n";
        append_rows(out, positionals, width);
    }
    out += "\n" + styles.heading("Options:") + "\n";
    append_rows(out, options, width);
    if (!command.examples.empty()) {
        std::vector<HelpRow> examples;
        // Examples are aligned on their own width, independent of the option rows.
        std::size_t example_width = 0;
        for (const ManualEntry& example : command.examples) {
            examples.push_back({example.term, styles.literal(example.term), example.text});
            example_width = std::max(example_width, example.term.size());
        }
        out += "\n" + styles.heading("Examples:") + "\n";
        append_rows(out, examples, example_width);
    }
    if (!command.examples_note.empty()) out += "\n" + command.examples_note + "\n";
    return out;
}

namespace {

// --- the parse ------------------------------------------------------------------

struct Context {
    // One Context exists per command level. It refers to its spec, so the spec tree must outlive
    // the parse; `parent` links to the enclosing levels.
    const CommandSpec& command;
    // The command path as usage and errors show it: the program name followed by the subcommand
    // names.
    std::string path;  // "kilnar messages"
    const Context* parent = nullptr;
    Styles styles;
};

// Usage errors go to stderr with status 2. The optional note is printed indented on its own line,
// between the message and the usage line.
ParseExit usage_error(const Context& context, std::string_view message, std::string_view note = {}) {
    const Styles& s = context.styles;
    std::string text = s.error("error:") + " " + std::string(message) + "\n";
    if (!note.empty()) text += "\n  " + std::string(note) + "\n";
    text += "\n" + s.heading("Usage:") + " " + s.literal(usage_text(context.command, context.path)) + "\n";
    text += "\nFor more information, try '" + s.literal("--help") + "'.\n";
    return {text, true, 2};
}

std::string suggestion_note(const Context& context, std::string_view suggestion) {
    return fmt::format("did you mean '{}'?", context.styles.good(suggestion));
}

// Help requested by the user goes to stdout with status 0.
ParseExit help_exit(const Context& context, bool long_help) {
    return {render_help(context.command, context.path, long_help, context.styles.color), false, 0};
}

ParseExit unknown_option(const Context& context, std::string_view word, std::string_view name) {
    const std::string message = fmt::format("unknown option '{}'", context.styles.bad(word));
    // foreign_options match the whole word exactly, and their text becomes the note that explains
    // it.
    for (const ManualEntry& foreign : context.command.foreign_options) {
        if (foreign.term == word) return usage_error(context, message, foreign.text);
    }
    // Walks the enclosing commands so that an option given after a subcommand, but defined on a
    // parent, gets a note saying it must come before that subcommand. Hidden aliases count here
    // too.
    for (const Context* up = context.parent; up != nullptr; up = up->parent) {
        for (const ArgSpec& arg : up->command.args) {
            if (!arg.positional() &&
                (arg.long_name == name || (!arg.hidden_alias.empty() && arg.hidden_alias == name))) {
                return usage_error(context, message,
                                   fmt::format("'{}' belongs to '{}' and must come before '{}'",
                                               context.styles.good("--" + std::string(name)), up->path,
                                               context.command.name));
            }
        }
    }
    // Suggestions are drawn from long names and the built-in flags only; hidden aliases and short
    // names are never offered.
    std::vector<std::string_view> candidates;
    for (const ArgSpec& arg : context.command.args) {
        if (!arg.long_name.empty()) candidates.push_back(arg.long_name);
    }
    candidates.emplace_back("help");
    if (!context.command.version.empty()) candidates.emplace_back("version");
    // When nearest_name finds a close candidate, the note suggests it with its dashes restored.
    if (auto best = nearest_name(name, candidates)) {
        return usage_error(context, message, suggestion_note(context, "--" + std::string(*best)));
    }
    return usage_error(context, message);
}

ParseExit unknown_command(const Context& context, std::string_view word) {
    std::vector<std::string_view> candidates;
    for (const CommandSpec& sub : context.command.subcommands) candidates.push_back(sub.name);
    candidates.emplace_back(kHelpSubcommand);
    const std::string message = fmt::format("unknown command '{}'", context.styles.bad(word));
    if (auto best = nearest_name(word, candidates))
        return usage_error(context, message, suggestion_note(context, *best));
    return usage_error(context, message);
}

// The listed form of `value`, or a usage error when the list does not hold it.
std::variant<std::string, ParseExit> check_value(const Context& context, const ArgSpec& arg, std::string_view value) {
    // foreign_value runs first, for any argument; a non-empty note rejects the value even if it
    // appears in the list.
    if (arg.foreign_value != nullptr) {
        if (const std::string note = arg.foreign_value(value); !note.empty()) {
            return usage_error(
                context, fmt::format("invalid value '{}' for '{}'", context.styles.bad(value), arg_display(arg)), note);
        }
    }
    // With no list, any value is accepted exactly as written.
    if (arg.possible_values.empty()) return std::string(value);
    const auto listed = std::find_if(arg.possible_values.begin(), arg.possible_values.end(), [&](const std::string& v) {
        return arg.values_ignore_case ? ascii_iequals(v, value) : v == value;
    });
    // Returns the listed spelling, not the typed one: with values_ignore_case, "Json" matched
    // against a listed "json" yields "json".
    if (listed != arg.possible_values.end()) return *listed;
    // also_accepts lets a value outside the list through unchanged.
    if (arg.also_accepts != nullptr && arg.also_accepts(value)) return std::string(value);
    const std::string message = fmt::format("invalid value '{}' for '{}'", context.styles.bad(value), arg_display(arg));
    std::string note;
    // values_unlisted hides the list from this note, just as value_notes hides it from help.
    if (!arg.values_unlisted) {
        note = "possible values: ";
        for (std::size_t i = 0; i < arg.possible_values.size(); ++i) {
            if (i > 0) note += ", ";
            note += context.styles.good(arg.possible_values[i]);
        }
    }
    const std::vector<std::string_view> values(arg.possible_values.begin(), arg.possible_values.end());
    // When case is ignored, nearest_name receives the upper-cased word, while the list is passed
    // as written.
    const std::string word = arg.values_ignore_case ? ascii_upper(value) : std::string(value);
    if (auto best = nearest_name(word, values)) {
        if (!note.empty()) note += "\n  ";
        note += fmt::format("did you mean '{}'?", context.styles.good(*best));
    }
    return usage_error(context, message, note);
}

class CommandParser {
public:
    // Holds references only, so the context and words must outlive the parser. index_ is reset by
    // each entry point but the other state is not; parse_command_line and early_option_value each
    // build a fresh parser for a single call.
    CommandParser(const Context& context, std::span<const std::string> words) : context_(context), words_(words) {}

    std::variant<ParsedArgs, ParseExit> run() {
        // The words exclude the program path or subcommand name. index_ is a member because take()
        // advances it when it consumes the next word as a value.
        for (index_ = 0; index_ < words_.size(); ++index_) {
            const std::string& word = words_[index_];
            std::optional<ParseExit> exit;
            // After "--", every word is positional, including words that start with "-" or name a
            // subcommand.
            if (only_positionals_) {
                exit = positional(word);
            } else if (word == "--") {
                only_positionals_ = true;
                continue;
            } else if (word.starts_with("--")) {
                exit = long_option(word);
                // Once a positional has been seen, bare words stay positional so that a file named
                // like a subcommand is not misread; an option in between lifts this, so the next
                // bare word may be a subcommand again.
                after_positional_ = false;
            } else if (word.size() > 1 && word[0] == '-') {
                exit = short_options(word);
                after_positional_ = false;
            } else if (!after_positional_ && is_command_word(word)) {
                // Everything after the subcommand word belongs to the child; this level stops
                // reading here.
                return subcommand(word);
            } else {
                exit = positional(word);
            }
            if (exit) return *exit;
        }
        // Reaching the end means no subcommand word was seen, so the long help is printed to
        // stderr with status 2.
        if (context_.command.subcommand_required) {
            // No subcommand word: the command's help is the error text.
            ParseExit exit = help_exit(context_, true);
            exit.to_stderr = true;
            exit.status = 2;
            return exit;
        }
        // Relations and defaults are checked only once every word of this level has been read.
        if (auto exit = finish()) return *exit;
        return std::move(parsed_);
    }

    // The first value of the option `id` among this command's words, read as
    // run() reads them but without checking anything else.
    std::optional<std::string> scan_value(std::string_view id) {
        // Classifies words the same way run() does, but stops at "--" or at the first subcommand
        // word, so only this command's own options are searched. A value-taking option with no
        // usable next word gives nullopt.
        for (index_ = 0; index_ < words_.size(); ++index_) {
            const std::string& word = words_[index_];
            if (word == "--") return std::nullopt;
            if (!looks_like_option(word)) {
                if (!after_positional_ && is_command_word(word)) return std::nullopt;
                after_positional_ = true;
                continue;
            }
            after_positional_ = false;
            const NamedOption named = option_named_by(word);
            const ArgSpec* arg = named.arg;
            // Switches, unknown options and words carrying their own value do not consume the
            // following word.
            if (arg == nullptr || !arg->takes_value() || named.inline_value) {
                if (arg != nullptr && arg->id == id && named.inline_value) return named.inline_value;
                continue;
            }
            // Uses the same rule as take(): the next word is a value unless it looks like an
            // option.
            const bool has_value = index_ + 1 < words_.size() && !looks_like_option(words_[index_ + 1]);
            if (arg->id == id) return has_value ? std::optional<std::string>(words_[index_ + 1]) : std::nullopt;
            // Skips the consumed value so that it is not mistaken for a positional or a
            // subcommand.
            if (has_value) ++index_;
        }
        return std::nullopt;
    }

private:
    // The option an option word names, if known, and the value written in
    // the word itself.
    struct NamedOption {
        const ArgSpec* arg = nullptr;
        std::optional<std::string> inline_value;
    };

    // The option `word` names: a long one, or in a group of short switches
    // the first that takes a value, which takes the rest of the group.
    NamedOption option_named_by(const std::string& word) const {
        NamedOption named;
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            // The name is the text between "--" and "=": "--format=json" gives "format" with
            // inline value "json".
            named.arg = find_long(word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
            if (equals != std::string::npos) named.inline_value = word.substr(equals + 1);
            return named;
        }
        for (std::size_t j = 1; j < word.size() && named.arg == nullptr; ++j) {
            const ArgSpec* found = find_short(word[j]);
            if (found == nullptr) break;
            if (!found->takes_value()) continue;
            named.arg = found;
            if (j + 1 < word.size()) named.inline_value = word.substr(word[j + 1] == '=' ? j + 2 : j + 1);
        }
        return named;
    }

    // `help` counts as a command word only where there are subcommands; elsewhere it is an
    // ordinary positional.
    bool is_command_word(std::string_view word) const {
        return !context_.command.subcommands.empty() &&
               (word == kHelpSubcommand || context_.command.find_subcommand(word) != nullptr);
    }

    const ArgSpec* find_long(std::string_view name) const {
        for (const ArgSpec& arg : context_.command.args) {
            if (arg.positional()) continue;
            // The hidden alias is accepted when parsing but never appears in help or in
            // suggestions.
            if (arg.long_name == name || (!arg.hidden_alias.empty() && arg.hidden_alias == name)) return &arg;
        }
        return nullptr;
    }

    const ArgSpec* find_short(char name) const {
        for (const ArgSpec& arg : context_.command.args) {
            if (arg.short_name == name) return &arg;
        }
        return nullptr;
    }

    std::optional<ParseExit> long_option(const std::string& word) {
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::optional<std::string> inline_value;
        if (equals != std::string::npos) inline_value = word.substr(equals + 1);
        // --help and --version are intercepted only when written without "=value"; "--help=x" goes
        // on to the normal lookup. --version is recognised only when the command has a version.
        if (name == "help" && !inline_value) return help_exit(context_, true);
        if (name == "version" && !inline_value && !context_.command.version.empty()) return version_exit();
        const ArgSpec* arg = find_long(name);
        // The unknown word is reported without its "=value" part.
        if (arg == nullptr) return unknown_option(context_, word.substr(0, equals), name);
        return take(*arg, inline_value);
    }

    std::optional<ParseExit> short_options(const std::string& word) {
        for (std::size_t j = 1; j < word.size(); ++j) {
            const char name = word[j];
            // -h anywhere in a group prints the short help at once, even if earlier letters in the
            // group were already recorded.
            if (name == 'h') return help_exit(context_, false);
            if (name == 'V' && !context_.command.version.empty()) return version_exit();
            const ArgSpec* arg = find_short(name);
            if (arg == nullptr) {
                // The whole character, not its first byte.
                const std::string shown = "-" + word.substr(j, std::max<std::size_t>(1, utf8_char_length(word, j)));
                return unknown_option(context_, shown, shown.substr(1));
            }
            // Switches in a group are recorded one by one. The first option that takes a value
            // ends the group, taking the rest of the word or the next word as its value.
            if (!arg->takes_value()) {
                if (auto exit = take(*arg, std::nullopt)) return exit;
                continue;
            }
            std::optional<std::string> rest;
            // "-fjson" and "-f=json" both give "json". A bare "-f" leaves rest empty, so take()
            // reads the next word instead.
            if (j + 1 < word.size()) rest = word.substr(word[j + 1] == '=' ? j + 2 : j + 1);
            return take(*arg, rest);
        }
        return std::nullopt;
    }

    // Note that a value such as "-1" looks like an option, so it cannot be passed as a separate
    // next word; it has to be written inline.
    static bool looks_like_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

    // Records one occurrence of `arg`, taking its value from `inline_value`
    // or from the next word.
    std::optional<ParseExit> take(const ArgSpec& arg, std::optional<std::string> inline_value) {
        // A non-list argument may appear only once; a list argument accumulates values across
        // occurrences.
        if (!arg.list && given_.contains(arg.id)) {
            return usage_error(context_, fmt::format("'{}' cannot be given more than once", arg_display(arg)));
        }
        given_.insert(arg.id);
        // Creating the entry up front is what records a switch's presence.
        auto& values = parsed_.values[arg.id];
        if (!arg.takes_value()) {
            if (inline_value) return usage_error(context_, fmt::format("'--{}' takes no value", arg.long_name));
            values.emplace_back();
            return std::nullopt;
        }
        std::string value;
        if (inline_value) {
            value = *inline_value;
        } else if (index_ + 1 < words_.size() && !looks_like_option(words_[index_ + 1])) {
            value = words_[++index_];
        } else if (arg.optional_value) {
            // An option whose value may be left out takes missing_value when none follows.
            value = arg.missing_value;
        } else {
            return usage_error(context_, fmt::format("a value is needed for '{}'", arg_display(arg)));
        }
        if (!arg.list) return add_value(arg, value, values);
        // Blanks around a piece are no part of it ("DF001, DF002").
        for (std::string_view piece : split(value, ',')) {
            if (auto exit = add_value(arg, trim_ascii_white_space(piece), values)) return exit;
        }
        return std::nullopt;
    }

    // Stores the listed form returned by check_value, not necessarily the text as typed.
    std::optional<ParseExit> add_value(const ArgSpec& arg, std::string_view value, std::vector<std::string>& values) {
        auto checked = check_value(context_, arg, value);
        if (auto* exit = std::get_if<ParseExit>(&checked)) return std::move(*exit);
        values.push_back(std::get<std::string>(std::move(checked)));
        return std::nullopt;
    }

    // Fills positionals in declaration order. A single positional takes one word; a multiple
    // positional takes every later word. When none is left, the word is reported as an unknown
    // command (with a suggestion) if this command has subcommands, or as unexpected otherwise.
    std::optional<ParseExit> positional(const std::string& word) {
        after_positional_ = true;
        for (const ArgSpec& arg : context_.command.args) {
            if (!arg.positional() || (given_.contains(arg.id) && !arg.multiple)) continue;
            given_.insert(arg.id);
            return add_value(arg, word, parsed_.values[arg.id]);
        }
        if (!context_.command.subcommands.empty()) return unknown_command(context_, word);
        return usage_error(context_, fmt::format("unexpected argument '{}'", context_.styles.bad(word)));
    }

    std::variant<ParsedArgs, ParseExit> subcommand(const std::string& word) {
        // The child receives only the words after the subcommand, with this context as its parent.
        const auto rest = words_.subspan(index_ + 1);
        if (word == kHelpSubcommand) return help_for(rest);
        // Cannot be null here: is_command_word matched the word, and `help` was handled on the
        // line above.
        const CommandSpec& sub = *context_.command.find_subcommand(word);
        const Context sub_context{sub, context_.path + " " + sub.name, &context_, context_.styles};
        auto result = CommandParser(sub_context, rest).run();
        // The child's errors are reported before this level's own checks run in finish().
        if (auto* exit = std::get_if<ParseExit>(&result)) return std::move(*exit);
        if (auto exit = finish()) return *exit;
        parsed_.subcommand = word;
        parsed_.sub = std::make_unique<ParsedArgs>(std::get<ParsedArgs>(std::move(result)));
        return std::move(parsed_);
    }

    // `help [COMMAND]...`: the long help of the named command, `help` itself
    // included; -h or --help among the names asks for the short or long help
    // of the command named so far.
    ParseExit help_for(std::span<const std::string> names) const {
        // Built once and kept, since `sub` may point at it.
        static const CommandSpec help = help_command();
        const CommandSpec* command = &context_.command;
        std::string path = context_.path;
        for (const std::string& name : names) {
            if (name == "-h" || name == "--help") {
                return {render_help(*command, path, name == "--help", context_.styles.color), false, 0};
            }
            const CommandSpec* sub = command->find_subcommand(name);
            // `help` resolves only under a command that has subcommands, which matches where it is
            // listed.
            if (sub == nullptr && name == kHelpSubcommand && !command->subcommands.empty()) sub = &help;
            if (sub == nullptr) {
                const Context at{*command, path, nullptr, context_.styles};
                return unknown_command(at, name);
            }
            command = sub;
            path += " " + sub->name;
        }
        return {render_help(*command, path, true, context_.styles.color), false, 0};
    }

    ParseExit version_exit() const {
        std::string text = fmt::format("{} {}\n", context_.command.name, context_.command.version);
        if (!context_.command.copyright.empty()) text += context_.command.copyright + "\n";
        return {std::move(text), false, 0};
    }

    // Checks that need every argument: required positionals, relations,
    // a required subcommand; then fills in defaults.
    std::optional<ParseExit> finish() {
        for (const ArgSpec& arg : context_.command.args) {
            const auto given = [&](const std::string& id) { return given_.contains(id); };
            if (arg.positional() && arg.required && !given_.contains(arg.id) &&
                std::none_of(arg.required_unless_ids.begin(), arg.required_unless_ids.end(), given)) {
                return usage_error(context_, fmt::format("missing required argument '{}'", arg_display(arg)));
            }
        }
        for (const ArgSpec& arg : context_.command.args) {
            if (!given_.contains(arg.id)) continue;
            for (const std::string& needed : arg.requires_ids) {
                if (given_.contains(needed)) continue;
                return usage_error(context_, fmt::format("'{}' needs '{}'", arg_display(arg),
                                                         arg_display(*context_.command.find_arg(needed))));
            }
            for (const std::string& other : arg.conflicts_ids) {
                if (!given_.contains(other)) continue;
                return usage_error(context_, fmt::format("'{}' cannot be used with '{}'", arg_display(arg),
                                                         arg_display(*context_.command.find_arg(other))));
            }
        }
        for (const ArgSpec& arg : context_.command.args) {
            // Defaults are filled in after the relation checks and are not added to given_, so a
            // defaulted argument never satisfies requires and never triggers conflicts.
            if (arg.default_value && !given_.contains(arg.id)) parsed_.values[arg.id] = {*arg.default_value};
        }
        return std::nullopt;
    }

    const Context& context_;
    std::span<const std::string> words_;
    std::size_t index_ = 0;
    // Set by "--"; stays set for the rest of this level.
    bool only_positionals_ = false;
    bool after_positional_ = false;
    // Ids actually given on the command line, kept separately from parsed_.values, which also
    // receives defaults.
    std::set<std::string> given_;
    ParsedArgs parsed_;
};

}  // namespace

std::variant<ParsedArgs, ParseExit> parse_command_line(const CommandSpec& root, std::span<const std::string> args,
                                                       bool color) {
    // The program path is cut to its last '/' component, so "./bin/tool" shows as "tool". The root
    // name is used instead when there are no arguments or the path ends in '/'.
    std::string program = root.name;
    if (!args.empty()) {
        const std::string& first = args.front();
        const std::size_t slash = first.find_last_of('/');
        program = slash == std::string::npos ? first : first.substr(slash + 1);
        if (program.empty()) program = root.name;
    }
    const Context context{root, program, nullptr, Styles{color}};
    return CommandParser(context, args.empty() ? args : args.subspan(1)).run();
}

std::optional<std::string> early_option_value(const CommandSpec& root, std::span<const std::string> args,
                                              std::string_view id) {
    // Uses the root name, no color and no styling, because the scan never produces any text.
    const Context context{root, root.name, nullptr, Styles{}};
    return CommandParser(context, args.empty() ? args : args.subspan(1)).scan_value(id);
}

}  // namespace kilnar
