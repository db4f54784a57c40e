#pragma once
// Generated inputs for the differential tests: texts made of pieces drawn at
// random, so that rare neighbours (a quote after a separator, a name inside
// a longer word) turn up without being listed.
#include <random>
#include <string>
#include <vector>

namespace kilnar::testing_util {

// From `fewest` to `most` pieces, each drawn from `pieces`: first the count,
// then each piece in turn.
inline std::string random_text(std::mt19937& random, const std::vector<std::string>& pieces, int fewest, int most) {
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::string text;
    for (int i = std::uniform_int_distribution<int>(fewest, most)(random); i > 0; --i) text += pieces[piece(random)];
    return text;
}

}  // namespace kilnar::testing_util
