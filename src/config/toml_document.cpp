/*
 * Wraps the toml++ parser behind its own node and error types. parse first scans the raw text for
 * too many dotted key joins. It then lets toml++ build a table held by a shared pointer, and turns
 * a parse exception into an Error with a sanitized description. TomlNode keeps a raw pointer into
 * that table, so a node is usable only while a document sharing the table lives. entries() gives
 * table members in source order.
 */
#include "config/toml_document.hpp"

#include <fmt/format.h>

#include <toml++/toml.h>
#include <algorithm>
#include <sstream>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

// Every TomlNode keeps its node as an untyped pointer, and this is the cast back that each
// accessor uses.
const toml::node& as_node(const void* node) { return *static_cast<const toml::node*>(node); }

TomlPosition position_of(const toml::source_position& position) {
    if (!position) return {};
    return {position.line, position.column};
}

bool is_number_char(char c) { return is_ascii_digit(c) || c == '_'; }

// Position just past the end of the string that starts at `pos`, or the
// text's end for an unterminated one.
std::size_t skip_string(std::string_view text, std::size_t pos) {
    const char quote = text[pos];
    const bool multi_line = text.substr(pos, 3) == std::string_view(quote == '"' ? "\"\"\"" : "'''");
    std::size_t at = pos + (multi_line ? 3 : 1);
    while (at < text.size()) {
        const char c = text[at];
        // Backslash escapes exist only in basic (double-quoted) strings. Stepping two characters
        // keeps an escaped quote from ending the string, so for "a\"b" the scan returns 6, just
        // past the closing quote.
        if (c == '\\' && quote == '"') {
            at += 2;
        } else if (multi_line && text.substr(at, 3) == text.substr(pos, 3)) {
            return at + 3;
        } else if (!multi_line && (c == quote || c == '\n')) {
            return at + 1;
        } else {
            ++at;
        }
    }
    return text.size();
}

// A dot between digits whose digit run does not itself follow a dot belongs
// to a number (1.5, 07:32:00.25); every other dot outside strings and
// comments joins key parts.
bool is_number_dot(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos + 1 >= text.size()) return false;
    if (!is_ascii_digit(text[pos - 1]) || !is_ascii_digit(text[pos + 1])) return false;
    std::size_t start = pos;
    while (start > 0 && is_number_char(text[start - 1])) --start;
    // The scan walks back over the digit run, and a dot before that run makes this dot a join, as
    // with the second dot of a.1.2. In 07:32:00.25 the run 00 follows a colon, so that dot belongs
    // to the number.
    return start == 0 || text[start - 1] != '.';
}

// The offset of the dot that takes the count of dotted key joins past the
// limit, if any.
std::optional<std::size_t> excess_key_dot(std::string_view text) {
    std::size_t joins = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        // Comments are skipped to their line end and strings are skipped whole, so dots inside
        // them are never counted.
        if (c == '#') {
            const std::size_t end = text.find('\n', pos);
            pos = end == std::string_view::npos ? text.size() : end;
        } else if (c == '"' || c == '\'') {
            pos = skip_string(text, pos);
        } else {
            // Joins are counted across the whole text. The dot that brings the count to
            // max_dotted_key_parts is returned, so max_dotted_key_parts - 1 joins still pass.
            if (c == '.' && !is_number_dot(text, pos) && ++joins >= TomlDocument::max_dotted_key_parts) return pos;
            ++pos;
        }
    }
    return std::nullopt;
}

// Control characters are escaped and the text is kept short, so that a
// message never carries terminal controls or a large piece of a file.
std::string sanitized(std::string_view description) {
    constexpr std::size_t max_length = 300;
    std::string out;
    std::size_t pos = 0;
    while (pos < description.size()) {
        // The length is checked before each character, so the output may pass 300 bytes by one
        // character before "..." is added.
        if (out.size() >= max_length) {
            out += "...";
            break;
        }
        const DecodedChar decoded = decode_utf8(description, pos);
        const char32_t c = decoded.code_point;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
            out.append(description.substr(pos, decoded.length));
        }
        pos += decoded.length;
    }
    return out;
}

