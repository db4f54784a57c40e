#pragma once
// Wildcard FILE arguments expanded over the file system: "*" any run of
// characters within one component, "?" one character, "[...]" a class (with
// "!" for negation, and ranges), "**" as a whole component any number of
// directories. "*" and "?" also match a leading "." of a name; matching is
// case-sensitive; matches of one directory come in name order.
#include <filesystem>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace kilnar {

// True when the text holds "*", "?" or "[".
bool is_wildcard_pattern(std::string_view text);

// The matches of `pattern`, relative patterns giving relative paths. An
// invalid pattern fails with "Pattern syntax error near position {}: {}";
// directories that cannot be read are passed over.
Result<std::vector<std::filesystem::path>> expand_wildcard(std::string_view pattern);

}  // namespace kilnar
