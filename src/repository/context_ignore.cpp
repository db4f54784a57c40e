/*
 * Decides whether a context-relative path is excluded by an ignore file's patterns. Each pattern
 * line is cleaned like a slash path, compiled into tokens and merged into one prefix tree whose
 * nodes record the latest pattern ending there and the latest "!" pattern passing through.
 * is_excluded walks all patterns at once as a set of tree states, one code point at a time; the
 * latest pattern matching the path or a parent decides, but an excluded directory is kept when a
 * later "!" pattern could still match below it.
 */
#include "repository/context_ignore.hpp"

#include <algorithm>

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

// Lexical cleaning only: empty and "." names go, a ".." removes the name before it, one reaching
// the root of a rooted path is dropped and one at the start of a relative path is kept. So
// "a/./b/../c" gives "a/c", "/../x" gives "/x", "../x" stays, and "a/.." gives ".".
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
        // The "#" test comes before trimming, so only a "#" in the first column starts a comment;
        // "  #x" is the pattern "#x".
        if (line.starts_with('#')) continue;
        line = trim_white_space(line);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// nodes_ starts with the root, node 0, from which every pattern's path begins; patterns are
// inserted in file order, which is the order "latest" refers to.
ContextIgnoreMatcher::ContextIgnoreMatcher(std::string_view text) : nodes_(1) {
    for (std::string_view line : ignore_file_pattern_lines(text)) add_pattern(line);
}

// `text` is a trimmed, non-empty pattern line.
void ContextIgnoreMatcher::add_pattern(std::string_view text) {
    const bool reinclude = text.front() == '!';
    if (reinclude) text = trim_white_space(text.substr(1));
    if (text.empty()) return;  // a lone "!" names nothing
    std::string cleaned = clean_slash_path(text);
    // The leading "/" goes because matching always starts at the context root: "/dist", "dist" and
    // "dist/" build the same tokens.
    if (cleaned.size() > 1 && cleaned.front() == '/') cleaned.erase(0, 1);
    std::vector<Token> tokens;
    // A pattern with a malformed class is dropped before it takes an index.
    if (compile(decode(cleaned), tokens)) insert(tokens, reinclude);
}

bool ContextIgnoreMatcher::compile(std::u32string_view text, std::vector<Token>& tokens) {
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
    return true;
}

// Finds, without creating, the child a token leads to: a node's first character child is held in
// the node, further ones in char_children_ under node << 32 | code point, and other tokens in a
// list compared by token equality.
std::uint32_t ContextIgnoreMatcher::child(std::uint32_t node, const Token& token) const {
    const Node& parent = nodes_[node];
    if (token.kind == Token::Kind::Char) {
        if (parent.first_char_child != kNone && parent.first_char == token.value) return parent.first_char_child;
        const auto found = char_children_.find((std::uint64_t{node} << 32) | token.value);
        return found == char_children_.end() ? kNone : found->second;
    }
    for (std::uint32_t at = parent.first_other; at != kNone; at = nodes_[at].next_other) {
        if (nodes_[at].into == token) return at;
    }
    return kNone;
}

std::uint32_t ContextIgnoreMatcher::add_child(std::uint32_t node, const Token& token) {
    const auto made = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{.into = token});
    // Taken only after push_back, which may move nodes_ and leave an earlier reference dangling.
    Node& parent = nodes_[node];
    if (token.kind != Token::Kind::Char) {
        nodes_[made].next_other = parent.first_other;
        parent.first_other = made;
    } else if (parent.first_char_child == kNone) {
        parent.first_char = token.value;
        parent.first_char_child = made;
    } else {
        char_children_.emplace((std::uint64_t{node} << 32) | token.value, made);
    }
    return made;
}

