#include "rules/analysis/stage_runtime.hpp"

#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

// Reads only as far as the alias: every check asks for it at every FROM, and
// the words after it do not matter.
std::optional<FromArguments> parse_from_arguments(std::string_view arguments) {
    WhiteSpaceWords words(arguments);
    std::optional<std::string_view> image = words.next();
    while (image && image->starts_with("--")) image = words.next();
    if (!image) return std::nullopt;
    FromArguments from{*image, std::nullopt};
    const std::optional<std::string_view> as = words.next();
    if (as && ascii_iequals(*as, "as")) from.alias = words.next();
    return from;
}

bool is_scratch_image(std::string_view image_word) { return ascii_iequals(image_word, "scratch"); }

StageRuntimeState classify_base_image(std::string_view image_word, const StageStateMap& stages) {
    StageRuntimeState state;
    if (is_scratch_image(image_word)) {
        state.from_scratch = true;
    } else if (const StageRuntimeState* earlier = stages.find(image_word)) {
        state = *earlier;
    }
    return state;
}

bool is_absolute_container_path(std::string_view path) {
    if (path.empty()) return false;
    if (path.front() == '$' || path.front() == '/') return true;
    return path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool is_relative_workdir(const Instruction& workdir) {
    std::string_view path = workdir.arguments;
    for (int round = 0; round < 2; ++round) path = trim_quotes(trim_white_space(path));
    return !is_absolute_container_path(path);
}

void apply_runtime_instruction(StageRuntimeState& state, const Instruction& instruction) {
    const std::string_view keyword = instruction.keyword;
    if (keyword == "USER") {
        state.user = StageUser{trim_white_space(instruction.arguments), instruction.line};
    } else if (keyword == "CMD" || keyword == "ENTRYPOINT") {
        state.has_default_command = true;
    } else if (keyword == "WORKDIR") {
        state.has_workdir = true;
        state.has_absolute_workdir = state.has_absolute_workdir || !is_relative_workdir(instruction);
    } else if (keyword == "SHELL") {
        state.has_shell = true;
    }
}

bool is_root_user(std::string_view value) {
    // Lower-casing never yields fewer characters, so a user part of more than
    // 16 bytes (over four characters) is neither "root" nor "0": only the head
    // of a long value is read.
    constexpr std::size_t longest = 16;
    const std::string_view head = trim_white_space(value).substr(0, longest + 1);
    const std::string_view name = head.substr(0, head.find(':'));
    if (name.size() > longest) return false;
    const std::string user = to_lower_unicode(name);
    return user == "root" || user == "0";
}

}  // namespace kilnar
