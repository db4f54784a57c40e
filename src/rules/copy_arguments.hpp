#pragma once
// The sources and destination of a COPY instruction.
#include <string>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// The argument texts of a COPY in order, the last one the destination: the
// strings of a JSON array, otherwise the unquoted values of the words after
// the leading flag words.
std::vector<std::string> copy_arguments(const Instruction& copy);

}  // namespace kilnar
