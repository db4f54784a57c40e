#pragma once
// Whether a text names a ShellCheck check.
#include <string_view>

namespace kilnar {

// "SC" and four ASCII digits, the letters in any ASCII case: a ShellCheck
// code, which selections, skips, suppressions and the Hadolint import take
// beside the catalogue identifiers.
bool is_shellcheck_code(std::string_view id);

}  // namespace kilnar
