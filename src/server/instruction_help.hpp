#pragma once
// The instructions and their flags as the editing features describe them:
// a short text of our own for each, and the snippet completion inserts.
#include <span>
#include <string_view>

namespace kilnar {

struct FlagHelp {
    std::string_view name;     // without the leading "--"
    std::string_view snippet;  // what completion inserts after "--"
    std::string_view text;
};

struct InstructionHelp {
    std::string_view keyword;  // upper case
    std::string_view snippet;  // the whole instruction, with placeholders
    std::string_view text;
    std::span<const FlagHelp> flags;
};

// Every instruction, in alphabetical order.
std::span<const InstructionHelp> instruction_helps();

// The instruction of `keyword` (any ASCII case), if it is one.
const InstructionHelp* find_instruction_help(std::string_view keyword);

// The flag `name` of an instruction, if it has it.
const FlagHelp* find_flag_help(const InstructionHelp& instruction, std::string_view name);

}  // namespace kilnar
