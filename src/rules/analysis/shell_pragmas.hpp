#pragma once
// Which shell a `# hadolint shell=NAME` comment declares. Files written for
// Hadolint carry it in place of a SHELL instruction (typically in Windows
// stages, `# hadolint shell=powershell`), and it counts as that instruction
// would: it declares the program that runs the RUN instructions of its
// stage from the instruction after it on. The comment counts on a line of
// its own outside any instruction; when the next instruction is a FROM, it
// declares the shell of the stage that FROM starts. One before the first
// FROM declares the shell of every stage that does not declare its own.
//
// Typical use in a stage walk:
//     const ShellPragmas pragmas(source, instructions);
//     for (std::size_t i = 0; i < instructions.size(); ++i) {
//         ... a FROM starts its stage ...
//         if (const auto program = pragmas.declared_before(i)) ... as SHELL [program] ...
//         ... the instruction itself ...
//     }
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

class ShellPragmas {
public:
    // Reads the text only when it holds "hadolint".
    ShellPragmas(std::string_view source, const std::vector<Instruction>& instructions);

    // The program the last pragma before instruction `index` (and after the
    // instruction before it) names; none without one. Views into the source.
    std::optional<std::string_view> declared_before(std::size_t index) const;
    bool empty() const { return declared_.empty(); }

private:
    void spread_file_wide_pragma(const std::vector<Instruction>& instructions);

    std::vector<std::pair<std::size_t, std::string_view>> declared_;  // by instruction index, ascending
};

// The program named by one line, when it is a shell pragma: "#", "hadolint",
// "shell=" and one word, blanks allowed between the first three.
std::optional<std::string_view> shell_pragma_program(std::string_view line);

}  // namespace kilnar
