/*
 * Suggests a name by scoring every candidate with a byte-wise edit distance table and keeping the
 * best-ranked one that is near enough or a prefix match.
 */
#include "support/nearest_name.hpp"

#include <algorithm>
#include <vector>

#include "support/text.hpp"

namespace kilnar {

namespace {

// Edit distance with adjacent transpositions counted once.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i bytes of a and the first j of b; row and column
    // 0 cost only deletions or insertions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swapped adjacent pair, as "ab" against "ba", costs one step from d[i-2][j-2]
            // rather than two substitutions.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string_view> nearest_name(std::string_view word, std::span<const std::string_view> candidates) {
    std::optional<std::string_view> best;
    std::size_t best_distance = 0;
    for (const std::string_view candidate : candidates) {
        const std::size_t distance = edit_distance(word, candidate);
        // For "lint" against "list", distance 1 times 3 is 3, within the longer length 4, so it
        // counts as near.
        const bool near = distance * 3 <= std::max(word.size(), candidate.size()) ||
                          (distance <= 2 && word.size() >= 4);
        const bool prefix = (word.size() >= 3 && candidate.starts_with(word)) || ascii_iequals(word, candidate);
        if (!near && !prefix) continue;
        // Prefix matches rank 0 and beat any distance; the strict < keeps the earliest of equally
        // ranked candidates.
        const std::size_t rank = prefix ? 0 : distance;
        if (!best || rank < best_distance) {
            best = candidate;
            best_distance = rank;
        }
    }
    return best;
}

}  // namespace kilnar
