#pragma once
// Completion and hover on the Dockerfile itself: instruction keywords (with
// snippets) at the start of an instruction, an instruction's flags after
// "--", stage names after "--from=", declared ARG and ENV names after "$";
// and a short text for the keyword or flag under the cursor.
#include "formats/json_reader.hpp"
#include "server/dockerfile_outline.hpp"
#include "server/editor_text.hpp"

namespace kilnar {

// The completion items at `position` (an empty list when nothing fits).
// `snippets`: the client takes snippet syntax; else plain text is inserted.
JsonValue completion_items(const DockerfileOutline& outline, const EditorText& text, TextPosition position,
                           bool snippets);

// The Hover of the instruction keyword or flag under `position`; null when
// there is none.
JsonValue keyword_hover(const DockerfileOutline& outline, const EditorText& text, TextPosition position, bool markdown);

}  // namespace kilnar
