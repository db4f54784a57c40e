#pragma once
// The configured ShellCheck mode.
#include <optional>
#include <string>
#include <string_view>

#include "records/run_modes.hpp"
#include "support/error.hpp"

namespace kilnar {

// "Unknown ShellCheck mode '{text}'; expected off, auto, or required".
Error shellcheck_mode_error(std::string_view text);

// None means off; names are compared without regard to ASCII case.
Result<ShellcheckMode> parse_shellcheck_mode(const std::optional<std::string>& text);

}  // namespace kilnar
