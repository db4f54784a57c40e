#pragma once
// A unified diff of two versions of a text, as `diff -u` and patch read it.
#include <string>
#include <string_view>

namespace kilnar {

// The diff from `before` to `after`, both named `name`, with three lines of
// context; empty when they are equal. Lines are compared whole, carriage
// returns included; a last line without a line feed is marked so.
std::string unified_diff(std::string_view name, std::string_view before, std::string_view after);

}  // namespace kilnar
