/*
 * Checks whether a text has the shape of a ShellCheck code: six bytes, "sc" in either case, then
 * four ASCII digits.
 */
#include "support/shellcheck_code.hpp"

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

bool is_shellcheck_code(std::string_view id) {
    return id.size() == 6 && ascii_lower_char(id[0]) == 's' && ascii_lower_char(id[1]) == 'c' &&
           std::all_of(id.begin() + 2, id.end(), is_ascii_digit);
}

}  // namespace kilnar
