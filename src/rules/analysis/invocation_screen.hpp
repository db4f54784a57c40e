#pragma once
// Which commands of a fixed list a script may invoke, found in one pass for
// the whole list: a screen before script_invokes_command, which may say
// "maybe" wrongly but never "no" wrongly.
#include <bitset>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/quoted_text.hpp"

namespace kilnar {

// The commands of a fixed list that a script may invoke, found in one pass
// for the whole list instead of one search per name. Where
// `script_invokes_command` accepts a name, the bytes around it are white
// space, ";", "&", "|", "(", "!" or the script's ends, so only a word
// between such bytes (any byte outside ASCII and the backslash of an escaped
// line break also count as one: a superset) can be an invocation. A script holding "=(" (arrays, which the command
// check masks first) is not screened: every command may be invoked.
//     static const InvocationScreen screen = InvocationScreen::of(commands);
//     const InvocationScreen::Bits maybe = screen.candidates(script);
//     if (maybe[i] && script_invokes_command(script, commands[i])) ...
//
// For a RUN, `candidates_in_run` answers from one pass over its script that
// every screen of the file shares (while a LintScope is open): that pass
// looks for the words of a fixed list of command names that checks screen
// for (`shared_screen_names`), so the script is read once, not once per check.
class InvocationScreen {
public:
    static constexpr std::size_t kMaxCommands = 32;
    using Bits = std::bitset<kMaxCommands>;

    // At most kMaxCommands names, none empty.
    explicit InvocationScreen(std::vector<std::string_view> names);
    // The names of the commands, in their order.
    static InvocationScreen of(std::span<const ShellCommand> commands);
    static std::vector<std::string_view> names_of(std::span<const ShellCommand> commands);

    // Bit i set: the script may invoke names[i].
    Bits candidates(std::string_view script) const;

    // `candidates(script)` or more, for a `script` whose words are all words
    // of `run_script_text(run)`: that text itself, the RUN's arguments alone,
    // or either with some white-space separated words blanked.
    Bits candidates_in_run(const Instruction& run, std::string_view script) const;

private:
    std::vector<std::string> names_;
    std::vector<std::size_t> shared_index_;  // each name's place in the shared list, when all have one
    std::size_t shortest_ = 0;
    std::size_t longest_ = 0;
    ByteSet first_bytes_{""};
};

// Where a check that screens RUN scripts keeps its command names: declared
// at namespace scope beside the check's table, so that the shared pass looks
// for those names too and the check's screen shares it.
//     const SharedScreenTable kSharedShells([] { return InvocationScreen::names_of(shells()); });
class SharedScreenTable {
public:
    using Names = std::vector<std::string_view> (*)();

    explicit SharedScreenTable(Names names) noexcept : names_(names), next_(first_) { first_ = this; }
    SharedScreenTable(const SharedScreenTable&) = delete;
    SharedScreenTable& operator=(const SharedScreenTable&) = delete;

    static const SharedScreenTable* first() { return first_; }
    const SharedScreenTable* next() const { return next_; }
    std::vector<std::string_view> names() const { return names_(); }

private:
    static inline constinit const SharedScreenTable* first_ = nullptr;
    Names names_;
    const SharedScreenTable* next_;
};

// The command names whose words the shared pass over a RUN script looks
// for: those of every SharedScreenTable, each once. Built on first use (after
// static initialisation); an InvocationScreen whose names are all here
// shares that pass.
std::span<const std::string> shared_screen_names();

// Bit i set: a word between the bytes that can stand around an invocation
// (see InvocationScreen) is shared_screen_names()[i]; all set when the text
// holds "=(".
using SharedScreenBits = std::bitset<64>;
SharedScreenBits shared_screen_words(std::string_view script);

// `shared_screen_words(run_script_text(run))`, found once per RUN while a
// LintScope for its file is open.
SharedScreenBits run_shared_screen_words(const Instruction& run);

}  // namespace kilnar
