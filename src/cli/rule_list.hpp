#pragma once
// `--list-rules`: the rule catalogue as a table or as JSON.
#include <string>

namespace kilnar {

// The table, styled when `color` is set.
std::string format_rule_table(bool color);
// A JSON array, one object per rule, keys in ascending byte order.
std::string format_rule_json();

}  // namespace kilnar
