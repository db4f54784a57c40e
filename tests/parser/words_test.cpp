// Word splitting and variable references against a byte-at-a-time
// reference on generated instructions: the scanners skip runs by table and
// count before they build, and their spans use cursors that only move forward.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/random_text.hpp"
#include "parse_dump.hpp"
#include "parser/words.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

using testing::dump_span;

// A logical text built from source lines the way the parser joins them (the
// line ending and a trailing escape left out), with offsets and lines
// recomputed from scratch for every lookup.
struct Joined {
    std::string source;
    std::unique_ptr<ParseStorage> storage;  // of the source: the logical text lives there
    LogicalText logical;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // (logical start, source start)

    // Picks the last piece whose logical start is at or below the index and adds the distance into
    // it; pieces are pushed in rising logical order, so that piece holds the index. With pieces
    // (0,0) and (3,5), index 4 maps to 5 + 1 = 6. It needs at least one piece, which a nonempty
    // logical text has.
    std::uint64_t source_offset(std::size_t index) const {
        std::size_t at = 0;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].first <= index) at = i;
        }
        return pieces[at].second + (index - pieces[at].first);
    }
    // An index at or past the end maps to one past the last logical byte's source offset, and an
    // empty text maps to 0, so a span may start at the end of the text.
    std::uint64_t start_offset(std::size_t index) const {
        if (index < logical.size()) return source_offset(index);
        return logical.size() == 0 ? 0 : source_offset(logical.size() - 1) + 1;
    }
    // The end is exclusive, so the byte before it is mapped and one added. An end just after a
    // dropped escape stays right after the last kept byte instead of jumping to the next line. An
    // end of 0 falls back to the start rule.
    std::uint64_t end_offset(std::size_t end) const { return end == 0 ? start_offset(0) : source_offset(end - 1) + 1; }
    Span span(std::uint64_t start, std::uint64_t end) const {
        Span span{start, 1, 1, end, 1, 1};
        for (std::size_t i = 0; i < source.size(); ++i) {
            if (source[i] != '\n') continue;
            if (i < start) span.start_line += 1, span.start_column = start - i;
            if (i < end) span.end_line += 1, span.end_column = end - i;
        }
        // With no newline before the offset, the column counts from the text's start, so offset 0
        // is column 1.
        if (span.start_line == 1) span.start_column = start + 1;
        if (span.end_line == 1) span.end_column = end + 1;
        return span;
    }
};

// Splits on newline only, so a carriage return stays in the text. Each line loses one final escape
// byte, and lines left empty get no piece. The pieces therefore cover every logical byte with
// strictly rising logical starts.
Joined join_lines(std::string source, char escape) {
    Joined joined;
    joined.source = std::move(source);
    joined.storage = std::make_unique<ParseStorage>(joined.source);
    std::size_t logical_size = 0;
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < joined.source.size()) {
        std::size_t end = joined.source.find('\n', start);
        const std::size_t next = end == std::string::npos ? joined.source.size() : end + 1;
        if (end == std::string::npos) end = joined.source.size();
        std::size_t piece_end = end;
        // Drops the last byte if it is the escape, whatever precedes it, which joins the line to
        // the next one.
        if (piece_end > start && joined.source[piece_end - 1] == escape) --piece_end;
        if (piece_end > start) {
            joined.pieces.emplace_back(logical_size, start);
            joined.logical.add(start, piece_end, line, start);
            logical_size += piece_end - start;
        }
        start = next;
        ++line;
    }
    // The logical text is filled only after every line has been added, using the storage built
    // over the same source.
    joined.logical.fill(*joined.storage);
    return joined;
}

// A reference as the reference scan finds it, with texts of its own.
struct ReferenceVariable {
    std::string name;
    // Text after the name inside the braces; present only when there is some.
    std::optional<std::string> modifier;
    Span span;
    bool braced = false;
};

