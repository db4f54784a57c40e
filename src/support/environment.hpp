#pragma once
// Reading the process environment. Values are the bytes as the environment
// holds them; callers decide what invalid UTF-8 means to them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kilnar {

std::optional<std::string> environment_variable(std::string_view name);

// Every variable as (name, value), in the environment's own order.
std::vector<std::pair<std::string, std::string>> environment_variables();

}  // namespace kilnar
