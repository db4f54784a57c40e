// The manual page, generated from a CommandSpec like the help and the
// completion scripts, so that the three cannot drift apart.
//
// The page is plain man(7) roff. Texts of the definition are escaped here:
// a backslash, a control character at a line start, non-ASCII characters
// (as \[uXXXX], which every formatter reads whatever the input encoding) and
// the dashes of option names, which must stay minus signs when copied.
#include <fmt/format.h>

#include <algorithm>

#include "cli/command_line.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// The parser's own `help` subcommand, as its help describes it.
constexpr std::string_view kHelpCommandAbout = "Print this help or the help of the given command(s)";

// A dash that starts a word, or follows such a dash, introduces an option:
// roff's minus sign. A dash inside a word ("comma-separated") is a hyphen.
bool option_dash(std::string_view text, std::size_t pos) {
    if (pos == 0) return true;
    const char before = text[pos - 1];
    return before == ' ' || before == '(' || before == '[' || before == '`' || before == '"' || before == '-' ||
           before == '/' || before == '=';
}

// A word with a hyphen inside, such as a file or option name, must not be
// broken there at a line end.
bool hyphen_inside_word(std::string_view text, std::size_t start) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    return text.substr(start, end - start).find('-', 1) != std::string_view::npos;
}

// One line of running text as roff reads it. The text holds no line break.
std::string roff_escaped(std::string_view text) {
    std::string out;
    if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if ((pos == 0 || text[pos - 1] == ' ') && hyphen_inside_word(text, pos)) out += "\\%";
        if (static_cast<unsigned char>(c) >= 0x80) {
            const DecodedChar decoded = decode_utf8(text, pos);
            out += fmt::format("\\[u{:04X}]", static_cast<std::uint32_t>(decoded.code_point));
            pos += decoded.length;
            continue;
        }
        if (c == '\\') out += "\\e";
        else if (c == '-' && option_dash(text, pos)) out += "\\-";
        else out += c;
        ++pos;
    }
    return out;
}

std::string bold(std::string_view text) { return "\\fB" + roff_escaped(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff_escaped(text) + "\\fR"; }

// A quoted macro argument: a double quote inside one is written twice.
std::string macro_argument(std::string_view text) {
    return fmt::format("\"{}\"", replace_all(roff_escaped(text), "\"", "\"\""));
}

// A description of several lines: paragraphs at empty lines; a block of
// lines indented by two blanks (an example) keeps its lines as they are.
void append_description(std::string& out, std::string_view text) {
    const std::vector<std::string_view> lines = split(text, '\n');
    bool first_paragraph = true;
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].empty()) {
            ++i;
            continue;
        }
        if (!first_paragraph) out += ".PP\n";
        first_paragraph = false;
        const bool example = lines[i].starts_with("  ");
        if (example) out += ".RS 4\n.nf\n";
        for (; i < lines.size() && !lines[i].empty() && lines[i].starts_with("  ") == example; ++i) {
            out += roff_escaped(example ? lines[i].substr(2) : lines[i]);
            out += '\n';
        }
        if (example) out += ".fi\n.RE\n";
    }
}

// An argument as a relation names it: "--baseline", or a positional's "RULE".
std::string arg_name(const CommandSpec& command, const std::string& id) {
    const ArgSpec* arg = command.find_arg(id);
    if (arg == nullptr) return id;
    return arg->positional() ? arg->value_name : "--" + arg->long_name;
}

// The tag line of an option: "-f, --format FORMAT", "--from-hadolint [PATH]".
std::string option_tag(const ArgSpec& arg) {
    std::vector<std::string> names;
    if (arg.short_name != 0) names.push_back(bold(std::string("-") + arg.short_name));
    if (!arg.long_name.empty()) names.push_back(bold("--" + arg.long_name));
    std::string tag = join(names, ", ");
    if (arg.takes_value()) {
        const std::string value = italic(arg.value_name);
        tag += arg.optional_value ? fmt::format(" [{}]", value) : " " + value;
    }
    return tag;
}

std::string positional_tag(const ArgSpec& arg) {
    std::string tag = italic(arg.value_name);
    if (arg.multiple) tag += "...";
    return tag;
}

