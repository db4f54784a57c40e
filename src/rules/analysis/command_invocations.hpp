#pragma once
// Whether a script runs a command, and where: a command name at a command
// position (the script's start, after a separator, a line feed or "(", after
// a keyword such as `then`, or after "!"). The yes-or-no question is
// case-sensitive and takes no prefix (script_invokes_command); locating the
// command word in an instruction's `raw` text is caseless and lets `sudo`,
// `env` and NAME=value words stand before it (command_invocation_span).
// Many names over one script: screen them first (invocation_screen.hpp).
//
// Command names are given as ShellCommand values, which compile their two
// patterns once: hold them in function-local statics or static tables, e.g.
//     static const ShellCommand sudo("sudo");
//     if (script_invokes_command(script, sudo)) ...
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/byte_range.hpp"
#include "support/regex.hpp"

namespace kilnar {

// How command names are compared: exactly, as the shell runs them, or
// caselessly, as some rules look for them in an instruction's raw text.
enum class NameCase { Exact, Ignored };

// The words of a fixed list of command names that stand at a command
// position as command_invocation_span reads one (positions, then NAME=value
// words, sudo and env prefixes), each followed by white space or a line end.
// Search a masked text (command_search_text, or a script with its arrays
// masked and escaped line breaks blanked) where line starts matter. Given a
// command segment as the whole text, its start is a command position.
//     static constexpr std::string_view names[] = {"apt-get", "apt"};
//     static const CommandWordPattern apt(names, NameCase::Exact);
//     for (auto word = apt.find(text); word; word = apt.find(text, word->end)) ...
class CommandWordPattern {
public:
    // Names not empty.
    CommandWordPattern(std::span<const std::string_view> names, NameCase name_case);

    // The word of the first match that starts at or after `from`: its byte
    // range in `text`.
    std::optional<ByteRange> find(std::string_view text, std::size_t from = 0) const;

private:
    Regex pattern_;
};

// A command name with its compiled patterns.
class ShellCommand {
public:
    explicit ShellCommand(std::string_view name);

    const std::string& name() const { return name_; }

private:
    friend bool script_invokes_command(std::string_view script, const ShellCommand& command);
    friend Span command_invocation_span(std::string_view source, const Instruction& instruction,
                                        const ShellCommand& command);

    std::string name_;
    Regex at_command_position_;      // used by script_invokes_command
    CommandWordPattern invocation_;  // used by command_invocation_span, caseless
};

// True when the script (multi-line arrays masked, escaped line breaks
// blanked) runs the command at a command position: at the very start of the
// script, after one of ; & | ( or a line feed (white space allowed), after
// then/do/if/elif/while/until and white space, or after "!". The name must be
// followed by white space or the end of the script. Case-sensitive. `sudo apt-get` and `env X=1 apt-get`
// do NOT invoke "apt-get" in this sense; `echo curl` does not invoke "curl".
bool script_invokes_command(std::string_view script, const ShellCommand& command);

// An instruction's `raw` text as command_invocation_span searches it, of the
// same length: multi-line arrays and comment lines masked, and the line
// breaks that start no command blanked (blank_continued_line_breaks).
std::string command_search_text(const Instruction& instruction);

// The span of the command word of the first invocation of the command in the
// instruction's `raw` text (multi-line arrays and comment lines masked, line
// breaks that do not start a command blanked by blank_continued_line_breaks),
// else the instruction's whole `span`. Case-insensitive; command positions are
// those above plus after the RUN keyword and its --flags, after ")" and at a
// line start that survives the blanking; NAME=value words, then a
// `sudo [-opts]` and then an `env`/`/usr/bin/env` prefix with options and
// NAME=value words may stand before the command.
Span command_invocation_span(std::string_view source, const Instruction& instruction, const ShellCommand& command);

}  // namespace kilnar
