#pragma once
// Strict typed reading of TOML values: nothing is coerced, and a mismatch
// names the value found, the kind expected and where the value stands, as in
// "invalid type: string \"true\", expected a boolean for key `no-gribe` at
// line 4, column 12".
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/toml_document.hpp"
#include "support/error.hpp"

namespace kilnar {

// How a found value is named: string "x", integer `1`, floating point `1.5`,
// boolean `true`, datetime `1979-05-27`, sequence, map.
std::string describe_toml_value(const TomlNode& node);

// The path of `key` inside the table at `parent` ("" for the root); keys
// that are not bare are quoted.
std::string toml_key_path(std::string_view parent, std::string_view key);
// The path of an array element.
std::string toml_index_path(std::string_view parent, std::size_t index);

// " at line L, column C", or nothing when the position is unknown.
std::string toml_position_text(TomlPosition position);

Error toml_invalid_type(const TomlNode& found, std::string_view expected, std::string_view path);

// `expected` names the kind in messages ("a string", "struct WorkflowSettings").
Status expect_toml_table(const TomlNode& node, std::string_view expected, std::string_view path);

Result<std::string> read_toml_string(const TomlNode& node, std::string_view path);
Result<bool> read_toml_bool(const TomlNode& node, std::string_view path);
// An integer of 0 or more; a negative one is an invalid value.
Result<std::uint64_t> read_toml_u64(const TomlNode& node, std::string_view path);
Result<std::vector<std::string>> read_toml_string_list(const TomlNode& node, std::string_view path);
// A table whose values are all strings, in byte-wise key order.
Result<std::map<std::string, std::string>> read_toml_string_map(const TomlNode& node, std::string_view path);

}  // namespace kilnar
