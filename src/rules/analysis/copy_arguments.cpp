/*
 * Reads the arguments of a COPY or ADD instruction from its parsed records, taking the JSON
 * array's strings as they are, or otherwise the values of the words that follow its flag words,
 * and also finds its first `--from` flag and tells whether a reference is a numeric stage index.
 */
#include "rules/analysis/copy_arguments.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "support/text.hpp"

namespace kilnar {

std::vector<std::string_view> copy_arguments(const Instruction& copy) {
    if (copy.exec_form.is_json()) return {copy.exec_form.json.begin(), copy.exec_form.json.end()};
    std::vector<std::string_view> arguments;
    // The min keeps the subtraction from wrapping when there are more flags than words.
    arguments.reserve(copy.words.size() - std::min(copy.flags.size(), copy.words.size()));
    for (std::size_t i = copy.flags.size(); i < copy.words.size(); ++i) {
        arguments.emplace_back(copy.words[i].value);
    }
    return arguments;
}

std::optional<std::string_view> first_copy_argument(const Instruction& copy) {
    if (copy.exec_form.is_json()) {
        if (copy.exec_form.json.empty()) return std::nullopt;
        return std::string_view(copy.exec_form.json.front());
    }
    std::size_t first = copy.flags.size();
    // Compared as written (raw), so a quoted "--" stays an argument.
    if (first < copy.words.size() && copy.words[first].raw == "--") ++first;
    if (first >= copy.words.size()) return std::nullopt;
    return std::string_view(copy.words[first].value);
}

const InstructionFlag* first_from_flag(const Instruction& copy) {
    const auto flag = std::find_if(copy.flags.begin(), copy.flags.end(),
                                   [](const InstructionFlag& f) { return ascii_iequals(f.name, "from"); });
    return flag == copy.flags.end() ? nullptr : &*flag;
}

bool is_stage_index(std::string_view reference) {
    // from_chars rejects a leading "+", so it is stripped here first.
    if (reference.starts_with('+')) reference.remove_prefix(1);
    // The digit check runs first because from_chars would accept a numeric prefix, taking "12a" as
    // 12. An empty reference also fails here.
    if (reference.empty() || !std::all_of(reference.begin(), reference.end(), is_ascii_digit)) return false;
    std::uint64_t value = 0;
    const auto result = std::from_chars(reference.data(), reference.data() + reference.size(), value);
    // Only overflow fails now: "18446744073709551616" gives result_out_of_range.
    return result.ec == std::errc{};
}

}  // namespace kilnar
