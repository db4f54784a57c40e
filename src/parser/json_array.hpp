#pragma once
// Reads a JSON array of strings, reporting errors as "<description> at line L
// column C", with the descriptions and positions exec-form errors carry.
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

Result<std::vector<std::string>> read_json_string_array(std::string_view text);

}  // namespace kilnar
