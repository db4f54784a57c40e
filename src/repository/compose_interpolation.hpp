#pragma once
// The variable interpolation that Compose applies to a build context or
// Dockerfile path: "$NAME", "${NAME}", the default and alternative forms
// ("${NAME:-word}", "${NAME-word}", "${NAME:+word}", "${NAME+word}"), the
// required forms ("${NAME:?word}", "${NAME?word}") and "$$" for a dollar;
// then a leading "~" or "~/" becomes HOME.
//
// A value that cannot be resolved (an unset variable where one is needed, a
// failed "?" form, an unclosed brace, an empty name, an unknown operator, a
// lone "$") gives nothing as a whole. Words after an operator are taken
// literally; braces do not nest.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kilnar {

using ComposeVariables = std::map<std::string, std::string, std::less<>>;

// `home` is the HOME of the process environment (none when unset).
std::optional<std::string> interpolate_compose_value(std::string_view text, const ComposeVariables& variables,
                                                     std::optional<std::string_view> home);

}  // namespace kilnar
