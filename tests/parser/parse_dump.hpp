#pragma once
// A readable rendering of a parse result, for golden-file comparisons.
#include <string>

#include "parser/records.hpp"

namespace kilnar::testing {

std::string dump_span(const Span& span);
std::string dump_parse(const ParsedDockerfile& parsed);

}  // namespace kilnar::testing
