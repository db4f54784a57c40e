#pragma once
// Where one needle occurs in one text, for many "does it occur inside this
// range" questions: one pass over the text (at the first question) and a
// binary search per question, so a check that asks about many overlapping
// ranges of a large text stays linear.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kilnar {

class OccurrenceIndex {
public:
    // Both texts must outlive the index. An empty needle occurs nowhere;
    // overlapping occurrences all count.
    OccurrenceIndex(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

    // The first occurrence that starts at or after `start` and ends at or
    // before `end`.
    std::optional<std::size_t> first_within(std::size_t start, std::size_t end) const;
    bool occurs_within(std::size_t start, std::size_t end) const { return first_within(start, end).has_value(); }

private:
    std::string_view text_;
    std::string_view needle_;
    mutable bool built_ = false;
    mutable std::vector<std::size_t> positions_;
};

}  // namespace kilnar