// The lines under an argument's tag: its help, then what the definition
// says of its values and its relations to other options.
void append_arg_body(std::string& out, const CommandSpec& command, const ArgSpec& arg) {
    std::vector<std::string> notes;
    if (!arg.help.empty()) notes.push_back(roff_escaped(arg.help));
    if (!arg.possible_values.empty() && !arg.values_unlisted) {
        std::vector<std::string> values;
        for (const std::string& value : arg.possible_values) values.push_back(bold(value));
        notes.push_back("Possible values: " + join(values, ", ") + ".");
    }
    if (arg.values_ignore_case) notes.push_back("Letter case does not matter.");
    for (const std::string& id : arg.required_unless_ids) {
        notes.push_back("Not needed with " + bold(arg_name(command, id)) + ".");
    }
    if (arg.default_value) notes.push_back("Default: " + bold(*arg.default_value) + ".");
    if (arg.optional_value) notes.push_back("Without a value: " + bold(arg.missing_value) + ".");
    if (arg.list) notes.push_back("May be given more than once; each value is split at commas.");
    for (const std::string& id : arg.requires_ids) notes.push_back("Requires " + bold(arg_name(command, id)) + ".");
    for (const std::string& id : arg.conflicts_ids) {
        notes.push_back("Cannot be combined with " + bold(arg_name(command, id)) + ".");
    }
    out += join(notes, "\n.br\n");
    out += '\n';
}

void append_entry(std::string& out, std::string_view tag, std::string_view body) {
    out += ".TP\n";
    out += tag;
    out += '\n';
    out += body;
    out += '\n';
}

// The arguments of one command, positionals first, as a tagged list; the
// parser's own flags close the root's list.
void append_args(std::string& out, const CommandSpec& command, bool with_builtin_flags) {
    for (bool positional : {true, false}) {
        for (const ArgSpec& arg : command.args) {
            if (arg.positional() != positional) continue;
            // A positional with nothing to say beyond its name is in the synopsis.
            if (positional && arg.help.empty() && arg.possible_values.empty()) continue;
            out += fmt::format(".TP\n{}\n", positional ? positional_tag(arg) : option_tag(arg));
            append_arg_body(out, command, arg);
        }
    }
    if (!with_builtin_flags) return;
    append_entry(out, bold("-h") + ", " + bold("--help"),
                 "Print help: a summary with " + bold("-h") + ", the long help with " + bold("--help") + ".");
    if (!command.version.empty()) append_entry(out, bold("-V") + ", " + bold("--version"), "Print version");
}

// Every command below the root, depth first, each under its usage line.
void append_commands(std::string& out, const CommandSpec& command, const std::string& path) {
    for (const CommandSpec& sub : command.subcommands) {
        const std::string sub_path = path + " " + sub.name;
        out += ".SS " + macro_argument(usage_text(sub, sub_path)) + "\n";
        append_description(out, sub.long_about.empty() ? sub.about : sub.long_about);
        if (!sub.args.empty()) {
            out += ".PP\n";
            append_args(out, sub, false);
        }
        append_commands(out, sub, sub_path);
    }
    if (command.subcommands.empty()) return;
    out += ".SS " + macro_argument(path + " help [COMMAND]...") + "\n";
    out += roff_escaped(kHelpCommandAbout) + ".\n";
}

void append_entries(std::string& out, std::string_view heading, const std::vector<ManualEntry>& entries) {
    if (entries.empty()) return;
    out += ".SH " + macro_argument(heading) + "\n";
    for (const ManualEntry& entry : entries) append_entry(out, bold(entry.term), roff_escaped(entry.text));
}

}  // namespace

std::string man_page(const CommandSpec& root) {
    std::string out;
    out += ".\\\" The manual page of " + root.name + ", generated from its command definition.\n";
    out += ".TH " + macro_argument(ascii_upper(root.name)) + " 1 \"\" " +
           macro_argument(root.name + (root.version.empty() ? "" : " " + root.version)) + " \"User Commands\"\n";
    // Option names must not be hyphenated, nor the lines spread out to the margin.
    out += ".nh\n.ad l\n";
    out += ".SH NAME\n" + roff_escaped(root.name) + " \\- " + roff_escaped(root.about) + "\n";
    out += ".SH SYNOPSIS\n";
    out += bold(usage_text(root, root.name)) + "\n";
    out += ".SH DESCRIPTION\n";
    append_description(out, root.long_about.empty() ? root.about : root.long_about);
    out += ".SH OPTIONS\n";
    append_args(out, root, true);
    if (!root.subcommands.empty()) {
        out += ".SH COMMANDS\n";
        append_commands(out, root, root.name);
    }
    append_entries(out, "EXAMPLES", root.examples);
    if (!root.examples_note.empty()) out += ".PP\n" + roff_escaped(root.examples_note) + "\n";
    append_entries(out, "EXIT STATUS", root.exit_statuses);
    append_entries(out, "ENVIRONMENT", root.environment);
    append_entries(out, "FILES", root.files);
    if (!root.see_also.empty()) {
        std::vector<std::string> references;
        for (const std::string& page : root.see_also) {
            const std::size_t open = page.find('(');
            references.push_back(
                open == std::string::npos ? bold(page) : bold(page.substr(0, open)) + roff_escaped(page.substr(open)));
        }
        out += ".SH \"SEE ALSO\"\n" + join(references, ",\n") + "\n";
    }
    if (!root.copyright.empty()) {
        out += ".SH COPYRIGHT\n";
        append_description(out, root.copyright);
    }
    return out;
}

}  // namespace kilnar
