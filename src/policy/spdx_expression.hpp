#pragma once
// SPDX licence expressions, read strictly: licence identifiers of the SPDX
// licence list (exact case, deprecated ones included) with an optional "+",
// "LicenseRef-x" and "DocumentRef-x:LicenseRef-y" references, "WITH" and an
// SPDX exception identifier after a licence, "AND" and "OR" between
// expressions, parentheses for grouping. Operators are upper case only and
// "/" is no operator. Tokens are separated by ASCII blanks (space, tab, line
// feed, carriage return, form feed); parentheses need none.
#include <string_view>

namespace kilnar {

bool is_valid_spdx_expression(std::string_view text);

}  // namespace kilnar
