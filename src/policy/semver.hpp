#pragma once
// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH, then an optional "-" and
// dot-separated pre-release identifiers, then an optional "+" and
// dot-separated build identifiers. Numeric parts carry no leading zero and
// the three version numbers fit in 64 bits. No "v" prefix, no blanks.
#include <string_view>

namespace kilnar {

bool is_valid_semver(std::string_view text);

}  // namespace kilnar
