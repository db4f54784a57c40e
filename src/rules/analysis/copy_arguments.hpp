#pragma once
// The sources and destination of a COPY instruction, and its `--from` stage
// or image reference.
#include <optional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// The argument texts of a COPY (or an ADD, whose arguments read the same) in
// order, the last one the destination: the strings of a JSON array,
// otherwise the unquoted values of the words after the leading flag words,
// as the builder removes quotes before it reads a path. Views of the
// instruction's records.
std::vector<std::string_view> copy_arguments(const Instruction& copy);

// The first argument of a COPY or ADD (its first source, or its only word),
// quotes removed as in copy_arguments; a "--" that ends the flags is passed
// by as the builder does. None when no argument is left.
std::optional<std::string_view> first_copy_argument(const Instruction& copy);

// Whether `test` accepts one of the texts copy_arguments gives, tried in
// order without copying them.
template <typename Test>
bool any_copy_argument(const Instruction& copy, Test test) {
    if (copy.exec_form.is_json()) {
        for (const std::string_view argument : copy.exec_form.json) {
            if (test(argument)) return true;
        }
        return false;
    }
    for (std::size_t i = copy.flags.size(); i < copy.words.size(); ++i) {
        if (test(std::string_view(copy.words[i].value))) return true;
    }
    return false;
}

// The first flag named "from" (flag names are lower-cased by the parser):
// only that one counts. Null when there is none.
const InstructionFlag* first_from_flag(const Instruction& copy);

// Whether a `--from` value numbers a stage: an optional "+" and decimal
// digits whose value fits in 64 bits.
bool is_stage_index(std::string_view reference);

}  // namespace kilnar
