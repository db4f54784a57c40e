/*
 * Picks a COPY's argument texts from its JSON array, or else from its plain words.
 */
#include "rules/copy_arguments.hpp"

namespace kilnar {

std::vector<std::string> copy_arguments(const Instruction& copy) {
    if (copy.exec_form.is_json()) return copy.exec_form.json;
    std::vector<std::string> arguments;
    // Flag words lead, so starting at index flags.size() skips them: with 2 flags and 5 words,
    // words 2 to 4 are taken.
    for (std::size_t i = copy.flags.size(); i < copy.words.size(); ++i) arguments.push_back(copy.words[i].value);
    return arguments;
}

}  // namespace kilnar