// Finds $name and ${...} references in a word or argument text. The base is where the text starts
// in the logical text and is used only for spans. Single quotes hide references, and the escape
// skips the following byte. Any other byte after $ gives nothing, so $1, $$ and a lone $ are not
// references.
std::vector<ReferenceVariable> reference_variables(std::string_view text, const Joined& joined, std::size_t base,
                                                   char escape) {
    std::vector<ReferenceVariable> references;
    enum class Quote { None, Double, Single } state = Quote::None;
    const auto name_char = [](char c) { return is_ascii_alphanumeric(c) || c == '_'; };
    // Matches braces over the whole text from its start with a stack, stepping over the byte after
    // each backslash. It returns the } that pops the given {, or none if that brace is never
    // closed. Quotes are not taken into account here.
    const auto closing_brace = [&](std::size_t open) -> std::optional<std::size_t> {
        std::vector<std::size_t> stack;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\') {
                ++i;
            } else if (text[i] == '{') {
                stack.push_back(i);
            } else if (text[i] == '}' && !stack.empty()) {
                if (stack.back() == open) return i;
                stack.pop_back();
            }
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (state == Quote::Single) {
            if (c == '\'') state = Quote::None;
            ++i;
        } else if (c == '"') {
            state = state == Quote::None ? Quote::Double : Quote::None;
            ++i;
        } else if (c == '\'') {
            state = Quote::Single;
            ++i;
        } else if (c == escape) {
            // Skips the escape and the byte after it, clamped at the end, so an escaped $ or quote
            // has no effect.
            i = std::min(i + 2, text.size());
        } else if (c != '$' || i + 1 >= text.size()) {
            ++i;
        } else if (text[i + 1] == '{' && i + 2 < text.size() && closing_brace(i + 1)) {
            const std::size_t close = *closing_brace(i + 1);
            const std::string_view content = text.substr(i + 2, close - i - 2);
            std::size_t length = 0;
            while (length < content.size() && name_char(content[length])) ++length;
            // Only content that starts with a name character makes a reference. ${#G} and ${ H}
            // give none, while ${D:-x y} gives name D with modifier :-x y.
            if (length > 0) {
                ReferenceVariable& reference = references.emplace_back();
                reference.name = std::string(content.substr(0, length));
                if (length < content.size()) reference.modifier = std::string(content.substr(length));
                reference.braced = true;
                reference.span = joined.span(joined.start_offset(base + i), joined.end_offset(base + close + 1));
            }
            // Resumes after the closing brace either way, so a $ inside the braces, as in
            // ${E:+$F}, is never reported on its own.
            i = close + 1;
        } else if (is_ascii_letter(text[i + 1]) || text[i + 1] == '_') {
            std::size_t end = i + 2;
            while (end < text.size() && name_char(text[end])) ++end;
            ReferenceVariable& reference = references.emplace_back();
            reference.name = std::string(text.substr(i + 1, end - i - 1));
            reference.span = joined.span(joined.start_offset(base + i), joined.end_offset(base + end));
            i = end;
        } else {
            ++i;
        }
    }
    return references;
}

struct ReferenceWord {
    std::string raw;
    std::string value;
    std::vector<ReferenceVariable> variables;
    Span span;
    WordQuoting quoting = WordQuoting::Unquoted;
};

struct ReferenceSplit {
    std::vector<ReferenceWord> words;
    // Logical index of each word, kept beside the words because ReferenceWord holds none.
    std::vector<std::size_t> starts;
    // Set to single or double when the text ends inside a quote; the span is that word's.
    std::optional<std::string> open_quote;
    Span open_quote_span;
};

