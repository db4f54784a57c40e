/*
 * Tests for the helpers that read RUN scripts as shell text: joining here-document bodies to the
 * arguments, masking comment lines and multi-line arrays while keeping byte offsets, splitting at
 * command separators, quoted words, finding where a command is invoked and mapping that to a
 * source span, and telling quoted text that cannot run from a `-c` command string. Many tests pair
 * a fast scanner or screen with a simple reference, such as a byte-by-byte loop or a regular
 * expression, and compare them on thousands of scripts built by `testing_util::random_text` from
 * small pieces. Each generator uses a fixed seed, so a failing script comes back the same on every
 * run. Several randomized tests also require a minimum number of positive results, so that the
 * matching branch is really exercised and not only the trivially false one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "common/finding_cases.hpp"
#include "common/random_text.hpp"
#include "rules/analysis/lint_scope.hpp"
#include "rules/analysis/shell_text.hpp"
#include "rules/finding.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

using ::testing::ElementsAre;

// The joined script is the arguments, then for each body a line feed followed by the body: "cat
// <<A <<B" + "\n" + "one\n" + "\n" + "two\n".
TEST(RunScriptText, AppendsHeredocBodiesAfterLineFeeds) {
    Instruction run;
    run.keyword = "RUN";
    run.arguments_without_flags = "cat <<A <<B";
    std::vector<Heredoc> heredocs(2);
    heredocs[0].body = "one\n";
    heredocs[1].body = "two\n";
    run.heredocs = heredocs;
    EXPECT_EQ(run_script_text(run), "cat <<A <<B\none\n\ntwo\n");
    // run_script_holds searches the same joined text, so it finds "<<B" in the arguments and "two"
    // in the second body.
    EXPECT_TRUE(run_script_holds(run, "<<B"));
    EXPECT_TRUE(run_script_holds(run, "two"));
    EXPECT_FALSE(run_script_holds(run, "three"));
    // With no here-documents the text is the arguments as they are, with no line feed added.
    run.heredocs = {};
    EXPECT_EQ(run_script_text(run), "cat <<A <<B");
}

// A RunScriptView only builds a string when there are here-documents; otherwise text() points into
// the instruction's arguments.
TEST(RunScriptView, ViewsTheArgumentsUnlessHeredocsAreJoined) {
    Instruction run;
    run.keyword = "RUN";
    run.arguments_without_flags = "cat <<A";
    const RunScriptView plain(run);
    EXPECT_EQ(plain.text(), "cat <<A");
    // Pointer equality, not only equal contents, is what shows that no copy was made.
    EXPECT_EQ(plain.text().data(), run.arguments_without_flags.data()) << "no copy without here-documents";
    std::vector<Heredoc> heredocs(1);
    heredocs[0].body = "one\n";
    run.heredocs = heredocs;
    const RunScriptView joined(run);
    EXPECT_EQ(joined.text(), run_script_text(run));
    // The joined view owns its string, so the copy is checked by content after it is made.
    const RunScriptView copy = joined;
    EXPECT_EQ(copy.text(), "cat <<A\none\n") << "a copy views its own text";
    // A word of the joined text, as a view into the instruction's own texts.
    for (const std::string_view word : {"cat", "<<A", "one"}) {
        // lasting_view maps a slice of the joined text back to the same bytes inside the
        // instruction's own strings, so the result does not point into the view's joined buffer.
        const std::string_view lasting = joined.lasting_view(joined.text().substr(joined.text().find(word), word.size()));
        EXPECT_EQ(lasting, word);
        // Either source is accepted, because "cat" and "<<A" lie in the arguments while "one" lies
        // in the here-document body.
        EXPECT_TRUE(lasting.data() == run.arguments_without_flags.data() + run.arguments_without_flags.find(word) ||
                    lasting.data() == heredocs[0].body.data() + heredocs[0].body.find(word))
            << word;
    }
}

// A line whose first non-white-space character is "#" is replaced by spaces, byte for byte. Its
// line feed, any carriage return and its leading white space are kept. A "#" after other text on a
// line is left alone, and so is the "#!" line at the start of the text.
TEST(MaskCommentLines, BlanksWholeCommentLinesOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"RUN a \\\n  # note\n  && b", "RUN a \\\n        \n  && b"},
        {"#!/bin/sh\necho", "#!/bin/sh\necho"},
        {"#\n", " \n"},
        {"echo hi # note\n", "echo hi # note\n"},
        {"\t# crlf\r\nx", "\t      \r\nx"},
        {"\u00a0# nbsp lead", "\u00a0           "},  // Unicode white space before "#"
        {"\n\n# last", "\n\n      "},
        {"", ""},
    };
    // The input is streamed after a failure, so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(mask_comment_lines(c.input), c.expected) << c.input;
}

// Masking replaces each byte, not each character, with a space. "# été ✓" is 11 bytes, so it
// becomes 11 spaces, and offsets into the masked text still match the raw text.
TEST(MaskCommentLines, KeepsLengthAndUtf8) {
    const std::string input = "# été ✓\nRUN é\n";
    const std::string masked = mask_comment_lines(input);
    EXPECT_EQ(masked.size(), input.size());
    // A text made only of ASCII spaces cannot split a multi-byte character, so the result stays
    // valid UTF-8.
    EXPECT_TRUE(is_valid_utf8(masked));
    EXPECT_EQ(masked, std::string(input.find('\n'), ' ') + "\nRUN é\n");
}

// From an opening "=(" through the line holding the closing ")", each byte but the line feeds
// becomes a space, including the array's name.
TEST(MaskShellArrays, BlanksMultiLineArraysThroughTheClosingLine) {
    EXPECT_EQ(mask_shell_arrays("PKGS=(\n  curl\n  git\n)\napt-get install"),
              "      \n      \n     \n \napt-get install");
    // An array opened and closed on one line with no later ")" line is left as it is.
    EXPECT_EQ(mask_shell_arrays("PKGS=(curl git)"), "PKGS=(curl git)");
    // A one-line array is blanked through a later line that begins with ")".
    EXPECT_EQ(mask_shell_arrays("A=(x y)\necho\n  ) tail"), "       \n    \n    tail");
    // Multi-byte characters inside the array are blanked byte for byte too, and the text after the
    // closing line keeps its place.
    const std::string input = "P=(\n  é ✓\n)\nx";
    const std::string masked = mask_shell_arrays(input);
    EXPECT_EQ(masked.size(), input.size());
    EXPECT_TRUE(is_valid_utf8(masked));
    EXPECT_TRUE(masked.ends_with("\nx"));
}

// Turns byte ranges into strings, so the matchers can show readable segments.
std::vector<std::string> segments(std::string_view text) {
    std::vector<std::string> pieces;
    for (const ByteRange& range : command_segment_ranges(text)) {
        pieces.emplace_back(text.substr(range.start, range.end - range.start));
    }
    return pieces;
}

// The separators are "&", ";" and "|" outside quotes. A run of them, such as "&&" or "||", makes
// one cut, and empty segments are dropped, so "a;" gives only "a". The blanks around a separator
// stay in the neighbouring segments.
TEST(CommandSegmentRanges, HonoursQuotesAndEscapes) {
    EXPECT_THAT(segments("echo 'a;b' && ls"), ElementsAre("echo 'a;b' ", " ls"));
    // The backslash escapes the ";", so nothing is split.
    EXPECT_THAT(segments("echo a\\;b"), ElementsAre("echo a\\;b"));
    EXPECT_THAT(segments("a;"), ElementsAre("a"));
    // A text of separators alone yields no segments.
    EXPECT_THAT(segments(";;;"), ElementsAre());
    EXPECT_THAT(segments("&& a"), ElementsAre(" a"));
    EXPECT_THAT(segments("a | b || c"), ElementsAre("a ", " b ", " c"));
    // Inside double quotes, \" does not close the quote, so the ";" after it is not a separator.
    EXPECT_THAT(segments("echo \"x\\\"; y\" ; z"), ElementsAre("echo \"x\\\"; y\" ", " z"));
    EXPECT_THAT(segments("echo 'a\\'; b"), ElementsAre("echo 'a\\'", " b"));  // backslash literal in '...'
    // An unterminated quote runs to the end, so the ";" inside it never splits.
    EXPECT_THAT(segments("echo \"open; x"), ElementsAre("echo \"open; x"));    // unterminated quote
    EXPECT_THAT(segments("x\\"), ElementsAre("x\\"));
}

// The scan steps over every byte: the scanner skips the bytes that cannot
// change its state, and must find the same segments.
std::vector<ByteRange> reference_segment_ranges(std::string_view text) {
    // The reference feeds every non-separator byte to QuoteScan, one at a time, and looks for
    // separators only while outside_quotes() holds.
    std::vector<ByteRange> ranges;
    std::size_t segment_start = 0;
    QuoteScan scan;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == '&' || c == ';' || c == '|'; };
    while (i < text.size()) {
        if (scan.outside_quotes() && separator(text[i])) {
            // This check leaves out the empty range that a leading separator or a run of
            // separators would make.
            if (segment_start < i) ranges.push_back({segment_start, i});
            while (i < text.size() && separator(text[i])) ++i;
            segment_start = i;
            continue;
        }
        scan.step(text[i++]);
    }
    // The last segment is closed at the end of the text, unless the text ends in separators.
    if (segment_start < text.size()) ranges.push_back({segment_start, text.size()});
    return ranges;
}

// The pieces mix separators, both quote characters, escapes of both, a line feed, a two-byte
// character and "$(" with ")", so the scanner's skipping meets every state change.
TEST(CommandSegmentRanges, AgreesWithAByteByByteScanOnGeneratedScripts) {
    const std::vector<std::string> pieces = {"a", "bc", " ", "&", "&&", ";", "|", "||", "'", "\"", "\\",
                                             "\\'", "\\\"", "\n", "\u00e9", "$(", ")"};
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 30);
        const std::vector<ByteRange> all = reference_segment_ranges(text);
        ASSERT_EQ(command_segment_ranges(text), all) << "[" << text << "]";
        // With a limit, the segments that start at or before it, and no others.
        const std::size_t until = random() % (text.size() + 1);
        // The limited result must be the prefix of all segments that start at or before `until`,
        // so this finds the first segment that starts after it.
        const auto after = std::find_if(all.begin(), all.end(), [&](const ByteRange& r) { return r.start > until; });
        ASSERT_EQ(command_segment_ranges(text, until), std::vector<ByteRange>(all.begin(), after))
            << "[" << text << "] until " << until;
    }
}

// In "a && bb; c", position 3 lies on a separator and [4,7) starts after it, so only [0,2) is
// returned. Position 4 adds [4,7). Position 9 is inside the last segment, which starts at 8, so
// all three come back.
TEST(CommandSegmentRanges, StopsAfterTheSegmentHoldingTheLimit) {
    const std::string text = "a && bb; c";  // segments [0,2) [4,7) [8,10)
    EXPECT_EQ(command_segment_ranges(text, 0), (std::vector<ByteRange>{{0, 2}}));
    EXPECT_EQ(command_segment_ranges(text, 3), (std::vector<ByteRange>{{0, 2}}));
    EXPECT_EQ(command_segment_ranges(text, 4), (std::vector<ByteRange>{{0, 2}, {4, 7}}));
    EXPECT_EQ(command_segment_ranges(text, 9), command_segment_ranges(text));
}

// segment_at returns the segment holding a position, or nothing when the position is on a
// separator or at the end of the text.
TEST(SegmentCursor, SegmentHoldingEachPosition) {
    SegmentCursor cursor("a && bb; c");  // segments [0,2) [4,7) [8,10)
    EXPECT_EQ(cursor.segment_at(0), (ByteRange{0, 2}));
    EXPECT_EQ(cursor.segment_at(1), (ByteRange{0, 2}));
    EXPECT_EQ(cursor.segment_at(2), std::nullopt);  // on a separator
    EXPECT_EQ(cursor.segment_at(6), (ByteRange{4, 7}));
    EXPECT_EQ(cursor.segment_at(9), (ByteRange{8, 10}));
    // Position 10 equals the text's size, so no segment holds it.
    EXPECT_EQ(cursor.segment_at(10), std::nullopt);
    // Asked out of order, it starts over.
    EXPECT_EQ(cursor.segment_at(4), (ByteRange{4, 7}));
    // In an empty text there is no segment for position 0.
    EXPECT_EQ(SegmentCursor("").segment_at(0), std::nullopt);
}

// Turns byte ranges into strings for the matchers.
std::vector<std::string> quoted_words(std::string_view text) {
    std::vector<std::string> words;
    for (const ByteRange& range : quoted_word_ranges(text)) {
        words.emplace_back(text.substr(range.start, range.end - range.start));
    }
    return words;
}

// Words are split at ASCII white space found outside quotes. Quoted stretches, blanks and
// separators inside them included, stay in their word, and quoted parts joined to bare text make
// one word. A separator is a word of its own here only because blanks surround it.
TEST(QuotedWordRanges, KeepsQuotedStretchesInOneWord) {
    EXPECT_THAT(quoted_words("bash -c 'source x && y' && [[ -f z ]]"),
                ElementsAre("bash", "-c", "'source x && y'", "&&", "[[", "-f", "z", "]]"));
    // The tab and the line feed split words just as a space does.
    EXPECT_THAT(quoted_words("a\"b c\"d\t'e f'\ng"), ElementsAre("a\"b c\"d", "'e f'", "g"));
    // The escaped double quote does not close the stretch, so the blank after it stays inside the
    // word.
    EXPECT_THAT(quoted_words("\"a \\\" b\" c"), ElementsAre("\"a \\\" b\"", "c"));
    EXPECT_THAT(quoted_words("'a \\' b"), ElementsAre("'a \\'", "b"));  // backslash literal in '...'
    EXPECT_THAT(quoted_words("x 'open stretch"), ElementsAre("x", "'open stretch"));
    // The open quote and the trailing backslash run to the end as one word.
    EXPECT_THAT(quoted_words("x \"a\\"), ElementsAre("x", "\"a\\"));
    EXPECT_THAT(quoted_words(" \u00A0 "), ElementsAre("\u00A0"));  // only ASCII white space separates
    EXPECT_THAT(quoted_words(""), ElementsAre());
}

// The text is split at every "&", ";" or "|", inside quotes too, and empty pieces are kept. So n
// separators give n + 1 pieces: "a && b" gives "a ", "" and " b", and an empty text gives one
// empty piece.
TEST(SplitAtSeparatorCharacters, SplitsAtEveryCharacterKeepingEmptyPieces) {
    EXPECT_THAT(split_at_separator_characters("a && b"), ElementsAre("a ", "", " b"));
    EXPECT_THAT(split_at_separator_characters("echo 'x;y'|z"), ElementsAre("echo 'x", "y'", "z"));
    EXPECT_THAT(split_at_separator_characters(";"), ElementsAre("", ""));
    EXPECT_THAT(split_at_separator_characters(""), ElementsAre(""));
}

// The callback must be offered exactly the pieces of split_at_separator_characters that contain
// the needle, in order. A piece such as "aptapt" holds the needle twice but is still visited only
// once. The needle "x x" holds a blank, so it can span pieces of the generated text.
TEST(AnySeparatorPieceHolding, VisitsThePiecesOfTheSplitThatHoldTheNeedle) {
    const std::vector<std::string> pieces = {"ap", "apt", "t", "x", " ", "&", ";", "|", "||", "aptapt", "\u00e9"};
    std::mt19937 random(3);
    for (int round = 0; round < 5000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 0, 20);
        for (const std::string_view needle : {"apt", "t", "x x"}) {
            std::vector<std::string_view> expected;
            for (const std::string_view split : split_at_separator_characters(text)) {
                if (contains(split, needle)) expected.push_back(split);
            }
            std::vector<std::string_view> visited;
            // A callback that always answers false visits every piece, and the function returns
            // false.
            EXPECT_FALSE(any_separator_piece_holding(text, needle, [&](std::string_view segment) {
                visited.push_back(segment);
                return false;
            }));
            ASSERT_EQ(visited, expected) << "[" << text << "] " << needle;
            // Visiting stops at the first piece that answers true.
            std::size_t asked = 0;
            // The callback answers true on its second call, so the result is true only when at
            // least two pieces hold the needle, and asking stops there.
            EXPECT_EQ(any_separator_piece_holding(text, needle, [&](std::string_view) { return ++asked == 2; }),
                      expected.size() >= 2);
            EXPECT_EQ(asked, std::min<std::size_t>(expected.size(), 2));
        }
    }
}

TEST(RemovesPath, MatchesTheFirstRmOfEachSegment) {
    const std::string_view lists = "/var/lib/apt/lists";
    EXPECT_TRUE(removes_path("rm -rf /var/lib/apt/lists/*", lists));
    EXPECT_TRUE(removes_path("rm -rf '/var/lib/apt/lists'", lists));
    EXPECT_TRUE(removes_path("rm -rf /var/lib/apt/lists*", lists));
    EXPECT_FALSE(removes_path("rm -rf /var/lib/apt/listsX", lists));
    // The path follows ";", in a segment with no rm.
    EXPECT_FALSE(removes_path("rm -rf /tmp; ls /var/lib/apt/lists", lists));
    EXPECT_TRUE(removes_path("/usr/bin/rm -r /var/lib/apt/lists", lists));
    EXPECT_TRUE(removes_path("apt-get update && rm -rf /var/lib/apt/lists/* \\", lists));
    EXPECT_TRUE(removes_path("echo rm /var/lib/apt/lists", lists));  // position is not checked
    // The parentheses do not stop the match, since rm and the path share the segment after "&&".
    EXPECT_TRUE(removes_path("(cd / && rm -rf /var/lib/apt/lists)", lists));
    EXPECT_FALSE(removes_path("rm", lists));
    // Empty quoted arguments are not the path.
    EXPECT_FALSE(removes_path("rm -rf \"\" ''", lists));
    EXPECT_FALSE(removes_path("", lists));
}

// A command position is the very start of the text, a point after one of ";", "&", "|", "(" or a
// line feed plus white space, a point after then, do, if, elif, while or until plus white space,
// or a point after "!". The name must be followed by white space or the end, and case matters.
TEST(ScriptInvokesCommand, CommandPositions) {
    static const ShellCommand curl("curl");
    struct Case {
        std::string_view script;
        bool expected;
    };
    // The prefixes sudo and env are not skipped here, unlike in command_invocation_span.
    const Case cases[] = {
        {"set -e; curl -fsSL x", true},
        {"if curl x; then :; fi", true},
        {"curl", true},
        {"a &&curl x", true},
        {"a |\tcurl x", true},
        {"(curl x)", true},
        {"x\n   curl y", true},
        {"! curl x", true},
        {"while curl x; do :; done", true},
        {"echo curl", false},
        {"curlx", false},
        {"CURL x", false},
        {"  curl x", false},  // only "^" at the very start, without blanks
        {"xthen curl", false},
        {"sudo curl x", false},
        {"env A=1 curl x", false},
        {"PKGS=(\ncurl\n)", false},  // inside a multi-line array
        // An escaped line break joins two lines: no command starts after it.
        {"apk add \\\n  curl y", false},
        {"apk add \\\r\n  curl y", false},
        {"a && \\\n  curl y", true},
        {"echo \\\\\n  curl y", true},  // an escaped backslash, then a line feed
    };
    // The script is streamed after a failure, so the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(script_invokes_command(c.script, curl), c.expected) << c.script;

    // A name made of regex characters such as "[[" is matched literally, and only in command
    // position.
    static const ShellCommand brackets("[[");
    EXPECT_TRUE(script_invokes_command("if [[ -f x ]]; then :; fi", brackets));
    EXPECT_FALSE(script_invokes_command("echo [[", brackets));
}

// The search starts just before the first copy of the name; it must agree
// with trying the pattern from every position, also where white space
// outside ASCII or a keyword stands before the name.
TEST(ScriptInvokesCommand, AgreesWithThePatternSearchedFromTheStart) {
    // The reference applies the same masking as the searcher: arrays first, then escaped line
    // breaks, both of which keep the text's length.
    static const ShellCommand curl("curl");
    // The alternatives before the name are the command positions listed above. The name must be
    // followed by white space or the end.
    static const Regex pattern(R"((?:^|[;&|(\n]\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*)curl(?:\s|$))");
    // The pieces include vertical tab, non-ASCII spaces, a non-ASCII letter, "\r" and escaped line
    // breaks. These meet the searcher's handling of white space and line joining just before a
    // copy of the name.
    const std::vector<std::string> pieces = {
        "curl", "curl ", " ", "\t", "\v", "\u00A0", "\u3000", "\u00E9", ";", "&", "|", "(", "\n", "then ",
        "until", "xuntil ", "do", "!", "echo ", "x", "PKGS=(\n", "\n)", "sudo ", "\\", "\\\n", "\r"};
    std::mt19937 random(20261215);
    int invoked = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string script;
        for (int i = std::uniform_int_distribution<int>(1, 12)(random); i > 0; --i) {
            script += pieces[random() % pieces.size()];
        }
        std::string masked = mask_shell_arrays(script);
        blank_escaped_line_breaks(masked);
        // Without "curl" anywhere there is nothing to find, which is the shortcut the searcher is
        // expected to take.
        const bool expected = contains(script, "curl") && pattern.is_match(masked);
        ASSERT_EQ(script_invokes_command(script, curl), expected) << "[" << script << "]";
        invoked += expected ? 1 : 0;
    }
    // At least 1000 of the 20000 scripts must hold an invocation, so agreement is not only on
    // false results.
    EXPECT_GT(invoked, 1000);
}

// An instruction whose raw text is `source` from `start` to the end.
Instruction instruction_at(std::string_view source, std::size_t start) {
    // Only keyword, raw and span are filled; arguments_without_flags and here-documents stay
    // empty.
    Instruction instruction;
    instruction.keyword = "RUN";
    instruction.raw = source.substr(start);
    instruction.span = offset_to_line_column(source, start, 0, source.size() - start);
    return instruction;
}

// A source text, the offset where the instruction starts in it, the command name, and the span
// expected for that name's word.
struct SpanCase {
    std::string source;
    std::size_t start;
    std::string command;
    Span expected;
};

// The screen gives one bit per command. It may keep a bit set for a command that is not invoked,
// but it must never clear the bit of a command that script_invokes_command finds. Of the 25000
// script-command pairs, more than 10000 must be screened out.
TEST(InvocationScreen, KeepsEveryCommandTheScriptInvokes) {
    const std::vector<ShellCommand> commands = {ShellCommand("ssh"), ShellCommand("top"), ShellCommand("[["),
                                                ShellCommand("cmd.exe"), ShellCommand("apt-get")};
    const InvocationScreen screen = InvocationScreen::of(commands);
    const std::vector<std::string> pieces = {"ssh", "top", "[[", "cmd.exe", "apt-get", "htop", "x", " ", "\t",
                                             "\n", "\v", ";", "&", "|", "(", ")", "!", "then ", "sudo ", "\"",
                                             "'", "=(", "\u00A0", "\u00e9", "-"};
    std::mt19937 random(19);
    int screened_out = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::string script = testing_util::random_text(random, pieces, 0, 12);
        // Bits is indexed in the order of `commands`: ssh is bit 0 and apt-get is bit 4.
        const InvocationScreen::Bits maybe = screen.candidates(script);
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (script_invokes_command(script, commands[i])) {
                ASSERT_TRUE(maybe[i]) << "[" << script << "] " << commands[i].name();
            } else if (!maybe[i]) {
                ++screened_out;
            }
        }
    }
    EXPECT_GT(screened_out, 10000);
    // A text holding "=(" sets every bit, because array masking is applied later, in the exact
    // search.
    EXPECT_TRUE(screen.candidates("a=(\n top\n)").all()) << "arrays are masked before the search";
    // Read right to left, "00011" sets the bits of ssh and top. The bit of ssh is set even though
    // it follows "echo", so a set bit means only that the command may be invoked.
    EXPECT_EQ(screen.candidates("echo ssh;top"), InvocationScreen::Bits("00011"));
}

// The shared pass finds the same words as each screen's own pass, on the
// RUN's script and on the texts checks derive from it (the arguments alone, a
// copy with words blanked), inside and outside a scope.
TEST(InvocationScreen, SharedPassOverARunAgreesWithTheScreensOwnPass) {
    // One screen's names all come from the shared list, and the other holds a name outside it, so
    // both ways of filling the bits are checked.
    const std::vector<ShellCommand> shared = {ShellCommand("ssh"), ShellCommand("top"), ShellCommand("[["),
                                              ShellCommand("cmd.exe"), ShellCommand("apt-get")};
    const std::vector<ShellCommand> unshared = {ShellCommand("ssh"), ShellCommand("not-a-shared-name")};
    const InvocationScreen shared_screen = InvocationScreen::of(shared);
    const InvocationScreen unshared_screen = InvocationScreen::of(unshared);
    const std::vector<std::string> pieces = {"ssh", "top", "[[", "cmd.exe", "apt-get", "htop", "x", " ", "\t",
                                             "\n", "\v", ";", "&", "|", "(", "!", "\"", "=(", "\u00A0",
                                             "not-a-shared-name", "-"};
    std::mt19937 random(23);
    for (int round = 0; round < 3000; ++round) {
        std::vector<Instruction> file(1);
        Instruction& run = file[0];
        run.keyword = "RUN";
        // The texts the instruction views.
        const std::string arguments = testing_util::random_text(random, pieces, 0, 10);
        std::string body;
        std::vector<Heredoc> heredocs;
        run.arguments_without_flags = arguments;
        // Every third round adds a here-document body, so the script differs from the arguments
        // alone.
        if (round % 3 == 0) {
            body = testing_util::random_text(random, pieces, 0, 6);
            heredocs.resize(1);
            heredocs[0].body = body;
            run.heredocs = heredocs;
        }
        const std::string script = run_script_text(run);
        // A white-space separated word blanked, as the bash check masks `bash -c` arguments.
        std::string blanked = script;
        // One word, chosen by round number, is blanked; its line feeds and carriage returns stay,
        // so the lines keep their breaks.
        if (const std::vector<ByteRange> words = quoted_word_ranges(script); !words.empty()) {
            const ByteRange word = words[static_cast<std::size_t>(round) % words.size()];
            for (std::size_t i = word.start; i < word.end; ++i) {
                if (blanked[i] != '\n' && blanked[i] != '\r') blanked[i] = ' ';
            }
        }
        // Each check runs once without a LintScope and once with one built over this file, and the
        // results must agree.
        for (const bool scoped : {false, true}) {
            std::optional<LintScope> scope;
            if (scoped) scope.emplace(file);
            for (const InvocationScreen* screen : {&shared_screen, &unshared_screen}) {
                // On the RUN's own script, the run-based result must equal the screen's own pass
                // exactly.
                EXPECT_EQ(screen->candidates_in_run(run, script), screen->candidates(script)) << "[" << script << "]";
                for (const std::string& text : {std::string(run.arguments_without_flags), blanked}) {
                    const InvocationScreen::Bits own = screen->candidates(text);
                    // On derived texts, the run-based bits may hold more than the text's own pass,
                    // never fewer: the AND with `own` must give back `own`.
                    ASSERT_EQ(screen->candidates_in_run(run, text) & own, own) << "[" << text << "]";
                }
            }
        }
    }
}

TEST(SharedScreenWords, FindsTheSharedNamesBetweenInvocationBytes) {
    // A name's bit is its index in kSharedScreenNames.
    const auto bit = [](std::string_view name) {
        return static_cast<std::size_t>(std::find(kSharedScreenNames.begin(), kSharedScreenNames.end(), name) -
                                        kSharedScreenNames.begin());
    };
    // Names count only as whole words between invocation bytes. "é" bounds "wget" and "pip3", and
    // the parentheses bound "top". "apt" inside "apt-get", "pip" inside "pip3" and "source" before
    // ".sh" do not count.
    const SharedScreenBits words = shared_screen_words("sudo apt-get x;curl|wget\u00e9pip3 (top x) source.sh");
    for (const std::string_view name : {"sudo", "apt-get", "curl", "wget", "pip3", "top"}) {
        EXPECT_TRUE(words[bit(name)]) << name;
    }
    for (const std::string_view name : {"apt", "pip", "source", "ssh"}) EXPECT_FALSE(words[bit(name)]) << name;
    // As with candidates, a text holding "=(" sets every bit.
    EXPECT_TRUE(shared_screen_words("a=(x)").all());
    EXPECT_TRUE(shared_screen_words("").none());
}

TEST(CommandInvocationSpan, FindsTheCommandWord) {
    const std::string two_lines = "FROM a\nRUN set -e \\\n  && apt-get update\n";
    const SpanCase cases[] = {
        {"RUN sudo apt-get update", 0, "sudo", Span{4, 1, 5, 8, 1, 9}},
        {"RUN sudo apt-get update", 0, "apt-get", Span{9, 1, 10, 16, 1, 17}},
        {"RUN sudo -E env -i DEBIAN_FRONTEND=noninteractive apt-get x", 0, "apt-get",
         Span{50, 1, 51, 57, 1, 58}},
        {"RUN /usr/bin/env A=1 apt-get x", 0, "apt-get", Span{21, 1, 22, 28, 1, 29}},
        {"RUN --mount=type=cache,target=/x apt-get x", 0, "apt-get", Span{33, 1, 34, 40, 1, 41}},
        {"run APT-GET x", 0, "apt-get", Span{4, 1, 5, 11, 1, 12}},  // case-insensitive
        // The leftmost invocation wins.
        {"RUN apt-get update && apt-get install", 0, "apt-get", Span{4, 1, 5, 11, 1, 12}},
        {"RUN echo x && apt-get y", 0, "apt-get", Span{14, 1, 15, 21, 1, 22}},
        {"RUN (cd x)&& make", 0, "make", Span{13, 1, 14, 17, 1, 18}},
        {two_lines, 7, "apt-get", Span{25, 3, 6, 32, 3, 13}},
    };
    for (const SpanCase& c : cases) {
        const Instruction instruction = instruction_at(c.source, c.start);
        // The source and the command name are streamed after a failure, to tell cases apart.
        EXPECT_EQ(command_invocation_span(c.source, instruction, ShellCommand(c.command)), c.expected)
            << c.source << " / " << c.command;
    }
}

// A continuation line starts a command only where the text before it, read
// as one line, does; a here-document's lines start commands.
TEST(CommandInvocationSpan, ContinuationLinesStartACommandOnlyAfterASeparator) {
    struct Case {
        std::string source;
        std::string command;
        testing_util::Location expected;  // of the command word
    };
    const Case cases[] = {
        {"RUN apk add --no-cache \\\n      go \\\n      git \\\n && GOPATH=/tmp/g go get example.com/tool\n", "go",
         {4, 19, 4, 21}},
        {"RUN apt-get install -y \\\n    sudo \\\n && sudo -u app make\n", "sudo", {3, 5, 3, 9}},
        {"RUN make && \\\n    go test ./...\n", "go", {2, 5, 2, 7}},
        {"RUN if true; then \\\n  go build; fi\n", "go", {2, 3, 2, 5}},
        // Comment and empty lines inside the continuation are left out.
        {"RUN apk add \\\n  # the compiler's package\n\n  go \\\n  && go build\n", "go", {5, 6, 5, 8}},
        {"RUN apk add \\\r\n  go \\\r\n  && go build\r\n", "go", {3, 6, 3, 8}},
        {"RUN apk add \\  \n  go \\\t\n  && go build\n", "go", {3, 6, 3, 8}},  // blanks after the escape
        {"# escape=`\nRUN apk add `\n  go `\n  && go build\n", "go", {4, 6, 4, 8}},
        // Here-document lines start commands, unless an escaped line break continues one.
        {"RUN <<EOF\ngo build\nEOF\n", "go", {2, 1, 2, 3}},
        {"RUN <<EOF\napk add \\\n  go\ngo build\nEOF\n", "go", {4, 1, 4, 3}},
        {"RUN <<A <<B\nx\nA\ngo build\nB\n", "go", {4, 1, 4, 3}},
        // Assignments may stand before the command word.
        {"RUN CGO_ENABLED=0 GOOS=linux go build\n", "go", {1, 30, 1, 32}},
    };
    // The last instruction is the RUN; in the escape-directive case the directive comes first.
    for (const Case& c : cases) {
        const std::vector<Instruction> instructions = parse_dockerfile_instructions(c.source);
        ASSERT_FALSE(instructions.empty()) << c.source;
        const Span span = command_invocation_span(c.source, instructions.back(), ShellCommand(c.command));
        EXPECT_EQ((testing_util::Location{span.start_line, span.start_column, span.end_line, span.end_column}),
                  c.expected)
            << c.source;
    }
}

// When no invocation is found, the instruction's own span comes back. That happens for a package
// name at a line start, an argument of echo, a comment line, an array element, and a longer name
// that starts with "apt-get".
TEST(CommandInvocationSpan, FallsBackToTheInstructionSpan) {
    const std::string cases[] = {
        "RUN apk add --no-cache \\\n  apt-get \\\n  git",  // a package at a line start
        "RUN echo apt-get",
        "RUN echo hi \\\n  # apt-get install x\n  && ls",
        "RUN PKGS=(\n  apt-get\n) && ls",
        "RUN apt-getter",
    };
    static const ShellCommand apt_get("apt-get");
    for (const std::string& source : cases) {
        const Instruction instruction = instruction_at(source, 0);
        EXPECT_EQ(command_invocation_span(source, instruction, apt_get), instruction.span) << source;
    }
}

// The search for an invocation starts near the name's first copy; this
// reference searches the whole masked text from its start.
TEST(CommandInvocationSpan, AgreesWithThePatternSearchedFromTheStart) {
    // With (?im), the regex matches without regard to case and lets "^" match at each line start.
    // After a command position it allows assignments, an optional sudo with dash options, and an
    // optional env with options or assignments, then captures the name.
    const auto invocation = [](std::string_view name) {
        return Regex(
            R"((?im)(?:^\s*RUN(?:\s+--[^\s]+)*\s+|[;&|()]\s*|^\s*|\b(?:then|do|if|elif|while|until)\s+|!\s*))"
            R"((?:[A-Za-z_][A-Za-z0-9_]*=\S*\s+)*(?:sudo(?:\s+-\S+)*\s+)?)"
            R"((?:(?:/usr/bin/)?env(?:\s+(?:-\S+|[A-Za-z_][A-Za-z0-9_]*=\S+))*\s+)?)"
            "(?P<command>" + regex_escape(name) + R"()(?:\s|$))");
    };
    const Regex patterns[] = {invocation("wget"), invocation("ssh")};
    const auto reference = [](std::string_view source, const Instruction& instruction, const Regex& pattern) {
        // Both masks keep the length, so offsets found in the masked text are offsets into raw,
        // which raw_range_span maps to a source span.
        std::string masked = mask_comment_lines(mask_shell_arrays(instruction.raw));
        blank_continued_line_breaks(masked, instruction);
        const auto found = pattern.captures(masked);
        if (!found) return instruction.span;
        const RegexMatch word = *found->name("command");
        return raw_range_span(source, instruction, word.start, word.end);
    };
    // The pieces put non-ASCII letters and spaces, RUN flags, assignments glued to names, comments
    // and arrays next to the two names.
    const std::vector<std::string> pieces = {
        "wget", "WGET ", "ssh ", "\u017Fsh ", "x", " ", "\t", "\v", "\n", "\\\n", "\u00A0", "\u3000", "\u00E9",
        "RUN ", "--mount=x ", "A=1 ", "A=x;", "Awget=1 ", "sudo ", "-E ", "env ", "/usr/bin/env ", "then ",
        "xthen ", ";", "&&", "|", "(", ")", "!", "# ", "echo ", "=", "-", "PKGS=(\n", "\n)"};
    const ShellCommand commands[] = {ShellCommand("wget"), ShellCommand("ssh")};
    std::mt19937 random(20261216);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string source = "RUN " + testing_util::random_text(random, pieces, 1, 14);
        const Instruction instruction = instruction_at(source, 0);
        for (std::size_t i = 0; i < 2; ++i) {
            const ShellCommand& command = commands[i];
            const Span expected = reference(source, instruction, patterns[i]);
            ASSERT_EQ(command_invocation_span(source, instruction, command), expected)
                << "[" << source << "] " << command.name();
            // A span that differs from the instruction's own span means a word was found; more
            // than 1000 are required.
            found += expected == instruction.span ? 0 : 1;
        }
    }
    EXPECT_GT(found, 1000);
}

// find screens for copies of the names before trying the pattern, and must return the same range
// as find_by_pattern at every start. "get" is also the tail of "apt-get", so a hit in mid-word
// must be refused.
TEST(CommandWordPattern, ScreenedSearchAgreesWithThePatternTriedEverywhere) {
    static constexpr std::string_view kApt[] = {"apt-get", "apt"};
    static constexpr std::string_view kSudo[] = {"sudo"};  // a name that may stand before a command word
    static constexpr std::string_view kGet[] = {"get", "apt-get"};  // one name inside another, not at its start
    const CommandWordPattern patterns[] = {
        CommandWordPattern(kApt, NameCase::Exact), CommandWordPattern(kApt, NameCase::Ignored),
        CommandWordPattern(kSudo, NameCase::Ignored), CommandWordPattern(kGet, NameCase::Exact)};
    const std::vector<std::string> pieces = {
        "apt", "apt-get", "APT", "get", "sudo ", "SUDO", "\u017Fudo", " ", "\t", "\v", "\n", "\u00A0", "x",
        "/var/lib/apt", "RUN ", "--x ", "A=1 ", "A=x;", "-E ", "env ", "then ", ";", "&&", "|", "(", ")", "!", "="};
    std::mt19937 random(20261215);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = testing_util::random_text(random, pieces, 1, 12);
        std::size_t from = random() % (text.size() + 1);
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;  // a character's start
        for (const CommandWordPattern& pattern : patterns) {
            const std::optional<ByteRange> expected = pattern.find_by_pattern(text, from);
            ASSERT_EQ(pattern.find(text, from), expected) << "[" << text << "] from " << from;
            found += expected ? 1 : 0;
        }
    }
    EXPECT_GT(found, 1000);
}

TEST(BlankLineBreaks, KeepOnlyTheLineFeedsThatStartACommand) {
    std::string script = "a \\\nb \\\\\nc \\\r\nd\\ \ne";
    blank_escaped_line_breaks(script);
    EXPECT_EQ(script, "a   b \\\\\nc    d\\ \ne");

    // The instruction's own continuations accept blanks after the backslash. The masked comment
    // line and the empty line inside the continuation become spaces too: 4 + 9 + 1 + 2 = 16 bytes
    // after "RUN a". Inside the here-document, "c \" and its line feed become "c   ", while its
    // other line feeds are kept.
    const std::string source = "RUN a \\ \n  # it's\n\n  b <<EOF\nc \\\nd\ne\nEOF\n";
    const std::vector<Instruction> instructions = parse_dockerfile_instructions(source);
    ASSERT_EQ(instructions.size(), 1u);
    std::string raw = mask_comment_lines(instructions[0].raw);
    blank_continued_line_breaks(raw, instructions[0]);
    EXPECT_EQ(raw, "RUN a" + std::string(16, ' ') + "b <<EOF\nc   d\ne\nEOF");
}

// Quoted text at a position is inert unless the quote opens a word that follows a -c option
// cluster after a shell's name. Such an option is one dash, then letters that include "c". A plain
// name that is not a shell, "--c", a quote glued to a word, and a quote inside a comment do not
// qualify.
TEST(QuotedTextCursor, QuotedTextRunsNothingButAShellsCommandString) {
    struct Case {
        std::string_view script;
        bool inert;  // at "pip install"
    };
    const Case cases[] = {
        {"pip install x", false},
        {"echo \"checking pip install ...\"", true},
        {"Write-Host 'Verifying pip install ...'", true},
        {"echo \"a\" pip install x", false},
        {"echo it\\'s; pip install x", false},  // an escaped quote opens nothing
        {"sh -c \"pip install x\"", false},
        {"bash -lc 'set -e; pip install x'", false},
        {"/bin/bash -o pipefail -c \"pip install x\"", false},
        {"sudo -u app sh -xec 'pip install x'", false},
        {"[\"/bin/sh\", \"-c\", \"pip install x\"]", false},
        {"[\"sh\",\"-c\",\"pip install x\"]", false},
        {"su app -c \"pip install x\"", true},  // not a shell
        {"echo -c \"pip install x\"", true},
        {"sh --c \"pip install x\"", true},
        {"bash -c x\"pip install x\"", true},  // the quote begins no word
        {"sh -c \"a\" && echo \"pip install\"", true},
        {"# don't\npip install x", false},  // a comment opens no quote
        {"make # it's done\npip install x", false},
        {"echo x#'\npip install x'", true},  // "#" inside a word starts no comment
    };
    for (const Case& c : cases) {
        QuotedTextCursor cursor(c.script);
        EXPECT_EQ(cursor.inert_at(c.script.find("pip install")), c.inert) << c.script;
    }

    // Positions asked for in order, on one cursor.
    const std::string_view script = "echo 'pip install' && pip install a && sh -c \"pip install b\"; echo \"pip install\"";
    // A single cursor is asked positions in ascending order and keeps its place between them. It
    // gives true for the echo quote, false for the bare command, false inside the sh -c string,
    // and true for the last echo.
    QuotedTextCursor cursor(script);
    std::vector<bool> inert;
    for (std::size_t at = script.find("pip install"); at != std::string_view::npos; at = script.find("pip install", at + 1)) {
        inert.push_back(cursor.inert_at(at));
    }
    EXPECT_EQ(inert, (std::vector<bool>{true, false, false, true}));
}

// The cursor steps over the bytes that cannot change its state and keeps
// its place between positions; this reference reads every byte from the
// start for each position.
bool reference_inert_at(std::string_view script, std::size_t position) {
    // The reference reads from the start for each position, noting where the current command
    // starts and where the open quote, if any, began.
    const auto separator = [](char c) { return c == '&' || c == ';' || c == '|'; };
    QuoteScan scan;
    std::size_t command_start = 0;
    std::size_t quote_start = 0;
    for (std::size_t i = 0; i < position; ++i) {
        const char c = script[i];
        if (scan.outside_quotes()) {
            // Outside quotes, a separator, a line feed or "(" starts a new command just after it.
            if (separator(c) || c == '\n' || c == '(') {
                command_start = i + 1;
            } else if (c == '#' && (i == 0 || is_ascii_white_space(script[i - 1]) || separator(script[i - 1]))) {
                const std::size_t feed = script.find('\n', i);
                // A position inside the comment is not inert, since no quote can be open there.
                if (feed == std::string_view::npos || position < feed) return false;
                // The comment's bytes are never fed to the scanner, so a quote in "don't" opens
                // nothing. Setting i to the line feed minus one lets the loop's increment land on
                // the line feed, which then starts a command.
                i = feed - 1;
                continue;
            }
        }
        const char before = scan.quote;
        scan.step(c);
        // scan.quote holds the open quote character and is 0 outside quotes; a change from 0 marks
        // where the quote opened. An escaped quote leaves it at 0.
        if (before == 0 && scan.quote != 0) quote_start = i;
    }
    // Outside quotes there is no quoted text, so nothing is inert.
    if (scan.quote == 0) return false;
    // A -c command string: the words before the quote, split at blanks,
    // quotes, brackets and commas, end in a -c cluster after a shell's name.
    const std::string_view before = script.substr(command_start, quote_start - command_start);
    const std::string_view cuts = " \t\n\v\f\r\"',[]";
    // A quote at the command's start, or one glued to the end of a word, as in bash -c x"pip,
    // cannot be a command string.
    if (before.empty() || cuts.find(before.back()) == std::string_view::npos) return true;
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < before.size();) {
        const std::size_t start = before.find_first_not_of(cuts, i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(before.find_first_of(cuts, start), before.size());
        words.push_back(before.substr(start, end - start));
        i = end;
    }
    if (words.empty()) return true;
    const std::string_view option = words.back();
    // "-lc" and "-xec" pass. "--c" fails on its second dash, and a word without "c" fails too.
    // Only the last word before the quote is taken as the option.
    if (option.size() < 2 || option[0] != '-' || option[1] == '-' || option.find('c') == std::string_view::npos ||
        !std::all_of(option.begin() + 1, option.end(), is_ascii_letter)) {
        return true;
    }
    // Every word before the option is tried after the text up to its last "/" is dropped, so
    // "/bin/bash" counts as bash, and the sh in "sudo -u app sh -xec" is found.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const std::string_view name = words[i].substr(words[i].rfind('/') == std::string_view::npos ? 0 : words[i].rfind('/') + 1);
        for (const std::string_view shell : {"sh", "bash", "ash", "dash", "zsh", "ksh", "fish"}) {
            if (name == shell) return false;
        }
    }
    return true;
}

// Positions step forward by one to three bytes, so the cursor's kept place is tested against a
// fresh reading each time.
TEST(QuotedTextCursor, AgreesWithAByteByByteScanOnGeneratedScripts) {
    const std::vector<std::string> pieces = {"pip install ", "x", " ", "\t", "'", "\"", "\\", "\\'", "&&", ";", "|",
                                             "\n", "(", "#", "sh ", "/bin/bash ", "-c ", "-lc ", "--c ", "echo ",
                                             "[\"sh\", ", "\"-c\", ", ",", "\u00e9"};
    std::mt19937 random(31);
    int inert = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::string script = testing_util::random_text(random, pieces, 0, 20);
        QuotedTextCursor cursor(script);
        for (std::size_t position = 0; position <= script.size(); position += 1 + random() % 3) {
            const bool expected = reference_inert_at(script, position);
            ASSERT_EQ(cursor.inert_at(position), expected) << "[" << script << "] at " << position;
            inert += expected ? 1 : 0;
        }
    }
    EXPECT_GT(inert, 1000);
}

// In raw, "  cé d" begins at offset 19, so {20,22} is " c" and {21,23} ends inside the two bytes
// of "é". The ranges come out of order, one crosses several lines, and the last is empty at raw's
// end; each must match raw_range_span.
TEST(RawSpanCursor, AgreesWithRawRangeSpanInAnyOrder) {
    const std::string source = "FROM a\nRUN a \\\n  b && \\\n\n  c\u00e9 d\nRUN x\n";
    const Instruction instruction = instruction_at(source, source.find("RUN"));
    RawSpanCursor cursor(source, instruction);
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, 3}, {4, 5}, {9, 10}, {9, 12}, {20, 22}, {2, 30},
                                                          {21, 23}, {instruction.raw.size(), instruction.raw.size()}};
    for (const auto& [start, end] : ranges) {
        EXPECT_EQ(cursor.span(start, end), raw_range_span(source, instruction, start, end)) << start << "-" << end;
    }
}

}  // namespace
}  // namespace kilnar
