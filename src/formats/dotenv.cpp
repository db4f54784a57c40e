/*
 * Parses dotenv text into entries and rejected line numbers with one forward cursor over the text.
 * parse_dotenv builds a DotenvReader, whose read calls read_line until the offset reaches the end.
 * Each read_line consumes one entry, which for a quoted value may span several physical lines. The
 * offset pos_ and the 1-based counter line_ must stay in step: next_line advances both, and
 * quoted_value bumps line_ for every line feed it crosses inside a value.
 */
#include "formats/dotenv.hpp"

#include <optional>

#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr bool is_name_char(char c) { return is_ascii_alphanumeric(c) || c == '_' || c == '.' || c == '-'; }

// Rejects empty names and names that start with a digit: "1A" fails, "A.b-1" passes.
bool is_valid_name(std::string_view name) {
    if (name.empty() || is_ascii_digit(name.front())) return false;
    for (const char c : name) {
        if (!is_name_char(c)) return false;
    }
    return true;
}

class DotenvReader {
public:
    explicit DotenvReader(std::string_view text) : text_(text) {}

    DotenvFile read() {
        while (pos_ < text_.size()) read_line();
        // file_ is moved out, so parse_dotenv builds a fresh reader for each text.
        return std::move(file_);
    }

private:
    // The rest of the current line, without its line feed (and carriage return).
    std::string_view rest_of_line() const {
        const std::size_t end = text_.find('\n', pos_);
        // With no line feed left, the line runs to the end of the text; otherwise it stops just
        // before the line feed.
        std::string_view line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

    void next_line() {
        const std::size_t end = text_.find('\n', pos_);
        // On the last line pos_ becomes text_.size(), which ends the loop in read.
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++line_;
    }

    // Records the line where the entry began, not line_. For a failed quoted value pos_ already
    // sits on the closing line, so next_line skips past everything the value covered.
    void reject(std::size_t line) {
        file_.rejected_lines.push_back(line);
        next_line();
    }

    void read_line() {
        // Captured before quoted_value can advance line_ across a multi-line value.
        const std::size_t start_line = line_;
        std::string_view line = trim_ascii_white_space(rest_of_line());
        if (line.empty() || line.front() == '#') {
            next_line();
            return;
        }
        // "export" counts only when a blank follows it. "exportFOO=1" keeps the name "exportFOO",
        // and "export=1" names the key "export".
        if (line.starts_with("export") && line.size() > 6 && is_blank(line[6])) {
            line = trim_ascii_white_space_start(line.substr(6));
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return reject(start_line);
        const std::string_view name = trim_ascii_white_space(line.substr(0, equals));
        if (!is_valid_name(name)) return reject(start_line);
        // Offset of the value inside the whole text, so quoted values can run on.
        const std::string_view after = trim_ascii_white_space_start(line.substr(equals + 1));
        // after is a view into text_, so its pointer distance from text_.data() is the absolute
        // offset that quoted_value reads from.
        pos_ = static_cast<std::size_t>(after.data() - text_.data());
        std::optional<std::string> value;
        if (!after.empty() && (after.front() == '\'' || after.front() == '"')) {
            value = quoted_value(after.front());
            // An unclosed quote or extra text after the closing quote rejects the whole entry.
            if (!value) return reject(start_line);
        } else {
            value = unquoted_value(after);
        }
        // Repeated names are all kept, in file order.
        file_.entries.push_back({std::string(name), std::move(*value)});
        next_line();
    }

    static std::string unquoted_value(std::string_view value) {
        // " #" starts a comment; a "#" inside a word is part of the value.
        for (std::size_t i = 1; i < value.size(); ++i) {
            if (value[i] == '#' && is_blank(value[i - 1])) {
                value = value.substr(0, i);
                break;
            }
        }
        return std::string(trim_ascii_white_space(value));
    }

    // Reads from the opening quote at pos_ to its closing quote, which may
    // lie on a later line; leaves pos_ on the closing line. Nothing when the
    // quote is not closed or is followed by more than blanks and a comment.
    std::optional<std::string> quoted_value(char quote) {
        std::string value;
        // Starts after the opening quote, which sits at pos_.
        std::size_t i = pos_ + 1;
        for (; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == quote) break;
            // Counts line feeds inside the value so that line_ matches the closing line.
            if (c == '\n') ++line_;
            // Only double quotes process escapes. A backslash that is the last byte of the text is
            // kept as written.
            if (quote == '"' && c == '\\' && i + 1 < text_.size()) {
                const char escaped = text_[++i];
                switch (escaped) {
                    case 'n': value += '\n'; break;
                    case 'r': value += '\r'; break;
                    case 't': value += '\t'; break;
                    case '\\':
                    case '"':
                    case '$': value += escaped; break;
                    default:
                        // The escaped byte was skipped by ++i, so an escaped line feed must be
                        // counted here. Unknown escapes keep both the backslash and the byte.
                        if (escaped == '\n') ++line_;
                        value += '\\';
                        value += escaped;
                }
                continue;
            }
            value += c;
        }
        if (i >= text_.size()) {
            // Moves to the end so that read stops after the rejection.
            pos_ = text_.size();
            return std::nullopt;
        }
        pos_ = i + 1;
        const std::string_view trailing = trim_ascii_white_space(rest_of_line());
        // For `A="x" # note` the trailing text is a comment and is accepted; for `A="x" y` the
        // entry is refused.
        if (!trailing.empty() && trailing.front() != '#') return std::nullopt;
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    DotenvFile file_;
};

}  // namespace

DotenvFile parse_dotenv(std::string_view text) { return DotenvReader(text).read(); }

}  // namespace kilnar
