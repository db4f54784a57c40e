/*
 * Builds completion items and hovers for a Dockerfile being edited. completion_items finds the
 * word that ends at the cursor, then picks one case from the text before it: a variable after "$"
 * or "${", a keyword at the start of a line, a stage name after "--from=", or a flag after "--".
 * Each item replaces that word through a textEdit. keyword_hover finds the instruction holding the
 * cursor and returns the help of its keyword or of the flag under the cursor.
 */
#include "server/completion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

#include "server/instruction_help.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// The protocol's CompletionItemKind and InsertTextFormat values used here.
constexpr int kPropertyItem = 10;
constexpr int kModuleItem = 9;
constexpr int kVariableItem = 6;
constexpr int kKeywordItem = 14;
constexpr int kPlainText = 1;
constexpr int kSnippet = 2;

// '-' and '.' count as word characters, so "--fr" is taken whole as the word; the flag case relies
// on this to see the leading "--".
bool is_word_char(char c) { return is_ascii_alphanumeric(c) || c == '_' || c == '-' || c == '.'; }

// A snippet as plain text: its placeholders' defaults, its tab stops gone.
std::string plain(std::string_view snippet) {
    std::string out;
    for (std::size_t i = 0; i < snippet.size(); ++i) {
        // Only "${n:default}" placeholders are expanded, e.g. "RUN ${1:command}" becomes "RUN
        // command"; "${1}" with no colon before its brace is copied unchanged.
        if (snippet[i] == '$' && i + 1 < snippet.size() && snippet[i + 1] == '{') {
            const std::size_t colon = snippet.find(':', i);
            const std::size_t close = snippet.find('}', i);
            if (colon != std::string_view::npos && close != std::string_view::npos && colon < close) {
                out += snippet.substr(colon + 1, close - colon - 1);
                i = close;
                continue;
            }
        }
        out += snippet[i];
    }
    return out;
}

JsonValue item(std::string label, int kind, std::string detail, std::string documentation, const JsonValue& range,
               std::string_view insert, bool snippet) {
    JsonValue entry = {{"label", std::move(label)},
                       {"kind", kind},
                       {"detail", std::move(detail)},
                       {"insertTextFormat", snippet ? kSnippet : kPlainText},
                       {"textEdit", {{"range", range}, {"newText", snippet ? std::string(insert) : plain(insert)}}}};
    // An empty documentation leaves the field out rather than sending an empty string.
    if (!documentation.empty()) entry["documentation"] = std::move(documentation);
    return entry;
}

}  // namespace

