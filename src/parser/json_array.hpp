#pragma once
// Reads a JSON array of strings, reporting errors in the wording and at the
// positions of the usual Rust JSON reader ("<description> at line L column C").
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

Result<std::vector<std::string>> read_json_string_array(std::string_view text);

}  // namespace kilnar
