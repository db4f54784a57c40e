#include "repository/context_ignore.hpp"

#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::u32string decode(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_utf8(text, pos);
        out.push_back(c.code_point);
        pos += c.length;
    }
    return out;
}

}  // namespace

std::string clean_slash_path(std::string_view path) {
    const bool rooted = path.starts_with('/');
    std::vector<std::string_view> names;
    std::size_t leading_parents = 0;  // ".." kept at the start of a relative path
    for (std::string_view name : split(path, '/')) {
        if (name.empty() || name == ".") continue;
        if (name != "..") {
            names.push_back(name);
        } else if (!names.empty()) {
            names.pop_back();
        } else if (!rooted) {
            ++leading_parents;
        }
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < leading_parents; ++i) out += i == 0 ? ".." : "/..";
    for (std::string_view name : names) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += name;
    }
    return out.empty() ? "." : out;
}

std::vector<std::string_view> ignore_file_pattern_lines(std::string_view text) {
    while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<std::string_view> lines;
    for (std::string_view line : split(text, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;
        line = trim_white_space(line);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

ContextIgnoreMatcher::ContextIgnoreMatcher(std::string_view text) {
    for (std::string_view line : ignore_file_pattern_lines(text)) add_pattern(line);
}

// `text` is a trimmed, non-empty pattern line.
void ContextIgnoreMatcher::add_pattern(std::string_view text) {
    Pattern pattern;
    pattern.reinclude = text.front() == '!';
    if (pattern.reinclude) text = trim_white_space(text.substr(1));
    if (text.empty()) return;  // a lone "!" names nothing
    std::string cleaned = clean_slash_path(text);
    if (cleaned.size() > 1 && cleaned.front() == '/') cleaned.erase(0, 1);
    if (compile(decode(cleaned), pattern)) patterns_.push_back(std::move(pattern));
}

bool ContextIgnoreMatcher::compile(std::u32string_view text, Pattern& out) {
    std::vector<Token>& tokens = out.tokens;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'*') {
            tokens.push_back(star_token(text, i));
        } else if (c == U'?') {
            tokens.push_back({Token::Kind::Any});
        } else if (c == U'\\') {
            // A trailing backslash stands for itself.
            tokens.push_back({Token::Kind::Char, i + 1 < text.size() ? text[++i] : U'\\'});
        } else if (c == U'[') {
            i = compile_class(text, i, tokens);
            if (i == std::u32string_view::npos) return false;
        } else {
            tokens.push_back({Token::Kind::Char, c});
        }
        // Runs of one repeating token match what one of them matches.
        const Token::Kind kind = tokens.back().kind;
        const bool repeats = kind == Token::Kind::Star || kind == Token::Kind::AnyDirectories;
        if (repeats && tokens.size() > 1 && tokens[tokens.size() - 2].kind == kind) tokens.pop_back();
    }
    for (const Token& token : tokens) {
        const bool repeats = token.kind == Token::Kind::Star || token.kind == Token::Kind::AnyDirectories ||
                             token.kind == Token::Kind::Rest;
        if (!repeats) ++out.min_length;
    }
    return true;
}

ContextIgnoreMatcher::Token ContextIgnoreMatcher::star_token(std::u32string_view text, std::size_t& i) {
    if (i + 1 >= text.size() || text[i + 1] != U'*') return {Token::Kind::Star};
    ++i;
    if (i + 1 < text.size() && text[i + 1] == U'/') ++i;
    return {i + 1 == text.size() ? Token::Kind::Rest : Token::Kind::AnyDirectories};
}

std::size_t ContextIgnoreMatcher::compile_class(std::u32string_view text, std::size_t open,
                                                std::vector<Token>& tokens) {
    CharClass char_class;
    char_class.first_range = ranges_.size();
    std::size_t j = open + 1;
    if (j < text.size() && (text[j] == U'!' || text[j] == U'^')) {
        char_class.negated = true;
        ++j;
    }
    bool closed = false;
    for (bool first = true; j < text.size(); first = false) {
        if (text[j] == U']' && !first) {
            closed = true;
            break;
        }
        const std::pair<char32_t, char32_t> range = class_range(text, j);
        if (range.second < range.first) return std::u32string_view::npos;
        ranges_.push_back(range);
    }
    if (!closed) return std::u32string_view::npos;
    char_class.range_count = ranges_.size() - char_class.first_range;
    tokens.push_back({Token::Kind::Class, static_cast<char32_t>(classes_.size())});
    classes_.push_back(char_class);
    return j;
}

std::pair<char32_t, char32_t> ContextIgnoreMatcher::class_range(std::u32string_view text, std::size_t& j) {
    char32_t low = text[j];
    if (low == U'\\' && j + 1 < text.size()) low = text[++j];
    ++j;
    char32_t high = low;
    if (j + 1 < text.size() && text[j] == U'-' && text[j + 1] != U']') {
        high = text[j + 1];
        j += 2;
        if (high == U'\\' && j < text.size()) high = text[j++];
    }
    return {low, high};
}

bool ContextIgnoreMatcher::accepts(const Token& token, char32_t c) const {
    switch (token.kind) {
        case Token::Kind::Char: return c == token.value;
        case Token::Kind::Any:
        case Token::Kind::Star: return c != U'/';
        case Token::Kind::Class: {
            if (c == U'/') return false;
            const CharClass& char_class = classes_[token.value];
            bool in = false;
            for (std::size_t r = char_class.first_range; r < char_class.first_range + char_class.range_count && !in;
                 ++r) {
                in = ranges_[r].first <= c && c <= ranges_[r].second;
            }
            return in != char_class.negated;
        }
        case Token::Kind::AnyDirectories:
        case Token::Kind::Rest: return true;
    }
    return false;
}

// Adds state `index` and every state reachable from it without input: the
// repeating tokens may match nothing.
void ContextIgnoreMatcher::add_state(const Pattern& pattern, std::vector<char>& set, std::size_t index) const {
    while (index < pattern.tokens.size() && !set[index]) {
        set[index] = 1;
        const Token::Kind kind = pattern.tokens[index].kind;
        if (kind != Token::Kind::Star && kind != Token::Kind::AnyDirectories && kind != Token::Kind::Rest) return;
        ++index;
    }
    if (index == pattern.tokens.size()) set[index] = 1;
}

// A simulation of all match positions at once: time grows with the product
// of pattern and path lengths, never exponentially. A "**/" token has two
// states: before it (it may still match nothing) and inside it, having read
// part of a run that must end with "/".
bool ContextIgnoreMatcher::matches(const Pattern& pattern, std::string_view path) const {
    // A path has at most as many characters as bytes.
    if (pattern.min_length > path.size()) return false;
    const std::size_t n = pattern.tokens.size();
    std::vector<char> current(n + 1, 0), next(n + 1, 0);
    std::vector<char> inside(n, 0), next_inside(n, 0);
    add_state(pattern, current, 0);
    for (std::size_t pos = 0; pos < path.size();) {
        const DecodedChar decoded = decode_utf8(path, pos);
        pos += decoded.length;
        const char32_t c = decoded.code_point;
        std::fill(next.begin(), next.end(), 0);
        std::fill(next_inside.begin(), next_inside.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            const Token& token = pattern.tokens[i];
            if (token.kind == Token::Kind::AnyDirectories) {
                if (!current[i] && !inside[i]) continue;
                any = true;
                next_inside[i] = 1;
                if (c == U'/') add_state(pattern, next, i + 1);
                continue;
            }
            if (!current[i] || !accepts(token, c)) continue;
            any = true;
            // A run of "*" or a trailing "**" may go on; anything else moves on.
            const bool repeats = token.kind == Token::Kind::Star || token.kind == Token::Kind::Rest;
            add_state(pattern, next, repeats ? i : i + 1);
        }
        if (!any) return false;
        current.swap(next);
        inside.swap(next_inside);
    }
    return current[n] != 0;
}

bool ContextIgnoreMatcher::is_excluded(std::string_view path) const {
    std::string relative = clean_slash_path(std::string("/").append(path));
    relative.erase(0, 1);
    if (relative.empty()) return false;
    bool excluded = false;
    for (const Pattern& pattern : patterns_) {
        // Only a pattern that could change the answer is tried.
        if (pattern.reinclude != excluded) continue;
        bool match = matches(pattern, relative);
        for (std::size_t slash = relative.find('/'); !match && slash != std::string::npos;
             slash = relative.find('/', slash + 1)) {
            match = matches(pattern, std::string_view(relative).substr(0, slash));
        }
        if (match) excluded = !pattern.reinclude;
    }
    return excluded;
}

}  // namespace kilnar
