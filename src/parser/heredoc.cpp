#include "parser/heredoc.hpp"

#include <limits>
#include <string>

#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

bool ends_delimiter(char c) { return c == ';' || c == '&' || c == '|' || c == '<' || c == '>'; }

struct DelimiterWord {
    std::string value;
    std::size_t end = 0;  // logical position just past the word as written
    bool quoted = false;
};

DelimiterWord read_delimiter_word(std::string_view text, std::size_t p, char escape) {
    DelimiterWord word;
    char quote = 0;
    // An escape takes the whole character after it, and quotes it.
    const auto take_escaped = [&] {
        const std::size_t length = utf8_char_length(text, p + 1);
        word.value.append(text.substr(p + 1, length));
        word.quoted = true;
        p += 1 + length;
    };
    while (p < text.size()) {
        const char c = text[p];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                word.value.push_back(c);
                word.quoted = true;
            }
            ++p;
            continue;
        }
        if (quote == '"') {
            if (c == '"') {
                quote = 0;
                ++p;
            } else if (c == escape && p + 1 < text.size()) {
                take_escaped();
            } else {
                word.value.push_back(c);
                word.quoted = true;
                ++p;
            }
            continue;
        }
        if (white_space_length_at(text, p) > 0 || ends_delimiter(c)) break;
        if (c == '"' || c == '\'') {
            quote = c;
            ++p;
        } else if (c == escape && p + 1 < text.size()) {
            take_escaped();
        } else {
            word.value.push_back(c);
            ++p;
        }
    }
    word.end = p;
    return word;
}

// How far the scan for operators moves past the byte at `i` when it opens,
// closes or lies inside a quote, or is an escape (with the byte it escapes);
// `quote` is the open quote, or 0. 0 when the byte is outside quotes and
// neither a quote nor an escape.
std::size_t quoting_step(std::string_view text, std::size_t i, char escape, char& quote) {
    const char c = text[i];
    if (quote == '"') {
        if (c == escape) return 2;
        if (c == '"') quote = 0;
        return 1;
    }
    if (quote == '\'') {
        if (c == '\'') quote = 0;
        return 1;
    }
    if (c == '"' || c == '\'') {
        quote = c;
        return 1;
    }
    return c == escape ? 2 : 0;
}

// The file descriptor written as the digits [digits, p) right before an
// operator; none without digits or when it does not fit 32 bits.
std::optional<std::uint32_t> descriptor_number(std::string_view text, std::size_t digits, std::size_t p) {
    if (digits == p) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t d = digits; d < p; ++d) {
        value = value * 10 + static_cast<std::uint64_t>(text[d] - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Reads the "<<" operator at `p` of the logical text, with its descriptor,
// "-" and delimiter word, into `heredocs`; returns where the scan resumes.
// Without a delimiter word it is no operator and the scan resumes after it.
std::size_t read_heredoc_operator(const LogicalText& logical, std::size_t p, char escape,
                                  std::vector<HeredocReading>& heredocs) {
    const std::string_view text = logical.text();
    std::size_t digits = p;
    while (digits > 0 && is_ascii_digit(text[digits - 1])) --digits;
    std::size_t q = p + 2;
    const bool strip_tabs = q < text.size() && text[q] == '-';
    if (strip_tabs) ++q;
    while (q < text.size() && is_ascii_white_space(text[q])) ++q;
    DelimiterWord word = read_delimiter_word(text, q, escape);
    if (word.value.empty()) return p + 2;
    HeredocReading& reading = heredocs.emplace_back();
    Heredoc& heredoc = reading.heredoc;
    reading.delimiter = std::move(word.value);
    heredoc.fd = descriptor_number(text, digits, p);
    heredoc.strip_tabs = strip_tabs;
    heredoc.expand = !word.quoted;
    heredoc.operator_span = logical.span(digits, word.end);
    return word.end;
}

}  // namespace

std::vector<HeredocReading> scan_heredoc_operators(const LogicalText& logical, char escape) {
    std::vector<HeredocReading> heredocs;
    const std::string_view text = logical.text();
    if (text.find("<<") == std::string_view::npos) return heredocs;
    char quote = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t step = quoting_step(text, i, escape, quote)) {
            i += step;
        } else if (text[i] != '<' || i + 1 >= text.size() || text[i + 1] != '<') {
            ++i;
        } else if (i + 2 < text.size() && text[i + 2] == '<') {
            i += 3;  // a here-string
        } else {
            i = read_heredoc_operator(logical, i, escape, heredocs);
        }
    }
    return heredocs;
}

HeredocBodies read_heredoc_bodies(std::vector<HeredocReading>& heredocs, const SourceLines& lines,
                                  std::size_t first_line, std::uint64_t current_end) {
    HeredocBodies result;
    result.end = current_end;
    std::size_t line_index = first_line;
    for (std::size_t h = 0; h < heredocs.size(); ++h) {
        Heredoc& heredoc = heredocs[h].heredoc;
        std::string& body = heredocs[h].body;
        const std::uint64_t body_start = line_index < lines.size() ? lines[line_index].start : result.end;
        bool terminated = false;
        while (line_index < lines.size()) {
            const SourceLine line = lines[line_index];
            std::string_view content = lines.content(line_index);
            if (heredoc.strip_tabs) {
                while (!content.empty() && content.front() == '\t') content.remove_prefix(1);
            }
            result.end = line.content_end;
            ++line_index;
            if (content == heredocs[h].delimiter) {
                heredoc.terminator_span = lines.span(line.start, line.content_end);
                heredoc.body_span = lines.span(body_start, line.start);
                terminated = true;
                break;
            }
            body.append(content);
            if (line.has_line_feed) body.push_back('\n');
        }
        if (!terminated) {
            const std::uint64_t last_end = lines.size() > 0 ? lines[lines.size() - 1].content_end : 0;
            heredoc.body_span = lines.span(body_start, std::max(body_start, last_end));
            result.unterminated.push_back(h);
        }
    }
    result.next_line = line_index;
    return result;
}

}  // namespace kilnar
