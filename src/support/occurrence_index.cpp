/*
 * Finds the needle's starts once, at the first query, and answers each range query by binary
 * search over them.
 */
#include "support/occurrence_index.hpp"

#include <algorithm>

namespace kilnar {

std::optional<std::size_t> OccurrenceIndex::first_within(std::size_t start, std::size_t end) const {
    if (needle_.empty()) return std::nullopt;
    if (!built_) {
        built_ = true;
        for (std::size_t at = text_.find(needle_); at != std::string_view::npos; at = text_.find(needle_, at + 1)) {
            positions_.push_back(at);
        }
    }
    // The earliest start at or after `start` also ends earliest.
    const auto found = std::lower_bound(positions_.begin(), positions_.end(), start);
    // An occurrence at p fits when p plus the needle size is at most end; testing end < needle
    // size first keeps the subtraction from wrapping.
    if (found == positions_.end() || end < needle_.size() || *found > end - needle_.size()) return std::nullopt;
    return *found;
}

}  // namespace kilnar
