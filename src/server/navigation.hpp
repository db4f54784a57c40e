#pragma once
// The editing features that read a document's outline: document symbols,
// folding ranges, definition, references, highlights and rename, each
// returning the protocol's result for one request.
#include <string>
#include <string_view>
#include <variant>

#include "formats/json_reader.hpp"
#include "server/dockerfile_outline.hpp"
#include "server/editor_text.hpp"

namespace kilnar {

// Stages (named by their name, else "stage N") with their instructions as
// children and the variables an ARG or ENV declares under those; the ARGs
// before the first stage at the top.
JsonValue document_symbols(const DockerfileOutline& outline, const EditorText& text);

// A stage from its FROM to its last instruction, an instruction over
// several lines, and a here-document from its operator's line to its
// terminator, each when it spans more than one line.
JsonValue folding_ranges(const DockerfileOutline& outline, const EditorText& text);

// The declaration of the stage or variable under `position`: a variable's
// nearest one before it (else its first). Null when there is none.
JsonValue definition(const DockerfileOutline& outline, const EditorText& text, std::string_view uri,
                     TextPosition position);

// Every place of the symbol under `position`, declarations only when
// `include_declaration`; an empty list when there is no symbol.
JsonValue references(const DockerfileOutline& outline, const EditorText& text, std::string_view uri,
                     TextPosition position, bool include_declaration);

// The places of the symbol under `position`, declarations as writes.
JsonValue document_highlights(const DockerfileOutline& outline, const EditorText& text, TextPosition position);

// The symbol under `position` that can be renamed, or why not.
using RenameTarget = std::variant<const Occurrence*, std::string>;
RenameTarget rename_target(const DockerfileOutline& outline, const EditorText& text, TextPosition position);

// prepareRename's result for a target: its range and name.
JsonValue prepare_rename_result(const Occurrence& target, const EditorText& text);

// The workspace edit that renames every place of `target` to `new_name`,
// or why it cannot be: a name that is not valid, or one already taken.
std::variant<JsonValue, std::string> rename_edit(const DockerfileOutline& outline, const EditorText& text,
                                                 std::string_view uri, const Occurrence& target,
                                                 std::string_view new_name);

}  // namespace kilnar
