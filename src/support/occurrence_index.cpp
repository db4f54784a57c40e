#include "support/occurrence_index.hpp"

#include <algorithm>

namespace kilnar {

OccurrenceIndex::OccurrenceIndex(std::string_view text, std::string_view needle) : needle_size_(needle.size()) {
    if (needle.empty()) return;
    for (std::size_t found = text.find(needle); found != std::string_view::npos; found = text.find(needle, found + 1)) {
        positions_.push_back(found);
    }
}

std::optional<std::size_t> OccurrenceIndex::first_within(std::size_t start, std::size_t end) const {
    // The earliest start at or after `start` also ends earliest.
    const auto found = std::lower_bound(positions_.begin(), positions_.end(), start);
    if (found == positions_.end() || end < needle_size_ || *found > end - needle_size_) return std::nullopt;
    return *found;
}

}  // namespace kilnar
