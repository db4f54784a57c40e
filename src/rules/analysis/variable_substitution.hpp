#pragma once
// A text with the defaults of build arguments and environment variables put
// in place of its $NAME and ${NAME} references, as the builder would expand
// them before it reads a FROM image or an ADD source.
//
// Typical use:
//     VariableDefaults defaults = ...;            // NAME -> default, as declared
//     std::size_t budget = substitution_budget(source);
//     if (auto text = substitute_variables(word, defaults, budget, UnknownNames::Fail)) ...
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

using VariableDefaults = std::map<std::string, std::string, std::less<>>;

// What a reference whose name has no default does to a substitution: it
// fails, or the reference stays as written.
enum class UnknownNames { Fail, Keep };

// All substitutions of one file together build at most this much text, so
// many short lines that each expand a large default cannot cost gigabytes;
// past it a substitution fails like an endless chain.
std::size_t substitution_budget(std::string_view source);

// The text with every $NAME and ${NAME} (NAME = [A-Za-z_][A-Za-z0-9_]*) whose
// name has a default replaced by it, following defaults that refer to other
// names for up to eight passes. None when the chain does not settle, when a
// text grows past 64 KiB, or (with UnknownNames::Fail) when a name has no
// default. Every text a pass builds by replacing is taken from `budget`.
std::optional<std::string> substitute_variables(std::string_view text, const VariableDefaults& defaults,
                                                std::size_t& budget, UnknownNames unknown);

// Which words of an ARG declare a default: all its NAME=value words, as the
// builder reads them, or only its first word, as the base-image tag check
// was defined.
enum class ArgWords { All, First };

// The defaults of the build arguments declared before the first FROM, the
// only ones a FROM line sees: the NAME=value words of those ARG
// instructions, a later one replacing an earlier.
VariableDefaults global_arg_defaults(const std::vector<Instruction>& instructions, ArgWords words = ArgWords::All);

}  // namespace kilnar
