#pragma once
#include <functional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// Parses a build file's text (valid UTF-8, any size, possibly empty). Never
// fails: every problem becomes a ParseDiagnostic.
ParsedDockerfile parse_dockerfile(std::string_view text);

// Receives each diagnostic as the parser finds it, in list order.
using DiagnosticSink = std::function<void(ParseDiagnostic&&)>;
// The same parse, handing each diagnostic to `sink` instead of listing it:
// a text can have one per line, and a caller that only counts them or turns
// them into something else need not hold them all.
ParsedDockerfile parse_dockerfile(std::string_view text, const DiagnosticSink& sink);

// The instructions of parse_dockerfile(text).
std::vector<Instruction> parse_dockerfile_instructions(std::string_view text);

}  // namespace kilnar
