/*
 * Drives parse_dockerfile end to end, mostly through tables of cases. These cover diagnostic codes
 * and their order, exact messages, severities and spans, parser directives and the escape
 * character, and instruction splitting across continuations, comments and CR LF. They also cover
 * word quoting, flags, variable references, JSON exec forms and here-documents. Each parse goes
 * through the local parse helper, which also runs check_invariants, so every case checks the field
 * relations too. The last tests cover linear time on hostile input, a diagnostic sink that must
 * match the listed diagnostics, and records that stay readable after both the source text and the
 * parse are gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "invariants.hpp"
#include "parse_dump.hpp"
#include "parser/parser.hpp"

namespace kilnar {
namespace {

using testing::dump_span;

// Every parse in this file goes through here. EXPECT rather than ASSERT lets a case's own checks
// still run after a broken relation has been reported.
ParsedDockerfile parse(std::string_view text) {
    ParsedDockerfile parsed = parse_dockerfile(text);
    const std::string problem = testing::check_invariants(text, parsed);
    EXPECT_TRUE(problem.empty()) << problem << "\nin: " << text;
    return parsed;
}

// Collects codes in list order; for example, "# escape=\n" gives {"P011", "P012", "P001"}: the
// directive lacks a value, the empty token is no valid escape, and no instruction follows.
std::vector<std::string> codes(const ParsedDockerfile& parsed) {
    std::vector<std::string> out;
    for (const ParseDiagnostic& diagnostic : parsed.diagnostics) out.push_back(diagnostic.code.str());
    return out;
}

using Codes = std::vector<std::string>;

TEST(ParserDiagnostics, CodesAndOrderPerInput) {
    struct Case {
        const char* text;
        Codes expected;
    };
    // Read against the messages of the next test: P001 is no instructions, P004 an invalid keyword
    // token, P005 an unknown keyword, P006 missing arguments, P009 an empty continuation line,
    // P013 white space after the escape, and P003 a continuation left open at the end. An open
    // double quote gives P008 after COPY but nothing after RUN. A repeated invalid escape
    // directive is both rejected and reported as a repeat, hence P012, P010, P012.
    const Case cases[] = {
        {"", {"P001"}},
        {"# only a comment\n\n   \n", {"P001"}},
        {"FOO bar\n", {"P005"}},
        {"RUN\n", {"P006"}},
        {"RUN1 a\n", {"P004"}},
        {"RUN\\\n echo\n", {"P004"}},
        {"# escape=\n", {"P011", "P012", "P001"}},
        {"# escape=\\\n# escape=`\nRUN a\n", {"P010"}},
        {"# escape=x\nRUN a\n", {"P012"}},
        {"RUN a \\  \n  b\n", {"P013"}},
        {"RUN a \\\\ \nRUN b\n", {"P013"}},
        {"RUN a \\\n\nb\n", {"P009"}},
        {"RUN a \\\n", {"P003"}},
        {"RUN a \\\n# comment", {"P003"}},
        {"RUN a \\\n\n", {"P009", "P003"}},
        {"COPY \"a b\n", {"P008"}},
        {"RUN echo \"a b\n", {}},
        {"CMD [\"a\",]\n", {"P007"}},
        {"SHELL /bin/sh -c\n", {"P007"}},
        {"SHELL\n", {"P006"}},
        {"RUN cat <<EOF\nbody\n", {"P002"}},
        // Order within one instruction: P004, P013/P009 by line, P003, P008, P007, P002, P006.
        {"1 \\ \n\n", {"P004", "P013", "P009", "P003", "P006"}},
        {"# escape=x\n# escape=y\nFROM a\n", {"P012", "P010", "P012"}},
    };
    // The whole list is compared, so an extra, missing or reordered code fails the case.
    for (const Case& c : cases) EXPECT_EQ(codes(parse(c.text)), c.expected) << c.text;
}

TEST(ParserDiagnostics, ExactMessagesAndSpans) {
    struct Case {
        const char* text;
        std::size_t index;
        const char* message;
        bool error;
        const char* span;
    };
    // Severity is part of each case: RUN without arguments only warns while COPY is an error. An
    // unknown keyword warns under a syntax directive naming another front end, but is an error
    // under docker/dockerfile or with no directive. Spans start at the offending piece, such as
    // the open quote at 7 in "COPY a \"b c", and run to the end of its line without the line feed.
    // An empty continuation line gets the empty span 8..8 at its start.
    const Case cases[] = {
        {"", 0, "Dockerfile contains no instructions", true, "0..0 (1:1-1:1)"},
        {"RUN\n", 0, "RUN requires arguments", false, "0..3 (1:1-1:4)"},  // an empty RUN builds
        {"COPY\n", 0, "COPY requires arguments", true, "0..4 (1:1-1:5)"},
        {"RUN1 a\n", 0, "invalid Dockerfile instruction \"RUN\"", true, "0..3 (1:1-1:4)"},
        {"1x a\n", 0, "invalid Dockerfile instruction \"1x\"", true, "0..2 (1:1-1:3)"},
        {"foo bar\n", 0, "unknown Dockerfile instruction FOO", true, "0..3 (1:1-1:4)"},
        {"# syntax=example/front:1\nfoo bar\n", 0, "unknown Dockerfile instruction FOO", false, "25..28 (2:1-2:4)"},
        {"# syntax=docker/dockerfile:1\nfoo bar\n", 0, "unknown Dockerfile instruction FOO", true, "29..32 (2:1-2:4)"},
        {"# escape=\n", 0, "parser directive \"escape\" requires a value", true, "0..9 (1:1-1:10)"},
        {"# escape=\n", 1, "invalid escape token \"\"; expected ` or \\", true, "0..9 (1:1-1:10)"},
        {"# Syntax=a\n#syntax=b\nFROM x\n", 0, "parser directive \"syntax\" may only be used once", true,
         "11..20 (2:1-2:10)"},
        {"RUN a \\\n\nb\n", 0, "empty continuation line is deprecated", false, "8..8 (2:1-2:1)"},
        {"  RUN a \\  \n  b\n", 0, "line continuation has trailing whitespace after the escape character", false,
         "0..11 (1:1-1:12)"},
        {"RUN a \\\n  b \\\n", 0, "unterminated line continuation", false, "0..13 (1:1-2:6)"},
        {"COPY a \"b c\n", 0, "unterminated double quote", true, "7..11 (1:8-1:12)"},
        {"ADD 'x\n", 0, "unterminated single quote", true, "4..6 (1:5-1:7)"},
        {"CMD [\"a\",]\n", 0, "invalid JSON instruction form: trailing comma at line 1 column 6", true,
         "4..10 (1:5-1:11)"},
        {"SHELL --x=1 /bin/sh -c\n", 0, "SHELL requires JSON array syntax", true, "12..19 (1:13-1:20)"},
        {"RUN <<\"E\\\"F\" cat\n", 0, "unterminated heredoc \"E\\\"F\"", true, "4..12 (1:5-1:13)"},
    };
    // ASSERT_GT ends the test before indexing past the list when a case yields too few
    // diagnostics.
    for (const Case& c : cases) {
        const ParsedDockerfile parsed = parse(c.text);
        ASSERT_GT(parsed.diagnostics.size(), c.index) << c.text;
        const ParseDiagnostic& diagnostic = parsed.diagnostics[c.index];
        EXPECT_EQ(diagnostic.message, c.message) << c.text;
        EXPECT_EQ(diagnostic.error, c.error) << c.text;
        EXPECT_EQ(dump_span(diagnostic.span), c.span) << c.text;
    }
}

TEST(ParserDirectives, BlockEndsAtFirstNonDirective) {
    // The name is matched without case and stored lower-cased, and the value is trimmed. The span
    // still runs through the trailing space to offset 31, just before the line feed.
    const ParsedDockerfile parsed = parse("# Syntax = docker/dockerfile:1 \n#check=skip=all\nFROM a\n");
    ASSERT_EQ(parsed.directives.size(), 2u);
    EXPECT_EQ(parsed.directives[0].name, "syntax");
    EXPECT_EQ(parsed.directives[0].value, "docker/dockerfile:1");
    EXPECT_EQ(dump_span(parsed.directives[0].span), "0..31 (1:1-1:32)");
    EXPECT_EQ(parsed.directives[1].value, "skip=all");
    // The block ends at a blank line, an instruction, a plain comment, an unknown or empty
    // directive name, or bytes before the first #; nothing after that point counts as a directive.
    for (const char* text :
         {"\n# syntax=a\nFROM a\n", "FROM a\n# syntax=a\n", "# note\n# syntax=a\nFROM a\n",
          "# unknown=1\n# syntax=a\nFROM a\n", "# =1\n# syntax=a\nFROM a\n", "\xEF\xBB\xBF# syntax=a\nFROM a\n"}) {
        EXPECT_TRUE(parse(text).directives.empty()) << text;
    }
}

TEST(ParserDirectives, EscapeDirectiveChangesContinuation) {
    // With ` as escape, a trailing backslash is plain text kept in the arguments, and the backtick
    // joins the next line.
    const ParsedDockerfile backtick = parse("# escape=`\nRUN a \\\nRUN b `\n  c\n");
    EXPECT_EQ(backtick.escape, '`');
    ASSERT_EQ(backtick.instructions.size(), 2u);
    EXPECT_EQ(backtick.instructions[0].arguments, "a \\");
    EXPECT_EQ(backtick.instructions[1].arguments, "b c");
    // Of two escape directives the later one takes effect, so "RUN a `" ends in a literal backtick
    // and two instructions result.
    const ParsedDockerfile two = parse("# escape=`\n# escape=\\\nRUN a `\nRUN b\n");
    EXPECT_EQ(two.escape, '\\');
    EXPECT_EQ(two.instructions.size(), 2u);
    // An empty escape value leaves the backslash in force, so the continuation still joins both
    // lines into one instruction.
    const ParsedDockerfile invalid = parse("# escape=\nRUN a \\\n b\n");
    EXPECT_EQ(invalid.escape, '\\');
    EXPECT_EQ(invalid.instructions.size(), 1u);
}

TEST(ParserInstructions, KeywordOnlyInstruction) {
    // The arguments span covers the two spaces and the tab after RUN, 3..6, although every
    // argument text is empty.
    const ParsedDockerfile parsed = parse("RUN  \t\n");
    ASSERT_EQ(parsed.instructions.size(), 1u);
    const Instruction& run = parsed.instructions[0];
    EXPECT_EQ(run.arguments, "");
    EXPECT_EQ(run.logical_arguments, "");
    EXPECT_EQ(run.arguments_without_flags, "");
    EXPECT_TRUE(run.words.empty());
    EXPECT_TRUE(run.exec_form.is_shell());
    EXPECT_EQ(dump_span(run.arguments_span), "3..6 (1:4-1:7)");
}

TEST(ParserInstructions, ContinuationsCommentsAndBlankLines) {
    const std::string text = "run a \\\n# inside\n\n  b\nFROM x\n";
    const ParsedDockerfile parsed = parse(text);
    ASSERT_EQ(parsed.instructions.size(), 2u);
    const Instruction& run = parsed.instructions[0];
    EXPECT_EQ(run.keyword, "RUN");
    EXPECT_EQ(run.arguments, "a b");
    EXPECT_EQ(run.logical_arguments, "a   b");
    EXPECT_EQ(run.raw, "run a \\\n# inside\n\n  b");
    EXPECT_EQ(dump_span(run.span), "0..21 (1:1-4:4)");
    EXPECT_EQ(parsed.instructions[1].line, 5u);
    EXPECT_EQ(codes(parsed), Codes{"P009"});
}

TEST(ParserInstructions, WordJoinedAcrossContinuation) {
    // An escape and line feed inside a word join its halves. The span 4..10 covers all six source
    // bytes, so it ends at 2:3.
    const ParsedDockerfile parsed = parse("RUN ab\\\ncd\n");
    const Instruction& run = parsed.instructions.at(0);
    ASSERT_EQ(run.words.size(), 1u);
    EXPECT_EQ(run.words[0].raw, "abcd");
    EXPECT_EQ(dump_span(run.words[0].span), "4..10 (1:5-2:3)");
}

TEST(ParserInstructions, CrlfAndIndentation) {
    // raw starts at the keyword, past the two spaces of indentation. It keeps the CR LF inside the
    // continuation but not the one ending the instruction, and CR LF endings raise no diagnostic.
    const ParsedDockerfile parsed = parse("  FROM a \\\r\n  AS b\r\nRUN x\r\n");
    ASSERT_EQ(parsed.instructions.size(), 2u);
    const Instruction& from = parsed.instructions[0];
    EXPECT_EQ(from.arguments, "a AS b");
    EXPECT_EQ(from.raw, "FROM a \\\r\n  AS b");
    EXPECT_EQ(dump_span(from.keyword_span), "2..6 (1:3-1:7)");
    EXPECT_EQ(parsed.instructions[1].raw, "RUN x");
    EXPECT_TRUE(parsed.diagnostics.empty());
}

TEST(ParserInstructions, InvalidKeywordKeepsArguments) {
    // The keyword is cut after the letters RUN, and the rest of the token, 1, leads the arguments.
    const ParsedDockerfile parsed = parse("RUN1 a\n");
    const Instruction& run = parsed.instructions.at(0);
    EXPECT_EQ(run.keyword, "RUN");
    EXPECT_EQ(run.logical_arguments, "1 a");
    EXPECT_EQ(run.arguments, "1 a");
}

// A keyword token ending with the escape character must not push the logical
// arguments past the text or into a multi-byte character.
TEST(ParserInstructions, KeywordEndingInEscapeStaysInBounds) {
    struct Case {
        const char* text;
        const char* logical;
    };
    // Covers a lone escape, a token ending in it, and such a token continued into a two-byte
    // character. In each case the logical arguments are empty or start after the continuation, and
    // P004 is the first diagnostic.
    const Case cases[] = {
        {"\\", ""},
        {"1\\", ""},
        {"1\\\n\xC3\xA9"
         "a\n",
         "\xC3\xA9"
         "a"},
        {"\\\n\xC3\xA9\n", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const ParsedDockerfile parsed = parse(c.text);
        ASSERT_EQ(parsed.instructions.size(), 1u) << c.text;
        EXPECT_EQ(parsed.instructions[0].logical_arguments, c.logical) << c.text;
        EXPECT_EQ(codes(parsed).front(), "P004") << c.text;
    }
}

TEST(ParserWords, QuotingEscapesAndValues) {
    struct Case {
        const char* arguments;
        std::vector<std::pair<std::string, WordQuoting>> words;  // value and quoting
    };
    // Each case is parsed as the arguments of LABEL. A word is Mixed when quoted and unquoted
    // pieces meet or a quote is left open. Inside double quotes a backslash drops before any
    // character, while inside single quotes it stays. The three-byte sequence between a and b
    // separates two words.
    const Case cases[] = {
        {"\"ab\"cd", {{"abcd", WordQuoting::Mixed}}},
        {"'a b'", {{"a b", WordQuoting::Single}}},
        {"\"\"", {{"", WordQuoting::Double}}},
        {"a\\ b", {{"a b", WordQuoting::Unquoted}}},
        {"\"a\\qb\"", {{"aqb", WordQuoting::Double}}},
        {"'a\\'", {{"a\\", WordQuoting::Single}}},
        {"'a'\"b\"", {{"ab", WordQuoting::Mixed}}},
        {"x \"open", {{"x", WordQuoting::Unquoted}, {"open", WordQuoting::Mixed}}},
        {"a\xE2\x80\x83"
         "b",
         {{"a", WordQuoting::Unquoted}, {"b", WordQuoting::Unquoted}}},
        {"end\\\\", {{"end\\", WordQuoting::Unquoted}}},
        // Runs of plain bytes are copied whole, up to a quote, an escape or white space.
        {"\xC3\xA9t\xC3\xA9\"a\\\"b\"'c\"d'x",
         {{"\xC3\xA9t\xC3\xA9"
           "a\"bc\"dx",
           WordQuoting::Mixed}}},
        {"'abc", {{"abc", WordQuoting::Mixed}}},
        {"\"a\\b", {{"ab", WordQuoting::Mixed}}},
    };
    for (const Case& c : cases) {
        const ParsedDockerfile parsed = parse(std::string("LABEL ") + c.arguments + "\n");
        const Instruction& label = parsed.instructions.at(0);
        ASSERT_EQ(label.words.size(), c.words.size()) << c.arguments;
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(label.words[i].value, c.words[i].first) << c.arguments;
            EXPECT_EQ(label.words[i].quoting, c.words[i].second) << c.arguments;
        }
    }
}

TEST(ParserWords, OpenQuoteRunsToTheEndInRun) {
    // In RUN an open quote runs to the end of the line without a diagnostic, and its value keeps
    // both spaces.
    const ParsedDockerfile parsed = parse("RUN echo \"a  b\n");
    const Instruction& run = parsed.instructions.at(0);
    ASSERT_EQ(run.words.size(), 2u);
    EXPECT_EQ(run.words[1].value, "a  b");
    EXPECT_TRUE(parsed.diagnostics.empty());
}

TEST(ParserWords, Flags) {
    // Flags are read only from the leading words. Names are lower-cased and may be quoted, with
    // raw keeping the quotes. "--empty=" has an empty value and "--bare" has none. "--=x" is no
    // flag, so it and every word after it stay in arguments_without_flags.
    const ParsedDockerfile parsed =
        parse("RUN --MOUNT=type=cache,target=/x \"--network\"=none --empty= --bare --=x -- y\n");
    const Instruction& run = parsed.instructions.at(0);
    ASSERT_EQ(run.flags.size(), 4u);
    EXPECT_EQ(run.flags[0].name, "mount");
    EXPECT_EQ(run.flags[0].value, "type=cache,target=/x");
    EXPECT_EQ(run.flags[1].name, "network");
    EXPECT_EQ(run.flags[1].raw, "\"--network\"=none");
    EXPECT_EQ(run.flags[2].value, "");
    EXPECT_FALSE(run.flags[3].value.has_value());
    EXPECT_EQ(run.arguments_without_flags, "--=x -- y");

    // "--from=b" follows the non-flag word src, so it stays an argument rather than a flag.
    const Instruction copy = parse("COPY --chown=a src --from=b /dst/\n").instructions.at(0);
    ASSERT_EQ(copy.flags.size(), 1u);
    EXPECT_EQ(copy.arguments_without_flags, "src --from=b /dst/");
    // When every word is a flag, no argument text remains.
    EXPECT_EQ(parse("COPY --a --b\n").instructions.at(0).arguments_without_flags, "");
}

TEST(ParserVariables, ReferenceForms) {
    struct Case {
        const char* arguments;
        std::vector<std::string> names;  // name, "name:modifier" for braced with modifier
    };
    // Each entry is the name, then ":" and the modifier if any, so "A::-x" is A with modifier
    // ":-x". Positional and special parameters, ${#A}, empty or unclosed braces and a lone $
    // record nothing. Single quotes hide a reference, also inside double quotes, and an escaped $
    // is skipped. A nested ${B} stays inside the outer modifier text, and so does an escaped
    // closing brace.
    const Case cases[] = {
        {"$HOME ${HOME} ${A:-x} $_b1", {"HOME", "HOME", "A::-x", "_b1"}},
        {"$1 $$ $@ ${#A} ${} $", {}},
        {"'$A' \"$B\" \"'$C'\" $D", {"B", "D"}},
        {"\\$A $B", {"B"}},
        {"${A:-${B}} $C", {"A::-${B}", "C"}},
        {"${A\\}b} ${", {"A:\\}b"}},
        {"${A", {}},
    };
    for (const Case& c : cases) {
        const Instruction env = parse(std::string("ENV ") + c.arguments + "\n").instructions.at(0);
        std::vector<std::string> names;
        for (const VariableReference& variable : env.variables) {
            names.push_back(std::string(variable.name) +
                            (variable.modifier ? ":" + std::string(*variable.modifier) : std::string()));
        }
        EXPECT_EQ(names, c.names) << c.arguments;
    }
    // The span covers the whole ${HOME}, offsets 6 to 13 after "ENV x=". The word's own variable
    // carries the same span as the instruction's list.
    const Instruction braced = parse("ENV x=${HOME}\n").instructions.at(0);
    ASSERT_EQ(braced.variables.size(), 1u);
    EXPECT_TRUE(braced.variables[0].braced);
    EXPECT_FALSE(braced.variables[0].modifier.has_value());
    EXPECT_EQ(dump_span(braced.variables[0].span), "6..13 (1:7-1:14)");
    ASSERT_EQ(braced.words.at(0).variables.size(), 1u);
    EXPECT_EQ(braced.words[0].variables[0].span, braced.variables[0].span);
}

TEST(ParserVariables, BacktickEscapeLeavesBackslashAlone) {
    // Under the backtick escape, a backslash escapes nothing, so $A is recorded, while `$B is
    // escaped and is not.
    const Instruction env = parse("# escape=`\nENV \\$A `$B\n").instructions.at(0);
    ASSERT_EQ(env.variables.size(), 1u);
    EXPECT_EQ(env.variables[0].name, "A");
}

TEST(ParserExecForm, CandidatesAndErrors) {
    struct Case {
        const char* text;
        ExecForm::Kind kind;
        std::vector<std::string> items;
        const char* error;  // P007 message suffix, or empty
    };
    using K = ExecForm::Kind;
    // Column numbers count from the [ that opens the arguments: in ["a",] the ] is the sixth
    // character. [ -f x ] and [ "$X" = y ] && echo ok stay shell form, while ["a", 'b'] is a
    // failed JSON form. After HEALTHCHECK and ONBUILD the bracket text stays shell form, and COPY
    // flags may precede a JSON form.
    const Case cases[] = {
        {"RUN [\"echo\", \"hi\"]", K::Json, {"echo", "hi"}, ""},
        {"CMD []", K::Json, {}, ""},
        {"CMD [ \"a\\n\\u00e9\\ud83d\\ude00\" ]  ", K::Json, {"a\n\xC3\xA9\xF0\x9F\x98\x80"}, ""},
        {"RUN [ -f x ]", K::Shell, {}, ""},
        {"RUN [ \"$X\" = y ] && echo ok", K::Shell, {}, ""},
        {"RUN [ \"a\", \"b\" ]", K::Json, {"a", "b"}, ""},
        {"RUN [\"a\", 'b']", K::InvalidJson, {}, "expected value at line 1 column 7"},
        {"CMD [\"a\",]", K::InvalidJson, {}, "trailing comma at line 1 column 6"},
        {"ENTRYPOINT [\"a\", 1]",
         K::InvalidJson,
         {},
         "invalid type: integer `1`, expected a string at line 1 column 7"},
        {"CMD [true]", K::InvalidJson, {}, "invalid type: boolean `true`, expected a string at line 1 column 5"},
        {"CMD [null]", K::InvalidJson, {}, "invalid type: null, expected a string at line 1 column 5"},
        {"CMD [-1.5e1]",
         K::InvalidJson,
         {},
         "invalid type: floating point `-15.0`, expected a string at line 1 column 7"},
        {"CMD [[\"a\"]]", K::InvalidJson, {}, "invalid type: sequence, expected a string at line 1 column 1"},
        {"CMD [{}]", K::InvalidJson, {}, "invalid type: map, expected a string at line 1 column 1"},
        {"CMD [\"a\" \"b\"]", K::InvalidJson, {}, "expected `,` or `]` at line 1 column 6"},
        {"CMD [\"a\"] x", K::InvalidJson, {}, "trailing characters at line 1 column 7"},
        {"CMD [\"a\"", K::InvalidJson, {}, "EOF while parsing a list at line 1 column 4"},
        {"CMD [\"a", K::InvalidJson, {}, "EOF while parsing a string at line 1 column 3"},
        {"CMD [\"a\",", K::InvalidJson, {}, "EOF while parsing a value at line 1 column 5"},
        {"CMD [\"\\x\"]", K::InvalidJson, {}, "invalid escape at line 1 column 4"},
        {"CMD [\"\\udc00\"]", K::InvalidJson, {}, "lone leading surrogate in hex escape at line 1 column 8"},
        {"CMD [\"\\ud800x\"]", K::InvalidJson, {}, "unexpected end of hex escape at line 1 column 9"},
        {"CMD [\"\\ud800\\x\"]", K::InvalidJson, {}, "unexpected end of hex escape at line 1 column 10"},
        {"CMD [\"\\u12\"]", K::InvalidJson, {}, "invalid escape at line 1 column 7"},
        {"CMD [01]", K::InvalidJson, {}, "invalid number at line 1 column 3"},
        {"CMD [1e999]", K::InvalidJson, {}, "number out of range at line 1 column 6"},
        {"CMD [\"a\tb\"]",
         K::InvalidJson,
         {},
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"HEALTHCHECK CMD [\"x\"]", K::Shell, {}, ""},
        {"ONBUILD RUN [\"x\"]", K::Shell, {}, ""},
        {"SHELL [\"/bin/bash\", \"-c\"]", K::Json, {"/bin/bash", "-c"}, ""},
        {"COPY --from=a [\"a\", \"/b\"]", K::Json, {"a", "/b"}, ""},
    };
    for (const Case& c : cases) {
        const ParsedDockerfile parsed = parse(c.text);
        const Instruction& instruction = parsed.instructions.at(0);
        EXPECT_EQ(instruction.exec_form.kind, c.kind) << c.text;
        // The JSON items are turned into std::string so the vector compares with the expected
        // strings.
        EXPECT_EQ(std::vector<std::string>(instruction.exec_form.json.begin(), instruction.exec_form.json.end()),
                  c.items)
            << c.text;
        // An empty expected error means no diagnostic at all; otherwise there must be exactly one,
        // whose message is the JSON error after a fixed prefix.
        const std::string error = c.error;
        if (error.empty()) {
            EXPECT_TRUE(parsed.diagnostics.empty()) << c.text;
        } else {
            ASSERT_EQ(parsed.diagnostics.size(), 1u) << c.text;
            EXPECT_EQ(parsed.diagnostics[0].message, "invalid JSON instruction form: " + error) << c.text;
        }
    }
}

TEST(ParserHeredocs, BodiesAndTerminators) {
    const ParsedDockerfile parsed = parse("RUN cat <<EOF\nline 1\nline 2\nEOF\nFROM a\n");
    ASSERT_EQ(parsed.instructions.size(), 2u);
    const Instruction& run = parsed.instructions[0];
    ASSERT_EQ(run.heredocs.size(), 1u);
    const Heredoc& heredoc = run.heredocs[0];
    EXPECT_EQ(heredoc.delimiter, "EOF");
    EXPECT_EQ(heredoc.body, "line 1\nline 2\n");
    EXPECT_TRUE(heredoc.expand);
    EXPECT_EQ(run.arguments, "cat <<EOF\nline 1\nline 2\n");
    EXPECT_EQ(dump_span(heredoc.operator_span), "8..13 (1:9-1:14)");
    EXPECT_EQ(dump_span(heredoc.body_span), "14..28 (2:1-4:1)");
    EXPECT_EQ(dump_span(*heredoc.terminator_span), "28..31 (4:1-4:4)");
    EXPECT_EQ(dump_span(run.span), "0..31 (1:1-4:4)");
    EXPECT_EQ(dump_span(run.arguments_span), "4..13 (1:5-1:14)");
    EXPECT_EQ(parsed.instructions[1].line, 5u);
}

TEST(ParserHeredocs, OperatorForms) {
    struct Case {
        const char* text;
        std::vector<std::string> delimiters;
        bool expand;
    };
    // Quoting the delimiter or putting a backslash in it turns expansion off, though the empty
    // quotes of a""bc leave it on. No here-document comes from <<<, from << inside a quoted
    // string, from << with no word or with ;, from ENV even under ONBUILD, or from a JSON form.
    // ONBUILD COPY does take one.
    const Case cases[] = {
        {"RUN <<-\"END\" cat\n\t\tx\n\t\tEND\n", {"END"}, false},
        {"RUN cat <<a\"\"bc\nabc\n", {"abc"}, true},
        {"RUN cat <<\"abc\"\nabc\n", {"abc"}, false},
        {"RUN cat <<a\\bc\nabc\n", {"abc"}, false},
        {"RUN cat <<<word\n", {}, true},
        {"RUN echo \"<<EOF\"\n", {}, true},
        {"RUN cat << \n", {}, true},
        {"RUN cat <<;\n", {}, true},
        {"COPY <<A <<B /dst/\na\nA\nb\nB\n", {"A", "B"}, true},
        {"ONBUILD COPY <<EOF /x\nEOF\n", {"EOF"}, true},
        {"ONBUILD ENV a=b<<c\n", {}, true},
        {"RUN [\"sh\", \"-c\", \"cat <<EOF\"]\n", {}, true},
        {"ENV a=<<EOF\n", {}, true},
    };
    for (const Case& c : cases) {
        const Instruction instruction = parse(c.text).instructions.at(0);
        std::vector<std::string> delimiters;
        for (const Heredoc& heredoc : instruction.heredocs) {
            delimiters.emplace_back(heredoc.delimiter);
            EXPECT_EQ(heredoc.expand, c.expand) << c.text;
        }
        EXPECT_EQ(delimiters, c.delimiters) << c.text;
    }
}

TEST(ParserHeredocs, StripTabsDescriptorAndSeveralBodies) {
    // With <<-, leading tabs go from every body line and from the terminator line, so the
    // tab-indented END still ends the body.
    const Instruction strip = parse("RUN <<-\"END\" cat\n\tone\n\t\ttwo\n\t\tEND\n").instructions.at(0);
    EXPECT_TRUE(strip.heredocs.at(0).strip_tabs);
    EXPECT_EQ(strip.heredocs[0].body, "one\ntwo\n");

    // A descriptor number before << is recorded and included in the operator span, 4..10 covering
    // 3<<EOF. A number as long as 99999999999 gives no descriptor, while the here-document itself
    // remains.
    const Instruction fd = parse("RUN 3<<EOF cat\nEOF\n").instructions.at(0);
    EXPECT_EQ(fd.heredocs.at(0).fd, 3u);
    EXPECT_EQ(dump_span(fd.heredocs[0].operator_span), "4..10 (1:5-1:11)");
    EXPECT_FALSE(parse("RUN 99999999999<<EOF cat\nEOF\n").instructions.at(0).heredocs.at(0).fd.has_value());

    const ParsedDockerfile copy = parse("COPY <<A <<B /dst/\na\nA\nb\nB\nRUN x\n");
    const Instruction& first = copy.instructions.at(0);
    EXPECT_EQ(first.heredocs[0].body, "a\n");
    EXPECT_EQ(first.heredocs[1].body, "b\n");
    EXPECT_EQ(first.arguments, "<<A <<B /dst/");
    EXPECT_EQ(copy.instructions.at(1).line, 6u);
}

TEST(ParserHeredocs, UnterminatedSwallowsTheRest) {
    // The first delimiter is never matched, since "EOF " carries a trailing space, so its body
    // takes every remaining line, FROM a included. The second body is then empty at the end,
    // 37..37, and each unterminated here-document adds its own P002.
    const ParsedDockerfile parsed = parse("RUN cat <<EOF <<TWO\nFROM a\nEOF \nRUN b");
    ASSERT_EQ(parsed.instructions.size(), 1u);
    const Instruction& run = parsed.instructions[0];
    EXPECT_EQ(run.heredocs.at(0).body, "FROM a\nEOF \nRUN b");
    EXPECT_FALSE(run.heredocs[0].terminator_span.has_value());
    EXPECT_EQ(dump_span(run.heredocs[1].body_span), "37..37 (4:6-4:6)");
    EXPECT_EQ(codes(parsed), (Codes{"P002", "P002"}));
    EXPECT_EQ(dump_span(run.span), "0..37 (1:1-4:6)");
}

// The sizes make a repeated rescan costly: 20000 unclosed "${", 5000 unterminated operators, and
// 20000 continuations giving 20001 words. The directive run expects 50000 diagnostics for the X
// lines plus 49999, one fewer than the check directives.
TEST(ParserRobustness, HostileInputsStayLinear) {
    // Texts that would be quadratic for a naive scan; they must simply parse.
    std::string braces = "ENV a=";
    for (int i = 0; i < 20000; ++i) braces += "${";
    EXPECT_EQ(parse(braces).instructions.size(), 1u);
    std::string heredocs = "RUN";
    for (int i = 0; i < 5000; ++i) heredocs += " <<A";
    EXPECT_EQ(parse(heredocs + "\n").instructions.at(0).heredocs.size(), 5000u);
    std::string continued = "RUN a";
    for (int i = 0; i < 20000; ++i) continued += " \\\n b";
    EXPECT_EQ(parse(continued + "\n").instructions.at(0).words.size(), 20001u);
    // Many directives without `syntax`, then many unknown keywords.
    std::string directives;
    for (int i = 0; i < 50000; ++i) directives += "# check=a\n";
    for (int i = 0; i < 50000; ++i) directives += "X a\n";
    const ParsedDockerfile unknown = parse(directives);
    EXPECT_EQ(unknown.instructions.size(), 50000u);
    EXPECT_EQ(unknown.diagnostics.size(), 50000u + 49999u);
}

// Diagnostics can come by the million (one per empty continuation line):
// fixed codes and messages are referenced, formatted ones owned.
TEST(ParseDiagnostic, FixedTextsAreReferenced) {
    // The P009 code and message are fixed texts held by reference. P005's message names the
    // keyword, FROOM, so it is formatted and owned, while its code is still referenced.
    const ParsedDockerfile parsed = parse("RUN a \\\n\nb\nFROOM c\n");
    ASSERT_EQ(codes(parsed), (std::vector<std::string>{"P009", "P005"}));
    EXPECT_FALSE(parsed.diagnostics[0].code.is_owned());
    EXPECT_FALSE(parsed.diagnostics[0].message.is_owned());
    EXPECT_EQ(parsed.diagnostics[0].message, "empty continuation line is deprecated");
    EXPECT_FALSE(parsed.diagnostics[1].code.is_owned());
    EXPECT_TRUE(parsed.diagnostics[1].message.is_owned());
    EXPECT_EQ(parsed.diagnostics[1].message, "unknown Dockerfile instruction FROOM");
}

// A sink sees exactly the diagnostics the list would hold, in list order,
// and the rest of the parse does not change.
TEST(ParseDockerfile, ASinkReceivesTheListedDiagnosticsInOrder) {
    // Together the texts produce every kind of diagnostic, as the count of distinct codes at the
    // end requires.
    const std::string_view texts[] = {
        "",
        "# escape=x\n# escape=\\\n# syntax=\nRUN\n",
        "FR0M a\nFROBNICATE b\nFROM a\n",
        "FROM a\nCMD [\"a\",\nLABEL x=\"y\n",
        "FROM a\nRUN a \\\n\n  \\  \nb \\ \n",
        "FROM a\r\nRUN <<EOF cat\r\nbody\r\n",
        "FROM a\nRUN x \\\n\n",
    };
    std::set<std::string> codes_seen;
    for (const std::string_view text : texts) {
        const ParsedDockerfile listed = parse(text);
        std::vector<ParseDiagnostic> received;
        // Given a callback, the parse hands each diagnostic to it and leaves its own list empty.
        // Instructions and directives must match the run without a callback.
        const ParsedDockerfile sunk =
            parse_dockerfile(text, [&](ParseDiagnostic&& diagnostic) { received.push_back(std::move(diagnostic)); });
        EXPECT_EQ(received, listed.diagnostics) << text;
        EXPECT_TRUE(sunk.diagnostics.empty()) << text;
        EXPECT_EQ(sunk.instructions, listed.instructions) << text;
        EXPECT_EQ(sunk.directives, listed.directives) << text;
        for (const ParseDiagnostic& diagnostic : received) codes_seen.insert(diagnostic.code.str());
    }
    // Thirteen distinct codes are expected, so editing a text until some code no longer appears
    // fails here.
    EXPECT_EQ(codes_seen.size(), 13u);  // every kind of diagnostic took part
}

// The records view one buffer that the parse owns: they outlive the text
// they were parsed from and the parse itself, in any copy or after a move
// (short texts included, which a string keeps inside itself). The sanitizer
// reports any view left behind.
TEST(ParseRecords, OutliveTheirTextAndTheParse) {
    // kept receives copies of the instructions and moved takes the parse by move. The source text
    // is destroyed right after parsing, before either is read.
    std::vector<Instruction> kept;
    std::optional<ParsedDockerfile> moved;
    {
        auto text = std::make_unique<std::string>(
            "# syntax=a\nFROM b AS c\nRUN --MOUNT=x \"d e\" $F \\\n  g <<H\nbody\r\nH\nCMD [\"i\"]\n");
        ParsedDockerfile parsed = parse_dockerfile(*text);
        text.reset();
        kept = parsed.instructions;
        moved.emplace(std::move(parsed));
    }
    // run is copied out, and then every other holder is dropped, so from here on run alone must
    // keep the texts it views alive.
    const Instruction run = kept.at(1);
    kept.clear();
    EXPECT_EQ(moved->directives.at(0).value, "a");
    EXPECT_EQ(moved->instructions.at(0).words.at(2).value, "c");
    moved.reset();
    EXPECT_EQ(run.keyword, "RUN");
    EXPECT_EQ(run.raw, "RUN --MOUNT=x \"d e\" $F \\\n  g <<H\nbody\r\nH");
    // raw keeps the CR of the body line while the body drops it. logical_arguments keeps the space
    // before the escape and the indentation, and stops at the operator line; arguments collapses
    // that white space and appends the body.
    EXPECT_EQ(run.logical_arguments, "--MOUNT=x \"d e\" $F   g <<H");
    EXPECT_EQ(run.arguments, "--MOUNT=x \"d e\" $F g <<H\nbody\n");
    EXPECT_EQ(run.flags.at(0).name, "mount");
    EXPECT_EQ(run.flags.at(0).value, "x");
    EXPECT_EQ(run.words.at(1).value, "d e");
    EXPECT_EQ(run.words.at(2).variables.at(0).name, "F");
    EXPECT_EQ(run.variables.at(0).name, "F");
    EXPECT_EQ(run.heredocs.at(0).delimiter, "H");
    EXPECT_EQ(run.heredocs.at(0).body, "body\n");
}

// Texts are copied only where the parser changes them: the rest views the
// source, so a huge file is not held several times over.
TEST(ParseRecords, ViewTheSourceWhereTheTextIsUnchanged) {
    // in_source tests whether a view lies in the parse's copy, from the first byte of the first
    // instruction to the end of the last. Adding an absolute offset to source works only because
    // FROM starts at offset 0 here.
    const ParsedDockerfile parsed = parse("FROM a\nRUN b 'c' d\"e\" \\\n f\nrun g\nRUN <<X\nh\nX\n");
    const Instruction& from = parsed.instructions.at(0);
    const char* source = from.raw.data();  // the parse's copy of the text starts with the first instruction
    const auto in_source = [&](std::string_view text) {
        return text.data() >= source &&
               text.data() + text.size() <= source + parsed.instructions.back().span.end_offset;
    };
    EXPECT_TRUE(in_source(from.keyword));
    EXPECT_TRUE(in_source(from.arguments));
    EXPECT_TRUE(in_source(from.words.at(0).value));
    const Instruction& run = parsed.instructions.at(1);
    EXPECT_EQ(run.words.at(0).value.data(), run.words.at(0).raw.data()) << "a plain word's value is its raw text";
    EXPECT_FALSE(in_source(run.logical_arguments)) << "joined across a continuation";
    EXPECT_EQ(run.words.at(1).value.data(), run.words.at(1).raw.data() + 1) << "one quoted stretch is viewed";
    EXPECT_EQ(run.words.at(2).value, "de");
    EXPECT_FALSE(in_source(run.words.at(2).value)) << "pieces joined";
    EXPECT_FALSE(in_source(parsed.instructions.at(2).keyword)) << "upper-cased";
    // The body holds no CR to drop, so it is viewed in place.
    EXPECT_TRUE(in_source(parsed.instructions.at(3).heredocs.at(0).body));
}

}  // namespace
}  // namespace kilnar