void ContextIgnoreMatcher::insert(const std::vector<Token>& tokens, bool reinclude) {
    // One index per inserted pattern, with reinclude_ growing in step, so reinclude_[index] says
    // whether that pattern began with "!".
    const auto index = static_cast<std::int32_t>(reinclude_.size());
    std::uint32_t node = 0;
    for (const Token& token : tokens) {
        const std::uint32_t next = child(node, token);
        node = next != kNone ? next : add_child(node, token);
        // Indices only rise, so each node on a "!" pattern's path ends up with the newest "!"
        // pattern ending at or below it.
        if (reinclude) nodes_[node].latest_reinclude_below = index;
    }
    nodes_[node].last = index;
    reinclude_.push_back(reinclude);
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
    // All classes share ranges_; a class records its slice, and its token's value is the class's
    // index.
    char_class.first_range = ranges_.size();
    std::size_t j = open + 1;
    if (j < text.size() && (text[j] == U'!' || text[j] == U'^')) {
        char_class.negated = true;
        ++j;
    }
    bool closed = false;
    for (bool first = true; j < text.size(); first = false) {
        // A "]" first in the class, after any negation, is a member: "[]a]" holds "]" and "a".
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
        // These single-character tokens never match "/", so "*", "?" and classes stay inside one
        // path name; only the "**" forms cross directories.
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

namespace {

// A state of the walk: a node of the tree (the tokens on the way to it
// read), or the inside of the repeating token on the edge into a node.
constexpr std::uint32_t kInside = 1;
std::uint32_t at_node(std::uint32_t node) { return node << 1; }
std::uint32_t inside_edge_into(std::uint32_t node) { return (node << 1) | kInside; }

}  // namespace

// Adds the node and every state reachable from it without input: the
// repeating tokens may match nothing.
void ContextIgnoreMatcher::add_state(std::vector<std::uint32_t>& states, std::uint32_t node) const {
    states.push_back(at_node(node));
    for (std::uint32_t at = nodes_[node].first_other; at != kNone; at = nodes_[at].next_other) {
        const Token::Kind kind = nodes_[at].into.kind;
        // Only the repeating tokens may match nothing; the inside state lets the token go on
        // consuming, and the recursion reaches the node after it at once.
        if (kind != Token::Kind::Star && kind != Token::Kind::AnyDirectories && kind != Token::Kind::Rest) continue;
        states.push_back(inside_edge_into(at));
        add_state(states, at);
    }
}

// One character read from every state at once. A "**/" token inside its
// run goes on with anything and leaves only after a "/".
void ContextIgnoreMatcher::step(const std::vector<std::uint32_t>& states, char32_t c,
                                std::vector<std::uint32_t>& next) const {
    next.clear();
    for (const std::uint32_t state : states) {
        const std::uint32_t node = state >> 1;
        if ((state & kInside) != 0) {
            const Token& token = nodes_[node].into;
            if (token.kind == Token::Kind::AnyDirectories) {
                next.push_back(state);
                if (c == U'/') add_state(next, node);
            } else if (accepts(token, c)) {  // a run of "*" or a trailing "**" goes on
                next.push_back(state);
                add_state(next, node);
            }
            continue;
        }
        if (const std::uint32_t to = child(node, {Token::Kind::Char, c}); to != kNone) add_state(next, to);
        for (std::uint32_t at = nodes_[node].first_other; at != kNone; at = nodes_[at].next_other) {
            const Token& token = nodes_[at].into;
            if (token.kind != Token::Kind::Any && token.kind != Token::Kind::Class) continue;
            if (accepts(token, c)) add_state(next, at);
        }
    }
    // add_state can reach a node by several paths, so duplicates are removed to keep the set
    // small.
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
}

bool ContextIgnoreMatcher::is_excluded(std::string_view path) const {
    // The leading "/" keeps ".." from climbing above the root: "../a/./b/" becomes "a/b".
    std::string relative = clean_slash_path(std::string("/").append(path));
    relative.erase(0, 1);
    // The context root itself ("", "." or "/") and a matcher with no patterns exclude nothing.
    if (relative.empty() || reinclude_.empty()) return false;
    // The latest pattern that matches the path or one of its parents decides.
    std::int32_t latest = -1;
    const auto note_matches = [&](const std::vector<std::uint32_t>& states) {
        for (const std::uint32_t state : states) {
            if ((state & kInside) == 0) latest = std::max(latest, nodes_[state >> 1].last);
        }
    };
    std::vector<std::uint32_t> states, next;
    add_state(states, 0);
    for (std::size_t pos = 0; pos < relative.size() && !states.empty();) {
        const DecodedChar decoded = decode_utf8(relative, pos);
        pos += decoded.length;
        // Before each "/" is read the states stand at the end of a parent: "a/b/c" is tested as
        // "a", "a/b", then "a/b/c" after the loop; an emptied set ends the walk but keeps what
        // parents matched.
        if (decoded.code_point == U'/') note_matches(states);
        step(states, decoded.code_point, next);
        states.swap(next);
    }
    note_matches(states);
    if (latest < 0 || reinclude_[static_cast<std::size_t>(latest)]) return false;
    // The build walks into an excluded directory when a later "!" pattern
    // may take back something below it ("*" then "!src/main.py" still sends
    // src/main.py): a path that may be such a directory is not left out whole.
    // The walk only goes down the tree, so what a state can still reach is
    // the patterns ending at or below its node.
    step(states, U'/', next);
    return std::none_of(next.begin(), next.end(),
                        [&](std::uint32_t state) { return nodes_[state >> 1].latest_reinclude_below > latest; });
}

}  // namespace kilnar
