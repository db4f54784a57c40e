#pragma once
// RFC 3339 date-times: YYYY-MM-DD, "T", hh:mm:ss with an optional fraction
// ("." and one or more digits), then "Z" or an offset +hh:mm / -hh:mm. "T"
// and "Z" may be lower case, as the RFC allows. Every field is range-checked
// (the day against its month, leap years included; second 60 for a leap
// second). No blanks anywhere.
#include <string_view>

namespace kilnar {

bool is_valid_rfc3339_date_time(std::string_view text);

}  // namespace kilnar
