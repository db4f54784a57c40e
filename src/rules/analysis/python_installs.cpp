#include "rules/analysis/python_installs.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "fast/fast_path.hpp"
#include "records/finding.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// `text` with the first letter of each "python" word that cannot start a
// match of the "python" branch replaced by "X" (a word character, so word
// boundaries stay), or nothing when there is none. The branch runs from the
// word over anything but ";", "&", "|" and line feeds to white space, "-m",
// "pip" and "install"; that white space may begin at the line feed itself.
// So a word fails exactly when no such white-space run starts between it and
// the next of those characters. No other branch can match any part of such a
// word, so every match of the expression stays the same.
std::optional<std::string> hide_unreachable_python_words(std::string_view text) {
    if (!may_contain_ignoring_case(text, "python")) return std::nullopt;
    static const Regex python_word(R"((?i)\bpython)");
    static const Regex module_install(R"((?i)\s+-m\s+pip\s+install)");
    std::vector<std::size_t> install_starts;  // each begins its whole white-space run
    // The pattern is tried at every white space: only a text holding its words can match.
    if (may_contain_ignoring_case(text, "-m") && may_contain_ignoring_case(text, "pip") &&
        may_contain_ignoring_case(text, "install")) {
        for (const RegexMatch& install : module_install.find_all(text)) install_starts.push_back(install.start);
    }
    std::optional<std::string> hidden;
    std::size_t next_install = 0;
    std::optional<std::size_t> command_end;  // the first ";", "&", "|" or line feed at or after the word
    for (const RegexMatch& word : python_word.find_all(text)) {
        if (!command_end || word.start > *command_end) {
            command_end = std::min(text.find_first_of(";&|\n", word.start), text.size());
        }
        while (next_install < install_starts.size() && install_starts[next_install] < word.start) ++next_install;
        if (next_install < install_starts.size() && install_starts[next_install] <= *command_end) continue;
        if (!hidden) hidden = std::string(text);
        (*hidden)[word.start] = 'X';
    }
    return hidden;
}

// The stretch of `text` that holds every match of a Python install
// expression. Each match holds "pip" (any case), at most one "3" or "x",
// white space and "install", with no ";", "&" or "|" between the match's
// start and that "pip"; so every match starts after the last of those bytes
// before the first such "pip ... install", and ends by the end of the last
// one. White space is taken broadly, so no such install is missed. A text
// holding a long s, which caselessly matches the "s" of "install", is taken
// whole. Nothing when the text holds no such install.
std::optional<ByteRange> python_install_window(std::string_view text) {
    if (contains(text, "\u017F")) return ByteRange{0, text.size()};
    std::optional<ByteRange> window;
    for (std::size_t pip = ascii_ifind(text, "pip"); pip != std::string_view::npos;
         pip = ascii_ifind(text, "pip", pip + 3)) {
        std::size_t pos = pip + 3;
        if (pos < text.size() && (text[pos] == '3' || text[pos] == 'x' || text[pos] == 'X')) ++pos;
        const std::size_t blank = pos;
        while (pos < text.size() && may_be_pattern_white_space(text[pos])) ++pos;
        if (pos == blank || !ascii_istarts_with(text.substr(pos), "install")) continue;
        if (!window) {
            const std::size_t separator = text.find_last_of(";&|", pip);
            window = ByteRange{separator == std::string_view::npos ? 0 : separator + 1, 0};
        }
        window->end = pos + 7;
    }
    return window;
}

}  // namespace

const Regex& python_install_expression(PipxInstalls pipx) {
    const auto pattern = [](PipxInstalls with) {
        return std::string(R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|)") +
               (with == PipxInstalls::Included ? R"((?P<pipx>\bpipx\b)\s+install|)" : "") +
               R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))";
    };
    static const Regex without_pipx(pattern(PipxInstalls::Excluded));
    static const Regex with_pipx(pattern(PipxInstalls::Included));
    return pipx == PipxInstalls::Included ? with_pipx : without_pipx;
}