// Splits the logical text from start into words, one byte at a time, as the baseline for
// WordSplitter. Runs of white space are skipped by white_space_length_at and quotes are removed.
// Outside single quotes the escape is dropped and the whole UTF-8 character after it is kept.
ReferenceSplit reference_words(const Joined& joined, std::size_t start, char escape) {
    ReferenceSplit reference;
    ReferenceSplit& result = reference;
    const std::string_view text = joined.logical.text().substr(start);
    std::size_t p = 0;
    while (true) {
        while (std::size_t space = white_space_length_at(text, p)) p += space;
        if (p >= text.size()) break;
        const std::size_t word_start = p;
        std::string value;
        enum class Quote { None, Double, Single } state = Quote::None;
        bool unquoted = false, single = false, dbl = false;
        while (p < text.size()) {
            const char c = text[p];
            // Length of the UTF-8 character after the current byte, or 0 at the last byte, in
            // which case a trailing escape stays an ordinary byte.
            const std::size_t escaped = p + 1 < text.size() ? utf8_char_length(text, p + 1) : 0;
            if (state == Quote::Single) {
                if (c == '\'') state = Quote::None, single = true;
                else value.push_back(c);
                ++p;
            } else if (state == Quote::Double) {
                if (c == '"') {
                    state = Quote::None, dbl = true, ++p;
                } else if (c == escape && escaped > 0) {
                    value.append(text.substr(p + 1, escaped)), p += 1 + escaped;
                } else {
                    value.push_back(c), ++p;
                }
            } else if (white_space_length_at(text, p) > 0) {
                break;
            } else if (c == '"' || c == '\'') {
                state = c == '"' ? Quote::Double : Quote::Single;
                ++p;
            } else if (c == escape && escaped > 0) {
                // Escaped characters count as unquoted content for the quoting rule.
                value.append(text.substr(p + 1, escaped)), p += 1 + escaped, unquoted = true;
            } else {
                value.push_back(c), ++p, unquoted = true;
            }
        }
        // Starts are absolute logical indices, matching what the splitter's start_of reports.
        reference.starts.push_back(start + word_start);
        ReferenceWord& word = result.words.emplace_back();
        word.raw = std::string(text.substr(word_start, p - word_start));
        word.value = std::move(value);
        word.span = joined.span(joined.start_offset(start + word_start), joined.end_offset(start + p));
        // References are scanned on the raw word, quotes and escapes included, with the word's
        // logical start as the base.
        word.variables = reference_variables(word.raw, joined, start + word_start, escape);
        // Unquoted content plus any quotes gives Mixed, and one kind of closed quote alone gives
        // that kind. Both kinds, or none at all, as in a word that is only an unclosed quote, give
        // Mixed. So 'a'b is Mixed, "a" is Double and '' is Single.
        if (unquoted) word.quoting = (single || dbl) ? WordQuoting::Mixed : WordQuoting::Unquoted;
        else if (single != dbl) word.quoting = single ? WordQuoting::Single : WordQuoting::Double;
        else word.quoting = WordQuoting::Mixed;
        // A quote still open means the word ran to the end of the text, so this happens at most
        // once and only on the last word.
        if (state != Quote::None) {
            result.open_quote = state == Quote::Single ? "single" : "double";
            result.open_quote_span = word.span;
        }
    }
    return reference;
}

// Dumps the parser's references or the reference scan's.
template <typename Variables>
std::string dump_variables(const Variables& variables) {
    std::string out;
    for (const auto& variable : variables) {
        out += " $" + std::string(variable.name) + (variable.braced ? "{}" : "") +
               (variable.modifier ? " modifier=" + quoted_form(*variable.modifier) : std::string()) + " " +
               dump_span(variable.span) + "\n";
    }
    return out;
}

