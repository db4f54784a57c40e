/*
 * Turns gitignore-syntax lines into patterns and answers whether a relative path is ignored. A
 * Tokenizer splits each line into literals, "?", "*", "**", classes and "/" separators. A pattern
 * with no separator keeps one Segment, matched against the path's last component. An anchored
 * pattern keeps one Segment per component, and these run as a small automaton in which a "**"
 * segment absorbs any number of components. Within a segment, matching backtracks only to the
 * latest star. decide scans patterns newest first, so the last added pattern that matches wins,
 * and decide_path_or_parents retries each parent as a directory until some pattern decides.
 */
#include "repository/gitignore.hpp"

#include <algorithm>
#include <optional>

#include "support/files.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// An inclusive range of code points; a single member is stored with first equal to last.
struct ClassRange {
    char32_t first;
    char32_t last;
};

// One piece of a component pattern.
struct Token {
    // Star is a single "*", DoubleStar any run of two or more ("***" too), Separator a "/";
    // consecutive plain characters share one Literal.
    enum class Kind : std::uint8_t { Literal, AnyChar, Class, Star, DoubleStar, Separator } kind = Kind::Literal;
    std::string literal;             // Literal: the bytes to match
    std::vector<ClassRange> ranges;  // Class
    bool negated = false;            // Class
};

// The pattern of one path component: a run of tokens, or "**" standing for
// any number of whole components.
struct Segment {
    std::vector<Token> tokens;
    // When set, segment_matches compares the whole name with == and skips the token walk.
    std::optional<std::string> literal;  // set when the tokens are one plain text
    // Set only for an anchored pattern's lone "**" component; such a segment never reaches
    // segment_matches.
    bool any_components = false;
};

struct NamedClass {
    std::string_view name;
    std::vector<ClassRange> ranges;
};

// ASCII-only ranges, built once on first use; a "[:name:]" whose name is missing here makes the
// whole pattern unusable.
const std::vector<NamedClass>& named_classes() {
    static const std::vector<NamedClass> classes{
        {"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
        {"alpha", {{'A', 'Z'}, {'a', 'z'}}},
        {"blank", {{' ', ' '}, {'\t', '\t'}}},
        {"cntrl", {{0, 0x1f}, {0x7f, 0x7f}}},
        {"digit", {{'0', '9'}}},
        {"graph", {{'!', '~'}}},
        {"lower", {{'a', 'z'}}},
        {"print", {{' ', '~'}}},
        {"punct", {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}},
        {"space", {{'\t', '\r'}, {' ', ' '}}},
        {"upper", {{'A', 'Z'}}},
        {"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
    };
    return classes;
}

Token token_of(Token::Kind kind) {
    Token token;
    token.kind = kind;
    return token;
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text) : text_(text) {}

    // None when the pattern cannot be used.
    std::optional<std::vector<Token>> run() {
        std::vector<Token> tokens;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '*') {
                const std::size_t start = pos_;
                while (pos_ < text_.size() && text_[pos_] == '*') ++pos_;
                tokens.push_back(token_of(pos_ - start >= 2 ? Token::Kind::DoubleStar : Token::Kind::Star));
            } else if (c == '?') {
                tokens.push_back(token_of(Token::Kind::AnyChar));
                ++pos_;
            } else if (c == '/') {
                tokens.push_back(token_of(Token::Kind::Separator));
                ++pos_;
            } else if (c == '[') {
                auto token = character_class();
                if (!token) return std::nullopt;
                tokens.push_back(std::move(*token));
            } else {
                // A backslash makes the next character literal, even "*", "?" or "["; with nothing
                // after it the pattern is dropped.
                if (c == '\\' && ++pos_ == text_.size()) return std::nullopt;
                // A whole UTF-8 character is copied so multi-byte names are not split; taking at
                // least one byte keeps the loop advancing.
                const std::size_t length = std::max<std::size_t>(1, utf8_char_length(text_, pos_));
                // Appending to the previous Literal makes "ab\*c" a single Literal "ab*c".
                if (tokens.empty() || tokens.back().kind != Token::Kind::Literal)
                    tokens.push_back(token_of(Token::Kind::Literal));
                tokens.back().literal.append(text_.substr(pos_, length));
                pos_ += length;
            }
        }
        return tokens;
    }

