#pragma once
// The parser: a build file's text to its parser directives, instructions and
// diagnostics (parser/records.hpp), from the text alone. Its steps have
// headers of their own: source_lines, logical_text, words, heredoc,
// exec_form and json_array.
#include <functional>
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// Parses a build file's text (valid UTF-8, possibly empty). Never fails:
// every problem becomes a ParseDiagnostic. The records keep their own copy
// of the text, so `text` may go once this returns. A text of 4 GiB or more
// (the file reader stops far below) raises InternalError.
//
// A file's text is handed over without its byte-order mark
// (`without_byte_order_mark`, support/utf8.hpp), as the build engines skip
// it: lines, columns and offsets then count from the byte after the mark, as
// editors show them, and every step that reads the text again (the syntax
// rule, suppressions, post-processing) reads the same text.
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