JsonValue completion_items(const DockerfileOutline& outline, const EditorText& text, TextPosition position,
                           bool snippets) {
    JsonValue items = JsonValue::array();
    const std::string_view parsed = text.parsed();
    // The cursor is clamped to the parsed text's length, so a position past the end still gives
    // valid substrings below.
    const std::size_t cursor = std::min(text.offset(position), parsed.size());
    const std::size_t line_start = text.offset({position.line, 0});
    const std::string_view before = parsed.substr(line_start, cursor - line_start);
    // The word being typed, and where it starts.
    std::size_t word_start = cursor;
    while (word_start > line_start && is_word_char(parsed[word_start - 1])) --word_start;
    const std::string_view word = parsed.substr(word_start, cursor - word_start);
    const JsonValue range = text.range_json(word_start, cursor);

    // A variable after "$" or "${".
    const bool braced = word_start >= line_start + 2 && parsed.substr(word_start - 2, 2) == "${";
    // Only declarations starting before the cursor are offered, each name once: "ARG A" and a
    // later "ENV A" give a single item "A".
    if (braced || (word_start > line_start && parsed[word_start - 1] == '$')) {
        std::set<std::string> seen;
        for (const Occurrence& o : outline.occurrences()) {
            if (o.kind != SymbolKind::Variable || !o.declaration || o.start >= cursor) continue;
            if (!seen.insert(o.name).second) continue;
            items.push_back(item(o.name, kVariableItem, "declared variable", {}, range, o.name, false));
        }
        return items;
    }
    const Instruction* instruction = outline.instruction_at(cursor);
    // True when the instruction holding the cursor begins on this line, or none holds it; a
    // continuation line of an earlier instruction is no keyword position.
    const bool starts_here = instruction == nullptr || instruction->span.start_offset >= line_start;
    // A keyword: the first word of a line that no instruction continues.
    if (starts_here && trim_ascii_white_space(before) == word &&
        std::all_of(word.begin(), word.end(), [](char c) { return is_ascii_letter(c); })) {
        // Reached only when the line before the cursor holds nothing but the letters typed,
        // leading white space aside. Every keyword is offered, with its snippet as detail,
        // inserted as a snippet or as plain text.
        for (const InstructionHelp& help : instruction_helps()) {
            items.push_back(item(std::string(help.keyword), kKeywordItem, std::string(help.snippet),
                                 std::string(help.text), range, help.snippet, snippets));
        }
        return items;
    }
    // Past this point the flag and stage cases need the instruction's help entry.
    if (instruction == nullptr) return items;
    const InstructionHelp* help = find_instruction_help(instruction->keyword);
    // A stage name after "--from=".
    const std::size_t equals = word_start;
    // The seven bytes just before the word are compared with "--from=" in any ASCII case; the
    // word_start check keeps the substr inside the line.
    if (help != nullptr && equals >= line_start + 7 && ascii_iequals(parsed.substr(equals - 7, 7), "--from=")) {
        std::set<std::string> seen;
        for (const Occurrence& o : outline.occurrences()) {
            if (o.kind != SymbolKind::Stage || !o.declaration || o.start >= cursor) continue;
            // Stage names are deduplicated by lower case, matching how same_name compares stages.
            if (!seen.insert(ascii_lower(o.name)).second) continue;
            items.push_back(item(o.name, kModuleItem, "build stage", {}, range, o.name, false));
        }
        return items;
    }
    // A flag of the instruction.
    if (help != nullptr && word.starts_with("--") && word.find('=') == std::string_view::npos) {
        // Offered only while no '=' has been typed; the flag name and snippet both get the "--"
        // prefix back.
        for (const FlagHelp& flag : help->flags) {
            items.push_back(item(fmt::format("--{}", flag.name), kPropertyItem, std::string(help->keyword),
                                 std::string(flag.text), range, fmt::format("--{}", flag.snippet), snippets));
        }
    }
    return items;
}

JsonValue keyword_hover(const DockerfileOutline& outline, const EditorText& text, TextPosition position,
                        bool markdown) {
    const std::size_t offset = text.offset(position);
    const Instruction* instruction = outline.instruction_at(offset);
    if (instruction == nullptr) return nullptr;
    const InstructionHelp* help = find_instruction_help(instruction->keyword);
    if (help == nullptr) return nullptr;
    const auto hover = [&](std::string value, const Span& span) -> JsonValue {
        return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", std::move(value)}}},
                {"range", text.range_json(span.start_offset, span.end_offset)}};
    };
    const Span& keyword = instruction->keyword_span;
    // Both ends are inclusive, so a cursor just after the keyword still hovers it.
    if (keyword.start_offset <= offset && offset <= keyword.end_offset) {
        return hover(markdown ? fmt::format("**{}**\n\n{}", help->keyword, help->text)
                              : fmt::format("{}\n\n{}", help->keyword, help->text),
                     keyword);
    }
    for (const InstructionFlag& flag : instruction->flags) {
        if (offset < flag.span.start_offset || offset > flag.span.end_offset) continue;
        const FlagHelp* flag_help = find_flag_help(*help, flag.name);
        // A flag the help does not list ends the search with null instead of trying the other
        // flags.
        if (flag_help == nullptr) return nullptr;
        return hover(markdown ? fmt::format("**{} --{}**\n\n{}", help->keyword, flag_help->name, flag_help->text)
                              : fmt::format("{} --{}\n\n{}", help->keyword, flag_help->name, flag_help->text),
                     flag.span);
    }
    return nullptr;
}

}  // namespace kilnar
