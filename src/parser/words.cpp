#include "parser/words.hpp"

#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

bool is_name_char(char c) { return is_ascii_alphanumeric(c) || c == '_'; }

// For every '{' the position of the '}' that closes it (npos when none); a
// backslash makes the next byte count as neither. One pass keeps the scan
// linear even for texts full of unclosed braces.
std::vector<std::size_t> matching_braces(std::string_view text) {
    std::vector<std::size_t> match(text.size(), std::string_view::npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            open.push_back(i);
        } else if (c == '}' && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    return match;
}

}  // namespace

std::vector<VariableReference> scan_variable_references(std::string_view text, const LogicalText& logical,
                                                        std::size_t base, const SourceLines& lines, char escape) {
    std::vector<VariableReference> references;
    if (text.find('$') == std::string_view::npos) return references;
    std::vector<std::size_t> braces;  // computed on the first braced candidate
    enum class Quote { None, Double, Single } state = Quote::None;
    std::size_t i = 0;
    const auto make_span = [&](std::size_t start, std::size_t end) {
        return lines.span(logical.start_offset(base + start), logical.end_offset(base + end));
    };
    while (i < text.size()) {
        const char c = text[i];
        if (state == Quote::Single) {
            if (c == '\'') state = Quote::None;
            ++i;
            continue;
        }
        if (c == '"') {
            state = state == Quote::None ? Quote::Double : Quote::None;
            ++i;
            continue;
        }
        if (c == '\'') {
            state = Quote::Single;
            ++i;
            continue;
        }
        if (c == escape) {
            i = std::min(i + 2, text.size());
            continue;
        }
        if (c != '$' || i + 1 >= text.size()) {
            ++i;
            continue;
        }
        const char next = text[i + 1];
        if (next == '{') {
            if (i + 2 >= text.size()) {
                ++i;
                continue;
            }
            if (braces.empty()) braces = matching_braces(text);
            const std::size_t close = braces[i + 1];
            if (close == std::string_view::npos) {
                ++i;
                continue;
            }
            const std::string_view content = text.substr(i + 2, close - (i + 2));
            std::size_t name_length = 0;
            while (name_length < content.size() && is_name_char(content[name_length])) ++name_length;
            if (name_length > 0) {
                VariableReference reference;
                reference.name = std::string(content.substr(0, name_length));
                if (name_length < content.size()) reference.modifier = std::string(content.substr(name_length));
                reference.braced = true;
                reference.span = make_span(i, close + 1);
                references.push_back(std::move(reference));
            }
            i = close + 1;
            continue;
        }
        if (is_ascii_letter(next) || next == '_') {
            std::size_t end = i + 2;
            while (end < text.size() && is_name_char(text[end])) ++end;
            VariableReference reference;
            reference.name = std::string(text.substr(i + 1, end - i - 1));
            reference.span = make_span(i, end);
            references.push_back(std::move(reference));
            i = end;
            continue;
        }
        ++i;
    }
    return references;
}

WordSplit split_words(const LogicalText& logical, std::size_t start, const SourceLines& lines, char escape) {
    WordSplit result;
    const std::string_view text = std::string_view(logical.text()).substr(start);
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
            if (state == Quote::None) {
                // A run of ordinary bytes is copied at once; the bytes of a
                // multi-byte character are ordinary unless it is white space.
                std::size_t end = p;
                while (end < text.size()) {
                    const char b = text[end];
                    if (static_cast<unsigned char>(b) < 0x80) {
                        if (b == ' ' || (b >= '\t' && b <= '\r') || b == '"' || b == '\'' || b == escape) break;
                    } else if (white_space_length_at(text, end) > 0) {
                        break;
                    }
                    ++end;
                }
                if (end > p) {
                    value.append(text.substr(p, end - p));
                    p = end;
                    unquoted = true;
                    continue;
                }
                const bool ascii = static_cast<unsigned char>(c) < 0x80;
                if (ascii ? c == ' ' || (c >= '\t' && c <= '\r')
                          : white_space_length_at(text, p) > 0) {
                    break;
                }
                if (c == '"') {
                    state = Quote::Double;
                    ++p;
                } else if (c == '\'') {
                    state = Quote::Single;
                    ++p;
                } else if (c == escape && p + 1 < text.size()) {
                    const std::size_t length = utf8_char_length(text, p + 1);
                    value.append(text.substr(p + 1, length));
                    p += 1 + length;
                    unquoted = true;
                } else {
                    // Copy the byte; the bytes of a multi-byte character follow
                    // one by one and none of them is special.
                    value.push_back(c);
                    ++p;
                    unquoted = true;
                }
            } else if (state == Quote::Double) {
                std::size_t end = p;
                while (end < text.size() && text[end] != '"' && text[end] != escape) ++end;
                if (end > p) {
                    value.append(text.substr(p, end - p));
                    p = end;
                    continue;
                }
                if (c == '"') {
                    state = Quote::None;
                    dbl = true;
                    ++p;
                } else if (c == escape && p + 1 < text.size()) {
                    const std::size_t length = utf8_char_length(text, p + 1);
                    value.append(text.substr(p + 1, length));
                    p += 1 + length;
                } else {
                    value.push_back(c);
                    ++p;
                }
            } else {
                const std::size_t close = std::min(text.find('\'', p), text.size());
                value.append(text.substr(p, close - p));
                p = close;
                if (p < text.size()) {
                    state = Quote::None;
                    single = true;
                    ++p;
                }
            }
        }
        result.starts.push_back(start + word_start);
        ArgumentWord& word = result.words.emplace_back();
        word.raw = std::string(text.substr(word_start, p - word_start));
        word.value = std::move(value);
        word.span = lines.span(logical.start_offset(start + word_start), logical.end_offset(start + p));
        word.variables = scan_variable_references(word.raw, logical, start + word_start, lines, escape);
        if (unquoted) {
            word.quoting = (single || dbl) ? WordQuoting::Mixed : WordQuoting::Unquoted;
        } else if (single && !dbl) {
            word.quoting = WordQuoting::Single;
        } else if (dbl && !single) {
            word.quoting = WordQuoting::Double;
        } else {
            word.quoting = WordQuoting::Mixed;
        }
        if (state != Quote::None) {
            result.open_quote = state == Quote::Single ? "single" : "double";
            result.open_quote_span = word.span;
        }
    }
    return result;
}

std::vector<InstructionFlag> take_flags(const std::vector<ArgumentWord>& words, std::size_t& first_argument) {
    std::vector<InstructionFlag> flags;
    first_argument = 0;
    for (; first_argument < words.size(); ++first_argument) {
        const ArgumentWord& word = words[first_argument];
        const std::string& value = word.value;
        if (value.size() <= 2 || !value.starts_with("--")) break;
        const std::size_t equals = value.find('=', 2);
        if (equals == 2) break;  // "--=..." has no name
        InstructionFlag flag;
        flag.name = ascii_lower(std::string_view(value).substr(2, equals == std::string::npos ? std::string::npos
                                                                                               : equals - 2));
        flag.raw = word.raw;
        if (equals != std::string::npos) flag.value = value.substr(equals + 1);
        flag.span = word.span;
        flags.push_back(std::move(flag));
    }
    return flags;
}

}  // namespace kilnar
