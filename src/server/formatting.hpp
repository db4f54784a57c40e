#pragma once
// Formatting that never changes what a build does: instruction keywords in
// upper case, and no blanks or tabs at the end of a line, except in
// here-document bodies and their terminators, whose text is the build's.
// Everything else stays as written: one instruction per line, indentation,
// continuation lines, comments, line ends.
#include "formats/json_reader.hpp"
#include "server/dockerfile_outline.hpp"
#include "server/editor_text.hpp"

namespace kilnar {

// The TextEdits, in text order; none when the text is already so.
JsonValue formatting_edits(const DockerfileOutline& outline, const EditorText& text);

}  // namespace kilnar
