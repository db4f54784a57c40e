#include "rules/analysis/python_installs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "parser/parser.hpp"
#include "rules/finding.hpp"
#include "support/regex.hpp"

namespace kilnar {
namespace {

// Matches written out, for failure messages.
std::string describe_matches(const std::vector<PythonInstallMatch>& matches) {
    std::string text;
    for (const PythonInstallMatch& match : matches) {
        text += std::to_string(match.start) + (match.uv ? " uv" : "");
        if (match.installer) {
            text += " " + std::to_string(match.installer->start) + "-" + std::to_string(match.installer->end);
        }
        text += "; ";
    }
    return text;
}

// The matches as the expression alone finds them.
std::vector<PythonInstallMatch> plain_matches(const Regex& expression, std::string_view text) {
    std::vector<PythonInstallMatch> matches;
    for (const RegexCaptures& match : expression.captures_all(text)) {
        PythonInstallMatch found;
        found.start = match.whole().start;
        for (const std::string_view name : {"uv", "pip", "pipx", "python"}) {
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

TEST(PythonInstallMatches, SameAsTheExpressionAlone) {
    const Regex expression(
        R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|(?P<pipx>\bpipx\b)\s+install|)"
        R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))");
    const std::string fixed[] = {
        "python -m pip python -m pip; pip install x",  // no python word reaches an install
        "python a\n -m pip install b",                 // the white space before it may begin at the line feed
        "python a; -m pip install b",
        "x python3 -m pip install a python -m pip | uv pip install b && python3.11 -m pip install c",
        "python -m pip in\u017ftall a",  // the caseless install lets a long s through
        // Only the stretch from the separator before the first install to the
        // end of the last one is searched.
        "python -m pip x; a && python3 -m\n\n pip install b | PIP3\u00a0INSTALL c; pipx install d; pip list",
        "pip3install a; pip\u0085install b; pipx\vinstall c",
    };
    for (const std::string& text : fixed) {
        EXPECT_EQ(describe_matches(python_install_matches(expression, text)),
                  describe_matches(plain_matches(expression, text)))
            << text;
    }
    const std::string_view tokens[] = {
        "python", "PYTHON3", "python3.11", "python3.",     "pythonx", "xpython", "-m", "-M", "pip", "pip3", "PIPX",
        "pipx",   "uv",      "install",    "in\u017ftall", " ",       " ",       "  ", "\t", "\n",  "\v",   "\u0085",
        ";",      "&",       "|",          "\u00a0",       "\u2028",  "x",       "'"};
    std::mt19937 random(11);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (std::size_t length = 1 + random() % 30; length > 0; --length) text += tokens[random() % std::size(tokens)];
        EXPECT_EQ(python_install_matches(expression, text), plain_matches(expression, text))
            << text << "\n"
            << describe_matches(python_install_matches(expression, text)) << "\n"
            << describe_matches(plain_matches(expression, text));
    }
}

TEST(InstallMatchSpan, InstallerWordOfTheNthMatch) {
    const Regex expression(R"((?i)(?:(?P<uv>\buv\b)\s+pip\s+install|(?P<pip>\bpip3?\b)\s+install|)"
                           R"((?P<python>\bpython(?:[0-9]+(?:\.[0-9]+)?)?\b)[^;&|\n]*\s+-m\s+pip\s+install))");
    const std::string source =
        "FROM a\nRUN pip install a && \\\n  python3.11 -m pip install b; uv pip install c\nRUN pip \\\n  install x\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 3u);
    const Instruction& run = instructions[1];
    const std::vector<Span> spans = install_match_spans(source, run, expression);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(span_text(source, spans[0]), "pip");
    EXPECT_EQ(span_text(source, spans[1]), "python3.11");
    EXPECT_EQ(span_text(source, spans[2]), "uv");
    EXPECT_EQ(spans[1].start_line, 3u);
    EXPECT_EQ(spans[1].start_column, 3u);
    EXPECT_EQ(spans[2].start_line, 3u);
    EXPECT_EQ(spans[2].start_column, 32u);
    EXPECT_EQ(spans[2].end_column, 34u);
    EXPECT_EQ(install_match_span(source, run, expression, 2), spans[2]);
    EXPECT_EQ(install_match_span(source, run, expression, 3), run.span);
    // Split over a continuation, the install is not in `raw`.
    EXPECT_EQ(install_match_span(source, instructions[2], expression, 0), instructions[2].span);
    // A match in which no installer group took part falls back to the instruction.
    EXPECT_EQ(install_match_span(source, run, Regex("(?P<other>install)"), 0), run.span);
}

}  // namespace
}  // namespace kilnar
