#pragma once
// The resemblance test behind the unresolved COPY --from check.
#include <string_view>

namespace kilnar {

// Whether an unresolved --from reference looks like a misspelling of a
// declared stage alias (both already lower-cased): an alias that adds a
// "-suffix" or "prefix-" to the reference, or, for texts of four bytes or
// more, one changed, inserted or deleted byte or two swapped neighbours.
bool resembles_stage_alias(std::string_view reference, std::string_view alias);

}  // namespace kilnar
