#pragma once
// Where one needle occurs in one text, for many "does it occur inside this
// range" questions: one pass to build, a binary search per question, so a
// check that asks about many overlapping ranges of a large text stays linear.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kilnar {

class OccurrenceIndex {
public:
    // Every start position of `needle` in `text`, overlapping ones included.
    // An empty needle occurs nowhere.
    OccurrenceIndex(std::string_view text, std::string_view needle);

    // The first occurrence that starts at or after `start` and ends at or
    // before `end`.
    std::optional<std::size_t> first_within(std::size_t start, std::size_t end) const;
    bool occurs_within(std::size_t start, std::size_t end) const { return first_within(start, end).has_value(); }

private:
    std::size_t needle_size_;
    std::vector<std::size_t> positions_;
};

}  // namespace kilnar