Error parse_error(std::uint64_t line, std::uint64_t column, std::string_view description) {
    return Error(fmt::format("TOML parse error at line {}, column {}: {}", line, column, sanitized(description)));
}

Error nesting_error(std::string_view text, std::size_t pos) {
    const std::size_t line_start = text.rfind('\n', pos) == std::string_view::npos ? 0 : text.rfind('\n', pos) + 1;
    // The line is one more than the number of newlines before `pos`. The column counts UTF-8
    // characters from the line start, not bytes, and starts at 1.
    const auto line = static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + pos, '\n')) + 1;
    std::uint64_t column = 1;
    for (std::size_t at = line_start; at < pos; at += utf8_char_length(text, at)) ++column;
    return parse_error(line, column,
                       fmt::format("keys are joined with dots more than {} times; the document nests too deeply",
                                   TomlDocument::max_dotted_key_parts - 1));
}

}  // namespace

TomlNode::Kind TomlNode::kind() const {
    switch (as_node(node_).type()) {
        case toml::node_type::string: return Kind::String;
        case toml::node_type::integer: return Kind::Integer;
        case toml::node_type::floating_point: return Kind::Float;
        case toml::node_type::boolean: return Kind::Boolean;
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return Kind::DateTime;
        case toml::node_type::array: return Kind::Array;
        default: return Kind::Table;
    }
}

// Each getter expects kind() to report the matching kind, because the as_* cast result is used
// without a check.
const std::string& TomlNode::string() const { return as_node(node_).as_string()->get(); }
std::int64_t TomlNode::integer() const { return as_node(node_).as_integer()->get(); }
double TomlNode::floating() const { return as_node(node_).as_floating_point()->get(); }
bool TomlNode::boolean() const { return as_node(node_).as_boolean()->get(); }

std::string TomlNode::date_time_text() const {
    std::ostringstream out;
    // visit passes the node as its concrete type. Only the date and time types write anything, so
    // any other kind gives an empty string.
    as_node(node_).visit([&out](const auto& value) {
        if constexpr (toml::is_date<decltype(value)> || toml::is_time<decltype(value)> ||
                      toml::is_date_time<decltype(value)>) {
            out << value;
        }
    });
    return out.str();
}

std::vector<TomlNode> TomlNode::items() const {
    std::vector<TomlNode> out;
    for (const toml::node& item : *as_node(node_).as_array()) out.push_back(TomlNode(&item));
    return out;
}

std::vector<TomlEntry> TomlNode::entries() const {
    struct Placed {
        toml::source_position position;
        TomlEntry entry;
    };
    std::vector<Placed> placed;
    for (const auto& [key, value] : *as_node(node_).as_table()) {
        // The key's position is used, falling back to the value's position when the key has none.
        const toml::source_position position = key.source().begin ? key.source().begin : value.source().begin;
        placed.push_back({position, TomlEntry{key.str(), TomlNode(&value), position_of(position)}});
    }
    // toml++ tables iterate in key order, so entries are sorted back into source order. The stable
    // sort keeps key order among equal positions, such as unknown ones, which sort first.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.position.line != b.position.line) return a.position.line < b.position.line;
        return a.position.column < b.position.column;
    });
    std::vector<TomlEntry> out;
    out.reserve(placed.size());
    for (auto& p : placed) out.push_back(p.entry);
    return out;
}

std::optional<TomlNode> TomlNode::find(std::string_view key) const {
    const toml::node* found = as_node(node_).as_table()->get(key);
    if (found == nullptr) return std::nullopt;
    return TomlNode(found);
}

Result<TomlDocument> TomlDocument::parse(std::string_view text) {
    if (const auto pos = excess_key_dot(text)) return nesting_error(text, *pos);
    try {
        auto table = std::make_shared<toml::table>(toml::parse(text));
        return TomlDocument(std::move(table));
    } catch (const toml::parse_error& error) {
        return parse_error(error.source().begin.line, error.source().begin.column, error.description());
    }
}

TomlPosition TomlNode::position() const { return position_of(as_node(node_).source().begin); }

TomlNode TomlDocument::root() const {
    const toml::node* root = static_cast<const toml::table*>(table_.get());
    return TomlNode(root);
}

}  // namespace kilnar
