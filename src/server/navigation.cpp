/*
 * Turns a parsed Dockerfile outline (instructions, stages, and each occurrence of a stage name or
 * variable) into Language Server Protocol results for the outline view, folding, go-to-definition,
 * references, highlights and rename. Every request that starts at the cursor turns the editor
 * position into a byte offset, finds the occurrence there with `outline.at`, and then works
 * through all occurrences of that symbol from `same_symbol`. `EditorText` converts byte offsets
 * back into protocol positions and ranges. Renaming takes two steps: `rename_target` checks the
 * symbol under the cursor and gives either a refusal message or the occurrence, and that
 * occurrence then feeds `prepare_rename_result` and `rename_edit`.
 */
#include "server/navigation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// The protocol's SymbolKind values used here.
constexpr int kModuleSymbol = 2;
constexpr int kFunctionSymbol = 12;
constexpr int kVariableSymbol = 13;
// DocumentHighlightKind.
constexpr int kReadHighlight = 2;
constexpr int kWriteHighlight = 3;
// An instruction's detail in the outline is cut here.
constexpr std::size_t kDetailBytes = 60;

// The build arguments a builder sets itself: a rename would cut them off.
constexpr std::array<std::string_view, 21> kPredefinedArguments = {
    "TARGETPLATFORM",   "TARGETOS",  "TARGETARCH",   "TARGETVARIANT", "BUILDPLATFORM",
    "BUILDOS",          "BUILDARCH", "BUILDVARIANT", "HTTP_PROXY",    "HTTPS_PROXY",
    "FTP_PROXY",        "NO_PROXY",  "ALL_PROXY",    "http_proxy",    "https_proxy",
    "ftp_proxy",        "no_proxy",  "all_proxy",    "TARGETSTAGE",   "BUILDKIT_INLINE_CACHE",
    "SOURCE_DATE_EPOCH"};

// One protocol Location for an occurrence, with its byte offsets turned into an editor range.
JsonValue location(std::string_view uri, const EditorText& text, const Occurrence& o) {
    return {{"uri", uri}, {"range", text.range_json(o.start, o.end)}};
}

// Every symbol starts with an empty `children` array, so callers can push into `item["children"]`
// whatever the kind.
JsonValue symbol(std::string name, std::string detail, int kind, JsonValue range, JsonValue selection) {
    return {{"name", std::move(name)},
            {"detail", std::move(detail)},
            {"kind", kind},
            {"range", std::move(range)},
            {"selectionRange", std::move(selection)},
            {"children", JsonValue::array()}};
}

// Trims the arguments, then cuts them at 60 bytes, moved back to a character boundary so no UTF-8
// sequence is split, and adds an ellipsis. For example, 70 bytes of arguments give at most 60
// bytes plus "…".
std::string detail_of(const Instruction& instruction) {
    std::string_view arguments = instruction.logical_arguments;
    arguments = trim_ascii_white_space(arguments);
    if (arguments.size() <= kDetailBytes) return std::string(arguments);
    return std::string(arguments.substr(0, floor_char_boundary(arguments, kDetailBytes))) + "…";
}

// A function symbol that covers the whole instruction and selects its keyword. Its children are
// the variable declarations that lie fully inside its span, each with the keyword as its detail.
JsonValue instruction_symbol(const DockerfileOutline& outline, const EditorText& text, const Instruction& instruction) {
    JsonValue item =
        symbol(std::string(instruction.keyword), detail_of(instruction), kFunctionSymbol,
               text.range_json(instruction.span.start_offset, instruction.span.end_offset),
               text.range_json(instruction.keyword_span.start_offset, instruction.keyword_span.end_offset));
    // Scans every occurrence for each instruction, so the whole outline costs instructions times
    // occurrences.
    for (const Occurrence& o : outline.occurrences()) {
        if (!o.declaration || o.kind != SymbolKind::Variable || o.start < instruction.span.start_offset ||
            o.end > instruction.span.end_offset) {
            continue;
        }
        const JsonValue range = text.range_json(o.start, o.end);
        item["children"].push_back(symbol(o.name, std::string(instruction.keyword), kVariableSymbol, range, range));
    }
    return item;
}