// Dumps the splitter's words or the reference's; `starts` gives where each
// word starts in the logical text.
template <typename Split, typename Starts>
std::string dump_split(const Split& split, const Starts& starts) {
    std::string out;
    for (std::size_t i = 0; i < split.words.size(); ++i) {
        const auto& word = split.words[i];
        // Quoting is printed as its integer value, so both sides must use the same WordQuoting
        // enum.
        out += std::to_string(starts(i)) + " " + quoted_form(word.raw) + " -> " + quoted_form(word.value) + " " +
               std::to_string(static_cast<int>(word.quoting)) + " " + dump_span(word.span) + "\n" +
               dump_variables(word.variables);
    }
    if (split.open_quote) {
        out += "open " + std::string(*split.open_quote) + " " + dump_span(split.open_quote_span) + "\n";
    }
    return out;
}

TEST(WordSplitter, AgreesWithAByteAtATimeReferenceOnGeneratedInstructions) {
    // The pieces mix ASCII, no-break, ideographic and line-separator spaces, both escapes before a
    // line ending, quotes, braces and multi-byte characters.
    const std::vector<std::string> pieces = {
        "a",        "bc",    "--flag=x", "=",      " ",     " ",       "  ",   "\t",     "\n",     "\r",
        "\v",       "\\\n",  "`\n",      "\"",     "'",     "\\",      "`",    "\\\"",   "`\"",    "\\'",
        "$",        "$A",    "$_b1",     "$1",     "$$",    "${",      "}",    "{",      "${C}",   "${D:-x y}",
        "${E:+$F}", "${#G}", "${ H}",    "\\${I}", "`${J}", "${K\\}}", "é",    "\u00A0", "\u3000", "\u2028",
        "😀",        "\\é",   "`é",       "#",      "x${y",  "\"$Z\"",  "'$Q'",
    };
    // A fixed seed makes every failure reproducible, and the source is printed with each one.
    std::mt19937 random(19);
    int variables = 0;
    WordSplitter splitter;  // one for all rounds, as the parser keeps one
    // Each source is joined once per escape character, since the escape also decides which line
    // endings are joined.
    for (int round = 0; round < 4000; ++round) {
        const std::string source = testing_util::random_text(random, pieces, 0, 40);
        for (const char escape : {'\\', '`'}) {
            const Joined joined = join_lines(source, escape);
            // Starting at 0, 1 or 2, clamped to the text, checks that words and spans keep
            // absolute positions when the split begins past the front.
            const std::size_t start = std::min<std::size_t>(round % 3, joined.logical.size());
            const std::string_view arguments = joined.logical.text().substr(start);
            const ReferenceSplit reference = reference_words(joined, start, escape);
            const std::string expected = dump_split(reference, [&](std::size_t i) { return reference.starts[i]; });
            // The reused splitter must match a fresh reference in every round, so nothing may
            // carry over between calls.
            const WordSplit split = splitter.split(joined.logical, start, escape, *joined.storage);
            ASSERT_EQ(dump_split(split, [&](std::size_t i) { return splitter.start_of(i); }), expected)
                << "[" << source << "] escape " << escape;
            // The whole argument text is also scanned across word boundaries and checked against
            // the same reference scan.
            const auto expected_variables = reference_variables(arguments, joined, start, escape);
            ASSERT_EQ(
                dump_variables(scan_variable_references(arguments, joined.logical, start, escape, *joined.storage)),
                dump_variables(expected_variables))
                << "[" << source << "] escape " << escape;
            variables += static_cast<int>(expected_variables.size());
        }
    }
    // Guards against a generator that rarely makes references, which would let the reference
    // comparison pass while testing little.
    EXPECT_GT(variables, 1000);
}

// An empty view has no data pointer; the scan must not hand it to the C
// library's search functions, which may not be given a null pointer.
TEST(WordSplitter, EmptyTextsHaveNoWordsAndNoReferences) {
    const Joined joined = join_lines("", '\\');
    EXPECT_TRUE(scan_variable_references(std::string_view(), joined.logical, 0, '\\', *joined.storage).empty());
    WordSplitter splitter;
    EXPECT_TRUE(splitter.split(joined.logical, 0, '\\', *joined.storage).words.empty());
}

}  // namespace
}  // namespace kilnar