private:
    std::optional<char32_t> next_char() {
        if (pos_ >= text_.size()) return std::nullopt;
        const DecodedChar decoded = decode_utf8(text_, pos_);
        pos_ += decoded.length;
        return decoded.code_point;
    }

    // A class member character, "\" escaping the next one.
    std::optional<char32_t> member_char() {
        if (pos_ < text_.size() && text_[pos_] == '\\') ++pos_;
        return next_char();
    }

    // "[:name:]" at the current position; false when there is none.
    std::optional<bool> named_class(Token& token) {
        // False, not none, when no "[:...:]" closes here, so a plain "[" inside a class is an
        // ordinary member; none only for an unknown name.
        if (text_.compare(pos_, 2, "[:") != 0) return false;
        const std::size_t close = text_.find(":]", pos_ + 2);
        if (close == std::string_view::npos) return false;
        const std::string_view name = text_.substr(pos_ + 2, close - pos_ - 2);
        const auto& classes = named_classes();
        const auto found =
            std::find_if(classes.begin(), classes.end(), [&](const NamedClass& c) { return c.name == name; });
        if (found == classes.end()) return std::nullopt;
        token.ranges.insert(token.ranges.end(), found->ranges.begin(), found->ranges.end());
        pos_ = close + 2;
        return true;
    }

    std::optional<Token> character_class() {
        Token token = token_of(Token::Kind::Class);
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '!' || text_[pos_] == '^')) {
            token.negated = true;
            ++pos_;
        }
        // A "]" right after "[" or "[!" is a member, so "[]a]" accepts "]" and "a".
        for (bool first = true;; first = false) {
            // The text ended before a closing "]": the class is unclosed and the line is passed
            // over.
            if (pos_ >= text_.size()) return std::nullopt;
            if (text_[pos_] == ']' && !first) {
                ++pos_;
                return token;
            }
            const std::optional<bool> named = named_class(token);
            if (!named) return std::nullopt;
            if (*named) continue;
            const auto low = member_char();
            if (!low) return std::nullopt;
            // A "-" followed by "]" is a plain member, so "[a-]" accepts "a" and "-"; a reversed
            // range such as "z-a" has first above last and accepts nothing.
            if (pos_ + 1 < text_.size() && text_[pos_] == '-' && text_[pos_ + 1] != ']') {
                ++pos_;
                const auto high = member_char();
                if (!high) return std::nullopt;
                token.ranges.push_back({*low, *high});
            } else {
                token.ranges.push_back({*low, *low});
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool class_accepts(const Token& token, char32_t c) {
    const bool inside = std::any_of(token.ranges.begin(), token.ranges.end(),
                                    [c](const ClassRange& r) { return r.first <= c && c <= r.last; });
    // Negation flips membership: with "[!0-9]", "7" is inside and so rejected.
    return inside != token.negated;
}

// Length of the token's match at `pos`, or none. Stars are handled by the caller.
std::optional<std::size_t> fixed_match(const Token& token, std::string_view text, std::size_t pos) {
    if (token.kind == Token::Kind::Literal) {
        if (text.compare(pos, token.literal.size(), token.literal) != 0) return std::nullopt;
        return token.literal.size();
    }
    // At the end of the name "?" and classes fail, so "a?" does not match "a".
    if (pos >= text.size()) return std::nullopt;
    const DecodedChar decoded = decode_utf8(text, pos);
    if (token.kind == Token::Kind::Class && !class_accepts(token, decoded.code_point)) return std::nullopt;
    return decoded.length;
}

// Every token but Star matches a fixed number of characters, so going back
// to the last star is enough: time is bounded by the product of the lengths.
bool segment_matches(const Segment& segment, std::string_view name) {
    if (segment.literal) return name == *segment.literal;
    const std::vector<Token>& tokens = segment.tokens;
    std::size_t ti = 0;
    std::size_t pos = 0;
    std::optional<std::size_t> star_token;
    std::size_t star_pos = 0;
    while (true) {
        // A star first matches nothing; its token index and start are kept so a later failure can
        // widen it.
        if (ti < tokens.size() && tokens[ti].kind == Token::Kind::Star) {
            star_token = ti++;
            star_pos = pos;
            continue;
        }
        if (ti < tokens.size()) {
            if (const auto length = fixed_match(tokens[ti], name, pos)) {
                pos += *length;
                ++ti;
                continue;
            }
        } else if (pos == name.size()) {
            return true;
        }
        // With no star, or a star already covering the rest of the name, nothing more can be
        // tried.
        if (!star_token || star_pos >= name.size()) return false;
        // Widen the star by one whole UTF-8 character and retry the tokens after it from there.
        star_pos += std::max<std::size_t>(1, utf8_char_length(name, star_pos));
        pos = star_pos;
        ti = *star_token + 1;
    }
}

// `components`: a lone "**" may stand for whole components (anchored
// patterns); elsewhere "**" acts as "*".
Segment make_segment(std::vector<Token> tokens, bool components) {
    Segment segment;
    // Only an anchored pattern's lone "**" component stands for whole components; "a**" and "**a"
    // fall through and become a plain "*".
    if (components && tokens.size() == 1 && tokens[0].kind == Token::Kind::DoubleStar) {
        segment.any_components = true;
        return segment;
    }
    for (Token& token : tokens) {
        if (token.kind == Token::Kind::DoubleStar) token.kind = Token::Kind::Star;
    }
    if (tokens.empty()) {
        segment.literal = "";
    } else if (tokens.size() == 1 && tokens[0].kind == Token::Kind::Literal) {
        segment.literal = std::move(tokens[0].literal);
    }
    segment.tokens = std::move(tokens);
    return segment;
}

// Empty pieces are dropped, so "/a//b/" yields "a" and "b".
std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Drops trailing blanks that are not escaped by a backslash.
std::string_view trim_trailing_blanks(std::string_view line) {
    while (!line.empty() && line.back() == ' ') {
        std::size_t backslashes = 0;
        while (backslashes + 1 < line.size() && line[line.size() - 2 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 1) break;
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

struct GitignoreMatcher::Pattern {
    std::vector<Segment> segments;  // one per component when anchored, else the name's pattern
    bool anchored = false;
    bool negated = false;
    bool directory_only = false;

    // An unanchored pattern sees only the last component: "*.in" tested on "docker/app.in" checks
    // "app.in".
    bool matches(std::string_view path) const {
        if (!anchored) {
            const std::size_t slash = path.rfind('/');
            return segment_matches(segments[0], slash == std::string_view::npos ? path : path.substr(slash + 1));
        }
        return components_match(split_components(path));
    }

    // The segments as a small automaton over the path's components; a "**"
    // segment consumes any number of them.
    bool components_match(const std::vector<std::string_view>& components) const {
        const std::size_t end = segments.size();
        std::vector<char> current(end + 1, 0);
        std::vector<char> next(end + 1, 0);
        // Closure lets a "**" state also skip itself, matching zero components.
        const auto close = [&](std::vector<char>& states) {
            for (std::size_t i = 0; i < end; ++i) {
                if (states[i] && segments[i].any_components) states[i + 1] = 1;
            }
        };
        current[0] = 1;
        close(current);
        for (const std::string_view component : components) {
            std::fill(next.begin(), next.end(), 0);
            bool alive = false;
            for (std::size_t i = 0; i < end; ++i) {
                if (!current[i]) continue;
                if (segments[i].any_components) {
                    next[i] = 1;
                    alive = true;
                } else if (segment_matches(segments[i], component)) {
                    next[i + 1] = 1;
                    alive = true;
                }
            }
            // No state survived this component, so no later component can match.
            if (!alive) return false;
            close(next);
            std::swap(current, next);
        }
        return current[end] != 0;
    }
};

// Defined here, where Pattern is complete, since the vector of an incomplete type cannot be
// destroyed or moved in the header.
GitignoreMatcher::GitignoreMatcher() = default;
GitignoreMatcher::~GitignoreMatcher() = default;
GitignoreMatcher::GitignoreMatcher(GitignoreMatcher&&) noexcept = default;
GitignoreMatcher& GitignoreMatcher::operator=(GitignoreMatcher&&) noexcept = default;

bool GitignoreMatcher::empty() const { return patterns_.empty(); }

void GitignoreMatcher::add_line(std::string_view line) {
    // The "#" test runs before escapes are read, so "\#a" is a pattern for "#a".
    if (line.empty() || line.front() == '#') return;
    line = trim_trailing_blanks(line);
    Pattern pattern;
    // "!" is stripped before the trailing "/", so "!build/" re-includes directories named "build".
    if (!line.empty() && line.front() == '!') {
        pattern.negated = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        pattern.directory_only = true;
        line.remove_suffix(1);
    }
    if (line.empty()) return;
    auto tokens = Tokenizer(line).run();
    if (!tokens) return;
    const auto separator = [](const Token& t) { return t.kind == Token::Kind::Separator; };
    // Any separator anchors, including a leading one: "/build" is anchored, while "build/" (its
    // slash already removed) is not.
    pattern.anchored = std::any_of(tokens->begin(), tokens->end(), separator);
    if (!pattern.anchored) {
        pattern.segments.push_back(make_segment(std::move(*tokens), false));
        patterns_.push_back(std::move(pattern));
        return;
    }
    std::vector<Token> current;
    std::vector<std::vector<Token>> pieces;
    for (Token& token : *tokens) {
        if (separator(token)) {
            // Leading and repeated separators make no empty piece, so "/a//b" becomes segments "a"
            // and "b".
            if (!current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(std::move(token));
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Segment segment = make_segment(std::move(pieces[i]), true);
        // A trailing "**" matches everything inside, not the directory itself:
        // one component at least.
        if (segment.any_components && i + 1 == pieces.size()) {
            pattern.segments.push_back(make_segment({token_of(Token::Kind::Star)}, false));
        }
        pattern.segments.push_back(std::move(segment));
    }
    // A line such as "//" has only a separator left and yields no segments.
    if (pattern.segments.empty()) return;
    patterns_.push_back(std::move(pattern));
}

void GitignoreMatcher::add_text(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        add_line(line);
        // A last line without a line feed is still added; a final line feed adds no empty line.
        start = end + 1;
    }
}

Status GitignoreMatcher::add_file(const std::filesystem::path& file) {
    Result<std::string> text = read_file_bytes(file);
    // On a read failure nothing is added and the matcher stays as it was.
    if (!text.ok()) return std::move(text).error();
    add_text(*text);
    return {};
}

IgnoreDecision GitignoreMatcher::decide(std::string_view relative_path, bool is_dir) const {
    for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
        // A directory-only pattern never decides for a file.
        if (it->directory_only && !is_dir) continue;
        if (it->matches(relative_path)) return it->negated ? IgnoreDecision::Include : IgnoreDecision::Ignore;
    }
    return IgnoreDecision::None;
}

// Example: with "a/" and "a/b/c.txt", the file and "a/b" find no match, then "a" as a directory is
// ignored.
IgnoreDecision GitignoreMatcher::decide_path_or_parents(std::string_view relative_path, bool is_dir) const {
    while (true) {
        const IgnoreDecision decision = decide(relative_path, is_dir);
        if (decision != IgnoreDecision::None) return decision;
        const std::size_t slash = relative_path.find_last_of('/');
        if (slash == std::string_view::npos) return IgnoreDecision::None;
        relative_path = relative_path.substr(0, slash);
        while (!relative_path.empty() && relative_path.back() == '/') relative_path.remove_suffix(1);
        if (relative_path.empty()) return IgnoreDecision::None;
        // Every parent is a directory, whatever the original path was.
        is_dir = true;
    }
}

}  // namespace kilnar
