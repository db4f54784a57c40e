#pragma once
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// Parses a build file's text (valid UTF-8, any size, possibly empty). Never
// fails: every problem becomes a ParseDiagnostic.
ParsedDockerfile parse_dockerfile(std::string_view text);

// The instructions of parse_dockerfile(text).
std::vector<Instruction> parse_dockerfile_instructions(std::string_view text);

}  // namespace kilnar
