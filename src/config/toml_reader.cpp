/*
 * Reads TomlNode values into C++ values without coercion and builds messages naming the value
 * found, the expected kind, the key path and the position. `with_path` adds the path and position
 * to each message. The list and map readers give each element its own path, so a nested mismatch
 * reports that element's path and position, and they stop at the first bad element.
 */
#include "config/toml_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "support/project_files.hpp"
#include "support/text.hpp"

namespace kilnar {
namespace {

// Only ASCII letters, digits, '-' and '_' count as bare; an empty key is not bare, so it is shown
// quoted.
bool is_bare_key(std::string_view key) {
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '_'; });
}

// Floats always show a decimal point or an exponent, so 1.0 reads "1.0".
std::string float_text(double value) {
    std::string text = fmt::format("{}", value);
    // fmt prints 1.0 as "1", which gets ".0"; "1e+20" already has an exponent; "inf" and "nan" are
    // left alone because of the finiteness test.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

Error with_path(std::string message, std::string_view path, TomlPosition position) {
    if (!path.empty()) message += fmt::format(" for key `{}`", path);
    message += toml_position_text(position);
    return Error(std::move(message));
}

}  // namespace

std::string describe_toml_value(const TomlNode& node) {
    switch (node.kind()) {
        case TomlNode::Kind::String: return "string " + quoted_token(node.string());
        case TomlNode::Kind::Integer: return fmt::format("integer `{}`", node.integer());
        case TomlNode::Kind::Float: return fmt::format("floating point `{}`", float_text(node.floating()));
        case TomlNode::Kind::Boolean: return fmt::format("boolean `{}`", node.boolean());
        case TomlNode::Kind::DateTime: return fmt::format("datetime `{}`", node.date_time_text());
        case TomlNode::Kind::Array: return "sequence";
        case TomlNode::Kind::Table: return "map";
    }
    return "value";
}

std::string toml_key_path(std::string_view parent, std::string_view key) {
    // Parent "tool" and key "name" give "tool.name"; the root's keys get no leading dot.
    const std::string shown = is_bare_key(key) ? std::string(key) : quoted_form(key);
    return parent.empty() ? shown : fmt::format("{}.{}", parent, shown);
}

// Index 2 under "paths" gives "paths[2]"; under the root it gives "[2]".
std::string toml_index_path(std::string_view parent, std::size_t index) { return fmt::format("{}[{}]", parent, index); }

std::string toml_position_text(TomlPosition position) {
    if (position.line == 0) return {};
    return fmt::format(" at line {}, column {}", position.line, position.column);
}

Error toml_invalid_type(const TomlNode& found, std::string_view expected, std::string_view path) {
    return with_path(fmt::format("invalid type: {}, expected {}", describe_toml_value(found), expected), path,
                     found.position());
}

Status expect_toml_table(const TomlNode& node, std::string_view expected, std::string_view path) {
    if (node.is_table()) return {};
    return toml_invalid_type(node, expected, path);
}

Result<std::string> read_toml_string(const TomlNode& node, std::string_view path) {
    if (node.kind() != TomlNode::Kind::String) return toml_invalid_type(node, "a string", path);
    return node.string();
}

Result<bool> read_toml_bool(const TomlNode& node, std::string_view path) {
    if (node.kind() != TomlNode::Kind::Boolean) return toml_invalid_type(node, "a boolean", path);
    return node.boolean();
}

Result<std::uint64_t> read_toml_u64(const TomlNode& node, std::string_view path) {
    if (node.kind() != TomlNode::Kind::Integer) return toml_invalid_type(node, "u64", path);
    // A negative integer has the right kind but the wrong range, so -3 gives "invalid value:
    // integer `-3`, expected u64" rather than an invalid type.
    if (node.integer() < 0) {
        return with_path(fmt::format("invalid value: {}, expected u64", describe_toml_value(node)), path,
                         node.position());
    }
    return static_cast<std::uint64_t>(node.integer());
}

Result<std::vector<std::string>> read_toml_string_list(const TomlNode& node, std::string_view path) {
    if (node.kind() != TomlNode::Kind::Array) return toml_invalid_type(node, "a sequence", path);
    std::vector<std::string> out;
    const auto items = node.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto item = read_toml_string(items[i], toml_index_path(path, i));
        if (!item) return std::move(item).error();
        out.push_back(std::move(*item));
    }
    return out;
}

Result<std::map<std::string, std::string>> read_toml_string_map(const TomlNode& node, std::string_view path) {
    if (!node.is_table()) return toml_invalid_type(node, "a map", path);
    std::map<std::string, std::string> out;
    for (const auto& entry : node.entries()) {
        auto value = read_toml_string(entry.value, toml_key_path(path, entry.key));
        if (!value) return std::move(value).error();
        // std::map reorders the entries by key bytes, so document order is lost.
        out.emplace(entry.key, std::move(*value));
    }
    return out;
}

}  // namespace kilnar
