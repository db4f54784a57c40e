/*
 * Turns ENV or ARG words into name and value pairs whose views point into the words' own strings.
 */
#include "rules/analysis/env_assignments.hpp"

#include <string_view>

namespace kilnar {

std::vector<EnvAssignment> env_assignments(const WordList& words) {
    std::vector<EnvAssignment> pairs;
    if (words.empty()) return pairs;
    // The first word alone picks the form: for `A=1 B C=2` the pairs are A/1 and C/2, with B
    // skipped for lacking "=".
    if (words.front().value.find('=') != std::string::npos) {
        for (const ArgumentWord& word : words) {
            const std::string_view value = word.value;
            const std::size_t equals = value.find('=');
            if (equals == std::string_view::npos) continue;
            pairs.push_back({value.substr(0, equals), value.substr(equals + 1), word.span});
        }
    } else if (words.size() >= 2) {
        pairs.push_back({words[0].value, words[1].value, words[1].span});
    }
    return pairs;
}

}  // namespace kilnar
