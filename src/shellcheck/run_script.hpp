#pragma once
// The shell scripts of a file's RUN instructions, as ShellCheck reads them.
//
// One walk over the instruction list follows each build stage's shell (FROM,
// SHELL), collects the variable names ENV and ARG declare, and turns every
// shell-form RUN of a stage whose shell ShellCheck knows into a RunScript:
// a prelude of "export NAME" lines (so declared names count as set), the
// script text, and a map from each script line back to the Dockerfile.
//
// Offsets are byte offsets into the whole Dockerfile text; lines and columns
// are 1-based, columns counted in bytes. Exec-form RUNs and stages under
// other shells (pwsh, cmd, zsh, ...) are passed over silently.
//
// Typical use:
//     walk_run_scripts(text, instructions, [&](AnalysedRun run) {
//         ... analyse run.script ...;
//         return true;                       // false ends the walk
//     });
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// Where one script line starts in the Dockerfile.
struct ScriptLine {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    friend bool operator==(const ScriptLine&, const ScriptLine&) = default;
};

// One entry per line of the script text, prelude lines not included.
using ScriptLineMap = std::vector<ScriptLine>;

struct RunScript {
    std::string script;  // the prelude, then the script text
    ScriptLineMap line_map;
    std::string_view shell;  // "sh", "bash", "dash" or "ksh"
    std::uint64_t prelude_lines = 0;

    friend bool operator==(const RunScript&, const RunScript&) = default;
};

// One analysable RUN: its script, the instruction's line, and whether the
// stage's sh is the ash dialect (BusyBox, Alpine, an ash SHELL).
struct AnalysedRun {
    RunScript script;
    std::uint64_t line = 0;
    bool ash_dialect = false;
};

// Calls `visit` for every analysable RUN in file order, until it returns false.
void walk_run_scripts(std::string_view text, const std::vector<Instruction>& instructions,
                      const std::function<bool(AnalysedRun)>& visit);

// The same, collected.
std::vector<AnalysedRun> run_scripts(std::string_view text, const std::vector<Instruction>& instructions);

// The prelude for `names` (ascending byte order, as a set keeps them), then `script`.
std::string build_script_prelude(std::string_view script, const std::set<std::string>& names);
// One "export NAME\n" line per name; empty for no names.
std::string format_export_lines(const std::vector<std::string>& names);
void append_export_lines(std::string& prelude, const std::vector<std::string>& names);

// A non-empty ASCII name: a letter or "_", then letters, digits or "_".
bool is_shell_variable_name(std::string_view text);

// The names of the NAME=value words (text before the first "="), in order,
// those that are shell variable names.
std::vector<std::string> assignment_names(const WordList& words);

// One entry per body line; with `<<-` each entry points past the line's leading tabs.
ScriptLineMap heredoc_line_map(std::string_view text, const Heredoc& heredoc);

}  // namespace kilnar