// Null when no stage name or variable occurrence lies at the position; every caller checks for
// that.
const Occurrence* occurrence_at(const DockerfileOutline& outline, const EditorText& text, TextPosition position) {
    return outline.at(text.offset(position));
}

}  // namespace

JsonValue document_symbols(const DockerfileOutline& outline, const EditorText& text) {
    JsonValue symbols = JsonValue::array();
    const auto& instructions = outline.parsed().instructions;
    // With no stages, every instruction counts as coming before the first one.
    const std::size_t first_stage = outline.stages().empty() ? instructions.size() : outline.stages().front().from;
    // Instructions before the first FROM get no symbol of their own: only their variable
    // declarations are lifted to the top level.
    for (std::size_t i = 0; i < first_stage; ++i) {
        JsonValue item = instruction_symbol(outline, text, instructions[i]);
        for (JsonValue& child : item["children"]) symbols.push_back(std::move(child));
    }
    for (std::size_t n = 0; n < outline.stages().size(); ++n) {
        const StageOutline& stage = outline.stages()[n];
        const Instruction& from = instructions[stage.from];
        const Instruction& last = instructions[stage.last];
        // An unnamed stage is labelled by its zero-based index, e.g. "stage 0".
        std::string name = stage.name ? outline.occurrences()[*stage.name].name : fmt::format("stage {}", n);
        JsonValue item = symbol(
            std::move(name), stage.image, kModuleSymbol, text.range_json(from.span.start_offset, last.span.end_offset),
            stage.name
                ? text.range_json(outline.occurrences()[*stage.name].start, outline.occurrences()[*stage.name].end)
                : text.range_json(from.keyword_span.start_offset, from.keyword_span.end_offset));
        // `stage.last` is inclusive, so the stage's final instruction is a child too.
        for (std::size_t i = stage.from; i <= stage.last; ++i) {
            item["children"].push_back(instruction_symbol(outline, text, instructions[i]));
        }
        symbols.push_back(std::move(item));
    }
    return symbols;
}

JsonValue folding_ranges(const DockerfileOutline& outline, const EditorText& text) {
    JsonValue ranges = JsonValue::array();
    // Only spans that reach past their first line are kept, so a one-line instruction adds
    // nothing.
    const auto add = [&](std::size_t start, std::size_t end) {
        const TextPosition from = text.position(start);
        const TextPosition to = text.position(end);
        if (to.line > from.line) ranges.push_back({{"startLine", from.line}, {"endLine", to.line}});
    };
    const auto& instructions = outline.parsed().instructions;
    for (const StageOutline& stage : outline.stages()) {
        add(instructions[stage.from].span.start_offset, instructions[stage.last].span.end_offset);
    }
    for (const Instruction& instruction : instructions) {
        if (instruction.heredocs.empty()) {
            add(instruction.span.start_offset, instruction.span.end_offset);
            continue;
        }
        // The instruction's own lines, then each here-document.
        add(instruction.span.start_offset, instruction.arguments_span.end_offset);
        for (const Heredoc& heredoc : instruction.heredocs) {
            // An unterminated here-document folds to the end of its body.
            const std::size_t end = heredoc.terminator_span ? heredoc.terminator_span->end_offset
                                                            : heredoc.body_span.end_offset;
            add(heredoc.operator_span.start_offset, end);
        }
    }
    // Stages and instructions are added in two passes, so sorting puts them back in line order; a
    // stage and its FROM can share a start line.
    std::sort(ranges.begin(), ranges.end(), [](const JsonValue& a, const JsonValue& b) {
        return a["startLine"].get<std::uint64_t>() < b["startLine"].get<std::uint64_t>();
    });
    return ranges;
}

