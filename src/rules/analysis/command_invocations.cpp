#include "rules/analysis/command_invocations.hpp"

#include <algorithm>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "fast/fast_path.hpp"
#include "records/finding.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/script_masks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

std::string command_position_pattern(std::string_view name) {
    return R"((?:^|[;&|(\n]\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))" + regex_escape(name) + R"((?:\s|$))";
}

// An invocation of one of `names` (see command_invocation_span): a command
// position, the words that may stand before a command word, and the word in
// the group `command`. The RUN keyword is caseless either way, as the parser
// reads it.
std::string invocation_pattern(std::span<const std::string_view> names, NameCase name_case) {
    std::string alternatives;
    for (const std::string_view name : names) {
        if (!alternatives.empty()) alternatives += '|';
        alternatives += regex_escape(name);
    }
    return std::string(name_case == NameCase::Ignored ? "(?im)" : "(?m)") +
           R"((?:^\s*(?i:RUN)(?:\s+--[^\s]+)*\s+|[;&|()]\s*|^\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))"
           R"((?:[A-Za-z_][A-Za-z0-9_]*=\S*\s+)*(?:sudo(?:\s+-\S+)*\s+)?(?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?)"
           "(?P<command>" +
           alternatives + R"()(?:\s|$))";
}

}  // namespace

ShellCommand::ShellCommand(std::string_view name)
    : name_(name),
      at_command_position_(command_position_pattern(name)),
      invocation_(std::span(&name, 1), NameCase::Ignored) {}

// Fast path kept: the pattern over the whole script makes a corpus run cost 3% more.
bool script_invokes_command(std::string_view script, const ShellCommand& command) {
    // The pattern needs the name literally; masking only removes text.
    if (find_screened(script, command.name_) == std::string_view::npos) return false;
    std::string storage;
    const std::string_view masked = script_command_text(script, storage);
    const std::size_t name = find_screened(masked, command.name_);
    if (name == std::string::npos) return false;
    // A match ends in a copy of the name and starts at most a keyword
    // ("until") and white space before it, so none starts before the first
    // copy's white space and keyword: the search begins there rather than
    // trying every position of the script before. Any byte outside ASCII
    // counts as white space here, a superset of what \s takes.
    std::size_t start = name;
    while (start > 0) {
        const auto byte = static_cast<unsigned char>(masked[start - 1]);
        if (byte < 0x80 && byte != '\v' && !is_ascii_white_space(static_cast<char>(byte))) break;
        --start;
    }
    return command.at_command_position_.is_match(masked, start >= 5 ? start - 5 : 0);
}

std::string command_search_text(const Instruction& instruction) {
    std::string masked = mask_comment_lines(mask_shell_arrays(instruction.raw));
    blank_continued_line_breaks(masked, instruction);
    return masked;
}

CommandWordPattern::CommandWordPattern(std::span<const std::string_view> names, NameCase name_case)
    : pattern_(invocation_pattern(names, name_case)) {
    for (const std::string_view name : names) {
        if (name.empty()) throw InternalError("a command word pattern needs command names");
    }
}

std::optional<ByteRange> CommandWordPattern::find(std::string_view text, std::size_t from) const {
    const std::optional<RegexCaptures> found = pattern_.captures(text, from);
    if (!found) return std::nullopt;
    const RegexMatch word = *found->name("command");
    return ByteRange{word.start, word.end};
}

Span command_invocation_span(std::string_view source, const Instruction& instruction, const ShellCommand& command) {
    const std::optional<ByteRange> word = command.invocation_.find(command_search_text(instruction));
    if (!word) return instruction.span;
    return raw_range_span(source, instruction, word->start, word->end);
}

namespace {

// The plain forms: the patterns tried at every position of the whole text.

constexpr std::string_view kInvokedNames[] = {"curl", "[[", "apt-get"};

std::bitset<std::size(kInvokedNames)> invoked_by_pattern(std::string_view script) {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> compiled;
        for (const std::string_view name : kInvokedNames) compiled.emplace_back(command_position_pattern(name));
        return compiled;
    }();
    std::string masked = mask_shell_arrays(script);
    blank_escaped_line_breaks(masked);
    std::bitset<std::size(kInvokedNames)> invoked;
    for (std::size_t i = 0; i < std::size(kInvokedNames); ++i) {
        invoked[i] = contains(script, kInvokedNames[i]) && patterns[i].is_match(masked);
    }
    return invoked;
}

const FastPathPair kScriptInvokesCommandPair(
    "ScriptInvokesCommand", FastPathContract::kEqual,
    [] { return std::vector<std::string>(std::begin(kInvokedNames), std::end(kInvokedNames)); },
    [](std::string_view script) {
        static const std::vector<ShellCommand> commands(std::begin(kInvokedNames), std::end(kInvokedNames));
        std::bitset<std::size(kInvokedNames)> invoked;
        for (std::size_t i = 0; i < commands.size(); ++i) invoked[i] = script_invokes_command(script, commands[i]);
        return invoked;
    },
    [](std::string_view script) { return invoked_by_pattern(script); });

}  // namespace

}  // namespace kilnar
