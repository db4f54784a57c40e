#pragma once
// The name a mistyped word most likely meant, for "did you mean" notes of the
// command line and the configuration reader.
#include <optional>
#include <span>
#include <string_view>

namespace kilnar {

// A candidate equal to `word` ignoring ASCII case, or starting with a word of
// three characters or more, comes first; otherwise the nearest by edit
// distance (adjacent transpositions count once), when the distance is at most
// a third of the longer name, or at most 2 for a word of four characters or
// more. None when no candidate is near enough; of equally near ones, the first.
std::optional<std::string_view> nearest_name(std::string_view word, std::span<const std::string_view> candidates);

}  // namespace kilnar
