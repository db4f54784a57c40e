/*
 * Folds two textDocument/didChange bodies into one. Both bodies are parsed as JSON and checked by
 * did_change_params. When both pass and name the same URI, the later message's changes and
 * document are moved into the earlier message. That message is then serialized again.
 */
#include "server/change_merge.hpp"

#include "formats/json_reader.hpp"

namespace kilnar {

namespace {

using json = JsonValue;

bool is_position(const json& value) {
    if (!value.is_object()) return false;
    const auto line = value.find("line");
    const auto character = value.find("character");
    return line != value.end() && line->is_number_unsigned() && character != value.end() &&
           character->is_number_unsigned();
}

bool is_change(const json& change) {
    if (!change.is_object()) return false;
    const auto text = change.find("text");
    if (text == change.end() || !text->is_string()) return false;
    const auto range = change.find("range");
    // A range that is absent, or present but not an object, makes the change a whole-text
    // replacement and it passes; an object range must hold two positions with unsigned line and
    // character.
    if (range == change.end() || !range->is_object()) return true;  // the whole text
    const auto start = range->find("start");
    const auto end = range->find("end");
    return start != range->end() && is_position(*start) && end != range->end() && is_position(*end);
}

// The params of a well-formed didChange notification, or null.
json* did_change_params(json& message) {
    // A message with an id is a request rather than a notification, so it is never merged.
    if (!message.is_object() || message.contains("id")) return nullptr;
    const auto method = message.find("method");
    if (method == message.end() || *method != "textDocument/didChange") return nullptr;
    const auto params = message.find("params");
    if (params == message.end() || !params->is_object()) return nullptr;
    const auto document = params->find("textDocument");
    const auto changes = params->find("contentChanges");
    if (document == params->end() || !document->is_object() || changes == params->end() || !changes->is_array()) {
        return nullptr;
    }
    const auto uri = document->find("uri");
    if (uri == document->end() || !uri->is_string()) return nullptr;
    // One malformed change rejects the whole message, leaving both bodies to be handled
    // separately.
    for (const json& change : *changes) {
        if (!is_change(change)) return nullptr;
    }
    return &*params;
}

}  // namespace

std::optional<std::string> merged_did_change(std::string_view earlier, std::string_view later) {
    Result<json> first = parse_json(earlier);
    Result<json> second = parse_json(later);
    if (!first || !second) return std::nullopt;
    json* first_params = did_change_params(*first);
    json* second_params = did_change_params(*second);
    if (first_params == nullptr || second_params == nullptr ||
        (*first_params)["textDocument"]["uri"] != (*second_params)["textDocument"]["uri"]) {
        return std::nullopt;
    }
    json& changes = (*first_params)["contentChanges"];
    // The earlier changes stay first and the later ones follow, in the order the client applied
    // them.
    for (json& change : (*second_params)["contentChanges"]) changes.push_back(std::move(change));
    (*first_params)["textDocument"] = std::move((*second_params)["textDocument"]);
    // Compact output (indent -1); with the replace handler, invalid UTF-8 inside strings is
    // substituted instead of raising an error.
    return first->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kilnar