// Picks the last declaration at or before the cursor, or else the first one after it. For
// declarations at offsets 10 and 50 and the cursor at 30, the result is 10; with only the one at
// 50, it is 50. Gives JSON null when no occurrence is under the cursor or the symbol has no
// declaration among its occurrences.
JsonValue definition(const DockerfileOutline& outline, const EditorText& text, std::string_view uri,
                     TextPosition position) {
    const Occurrence* at = occurrence_at(outline, text, position);
    if (at == nullptr) return nullptr;
    const Occurrence* chosen = nullptr;
    for (const Occurrence* o : outline.same_symbol(*at)) {
        if (!o->declaration) continue;
        if (chosen == nullptr || o->start <= at->start) chosen = o;
        // The break relies on `same_symbol` listing occurrences in order of offset.
        if (o->start > at->start) break;
    }
    if (chosen == nullptr) return nullptr;
    return location(uri, text, *chosen);
}

// An empty array, not null, when nothing is at the cursor.
JsonValue references(const DockerfileOutline& outline, const EditorText& text, std::string_view uri,
                     TextPosition position, bool include_declaration) {
    JsonValue found = JsonValue::array();
    const Occurrence* at = occurrence_at(outline, text, position);
    if (at == nullptr) return found;
    for (const Occurrence* o : outline.same_symbol(*at)) {
        if (include_declaration || !o->declaration) found.push_back(location(uri, text, *o));
    }
    return found;
}

JsonValue document_highlights(const DockerfileOutline& outline, const EditorText& text, TextPosition position) {
    JsonValue found = JsonValue::array();
    const Occurrence* at = occurrence_at(outline, text, position);
    if (at == nullptr) return found;
    for (const Occurrence* o : outline.same_symbol(*at)) {
        // Declarations are marked as writes and every other use as a read.
        found.push_back({{"range", text.range_json(o->start, o->end)},
                         {"kind", o->declaration ? kWriteHighlight : kReadHighlight}});
    }
    return found;
}

// Refuses with a message when no symbol is under the cursor, when the symbol is not declared in
// this file, or when a variable has a builder-set name.
RenameTarget rename_target(const DockerfileOutline& outline, const EditorText& text, TextPosition position) {
    const Occurrence* at = occurrence_at(outline, text, position);
    if (at == nullptr) return std::string("Only a stage name or a variable declared in this file can be renamed");
    if (!outline.is_declared(*at)) {
        return fmt::format("'{}' is not declared in this file (it may come from the base image)", at->name);
    }
    if (at->kind == SymbolKind::Variable &&
        std::find(kPredefinedArguments.begin(), kPredefinedArguments.end(), at->name) != kPredefinedArguments.end()) {
        return fmt::format("'{}' is set by the builder and cannot be renamed", at->name);
    }
    return at;
}

// The placeholder is the symbol's current name at the range under the cursor.
JsonValue prepare_rename_result(const Occurrence& target, const EditorText& text) {
    return {{"range", text.range_json(target.start, target.end)}, {"placeholder", target.name}};
}

std::variant<JsonValue, std::string> rename_edit(const DockerfileOutline& outline, const EditorText& text,
                                                 std::string_view uri, const Occurrence& target,
                                                 std::string_view new_name) {
    const bool stage = target.kind == SymbolKind::Stage;
    if (!is_valid_name(target.kind, new_name)) {
        return fmt::format("'{}' is not a valid {} name", new_name, stage ? "stage" : "variable");
    }
    // Another symbol of the same kind already uses the new name. Names that match the target's own
    // name are left out, so the target's own occurrences never block the rename.
    const bool taken =
        std::any_of(outline.occurrences().begin(), outline.occurrences().end(), [&](const Occurrence& o) {
            return o.kind == target.kind && same_name(o.kind, o.name, new_name) &&
                   !same_name(o.kind, o.name, target.name);
        });
    if (taken) return fmt::format("'{}' is already a {} name in this file", new_name, stage ? "stage" : "variable");
    JsonValue edits = JsonValue::array();
    // One edit for each occurrence of the symbol, declarations and uses alike, all in this
    // document's URI.
    for (const Occurrence* o : outline.same_symbol(target)) {
        edits.push_back({{"range", text.range_json(o->start, o->end)}, {"newText", new_name}});
    }
    JsonValue changes = JsonValue::object();
    changes[std::string(uri)] = std::move(edits);
    return JsonValue{{"changes", std::move(changes)}};
}

}  // namespace kilnar