// Fast path kept: the expression over the whole text makes a corpus run cost 4% more.
std::vector<PythonInstallMatch> python_install_matches(const Regex& expression, std::string_view text) {
    std::vector<PythonInstallMatch> matches;
    // The byte before the window is a separator or none, so word boundaries
    // at its start stay as they are in the whole text.
    const std::optional<ByteRange> window = python_install_window(text);
    if (!window) return matches;
    std::array<std::optional<std::size_t>, 4> installer_groups;
    const std::string_view installer_names[] = {"uv", "pip", "pipx", "python"};
    for (std::size_t group = 0; group < installer_groups.size(); ++group) {
        installer_groups[group] = expression.group_number(installer_names[group]);
    }
    const std::size_t offset = window->start;
    text = text.substr(offset, window->end - offset);
    const std::optional<std::string> hidden = hide_unreachable_python_words(text);
    for (const RegexCaptures& match : expression.captures_all(hidden ? std::string_view(*hidden) : text)) {
        PythonInstallMatch found;
        found.start = offset + match.whole().start;
        for (std::size_t group = 0; group < installer_groups.size(); ++group) {
            std::optional<RegexMatch> installer;
            if (!installer_groups[group] || !(installer = match.get(*installer_groups[group]))) continue;
            found.installer = ByteRange{offset + installer->start, offset + installer->end};
            found.uv = group == 0;
            break;
        }
        matches.push_back(found);
    }
    return matches;
}

std::vector<Span> install_match_spans(std::string_view source, const Instruction& instruction,
                                      const Regex& expression) {
    std::vector<Span> spans;
    // Each span anchors the next, so line feeds are counted once per instruction.
    Span anchor = instruction.span;
    std::size_t anchor_position = 0;
    for (const PythonInstallMatch& match : python_install_matches(expression, instruction.raw)) {
        if (!match.installer) {
            spans.push_back(instruction.span);
            continue;
        }
        anchor = offset_to_line_column_from(source, anchor, match.installer->start - anchor_position,
                                            match.installer->end - anchor_position);
        anchor_position = match.installer->start;
        spans.push_back(anchor);
    }
    return spans;
}

Span install_match_span(std::string_view source, const Instruction& instruction, const Regex& expression,
                        std::size_t n) {
    const std::vector<Span> spans = install_match_spans(source, instruction, expression);
    return n < spans.size() ? spans[n] : instruction.span;
}

namespace {

// The plain form: the matches as the expression alone finds them, with the
// installer groups it has.
std::vector<PythonInstallMatch> python_install_matches_by_expression(const Regex& expression, std::string_view text,
                                                                     std::span<const std::string_view> groups) {
    std::vector<PythonInstallMatch> matches;
    for (const RegexCaptures& match : expression.captures_all(text)) {
        PythonInstallMatch found;
        found.start = match.whole().start;
        for (const std::string_view name : groups) {
            const std::optional<RegexMatch> group = match.name(name);
            if (!group) continue;
            found.installer = ByteRange{group->start, group->end};
            found.uv = name == "uv";
            break;
        }
        matches.push_back(found);
    }
    return matches;
}

constexpr std::string_view kWithPipx[] = {"uv", "pip", "pipx", "python"};
constexpr std::string_view kWithoutPipx[] = {"uv", "pip", "python"};

// With pipx installs and without.
template <typename Find>
std::vector<std::vector<PythonInstallMatch>> both_expressions(std::string_view text, Find&& find) {
    return {
        find(python_install_expression(PipxInstalls::Included), text, std::span<const std::string_view>(kWithPipx)),
        find(python_install_expression(PipxInstalls::Excluded), text, std::span<const std::string_view>(kWithoutPipx))};
}

const FastPathPair kPythonInstallMatchesPair(
    "PythonInstallMatches", FastPathContract::kEqual,
    [] {
        return std::vector<std::string>{"python",
                                        "PYTHON3",
                                        "python3.11",
                                        "python3.",
                                        "pythonx",
                                        "xpython",
                                        "-m",
                                        "-M",
                                        "pip",
                                        "pip3",
                                        "PIPX",
                                        "pipx",
                                        "uv",
                                        "install",
                                        "in\u017ftall",
                                        "\u2028",
                                        " -m pip install ",
                                        "pip install "};
    },
    [](std::string_view text) {
        return both_expressions(text, [](const Regex& expression, std::string_view each, auto /*groups*/) {
            return python_install_matches(expression, each);
        });
    },
    [](std::string_view text) { return both_expressions(text, python_install_matches_by_expression); });

}  // namespace

}  // namespace kilnar
