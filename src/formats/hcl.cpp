/*
 * Parses HCL text into an HclFile with the recursive-descent HclParser, which moves one cursor,
 * pos_, through the text. parse reads the top body of attributes and blocks. An expression goes
 * down through conditionals, six binary precedence levels, unary operators, terms and postfix
 * traversals, with quoted strings and heredocs parsed as templates. Every node is appended to
 * file_.nodes_ and every literal value to file_.values_, and nodes point at each other, so those
 * containers must keep element addresses while they grow. Errors are thrown as SyntaxError at a
 * byte offset and turned into a line and column message by parse.
 */
#include "formats/hcl.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

// Linear search that returns the first attribute with this name, or nullptr when there is none.
const HclAttribute* HclBody::find_attribute(std::string_view name) const {
    for (const HclAttribute& attribute : attributes) {
        if (attribute.name == name) return &attribute;
    }
    return nullptr;
}

namespace {

// Deepest expression tree accepted: a long chain of operators or traversals
// nests without nesting brackets, so it is bounded apart from `kHclMaxDepth`.
constexpr std::size_t kMaxTreeDepth = 1000;

// offset is a byte offset into the whole text; parse converts it to a line and column.
struct SyntaxError {
    std::size_t offset;
    std::string problem;
};

// Unlike the blanks of skip_space, this set includes line breaks, so strip markers also remove
// whole empty lines.
bool is_template_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One piece of a template before directives are paired up.
struct TemplateItem {
    // Directive kinds are paired into nested nodes later by build_template; Literal items carry
    // text only.
    enum Kind { Literal, Interpolation, If, Else, EndIf, For, EndFor } kind = Literal;
    std::size_t offset = 0;
    std::string text;  // Literal
    // The interpolated expression, the condition of an If, or the collection of a For.
    const HclExpression* expression = nullptr;
    std::string key_name;  // For
    std::string name;      // For
    bool strip_before = false;
    bool strip_after = false;
};

TemplateItem literal_item(std::size_t offset, std::string text) {
    TemplateItem item;
    item.offset = offset;
    item.text = std::move(text);
    return item;
}

// Applies the strip markers: "~" after an opening brace removes the white
// space that ends the literal before, "~" before the closing one the white
// space that starts the literal after.
void apply_strip_markers(std::vector<TemplateItem>& items) {
    // Only a literal directly next to a marker is trimmed. For "a  ${~x}" the literal "a  "
    // becomes "a".
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == TemplateItem::Literal) continue;
        if (items[i].strip_before && i > 0 && items[i - 1].kind == TemplateItem::Literal) {
            std::string& text = items[i - 1].text;
            while (!text.empty() && is_template_space(text.back())) text.pop_back();
        }
        if (items[i].strip_after && i + 1 < items.size() && items[i + 1].kind == TemplateItem::Literal) {
            std::string& text = items[i + 1].text;
            std::size_t n = 0;
            while (n < text.size() && is_template_space(text[n])) ++n;
            text.erase(0, n);
        }
    }
}

// An open directive while a template's items are paired up, or (without an
// opener) the whole template.
struct TemplateFrame {
    // nullptr marks the root frame for the whole template; otherwise it is the %{if} or %{for}
    // item that opened the frame.
    const TemplateItem* opener = nullptr;
    std::vector<const HclExpression*> parts;
    std::vector<const HclExpression*> else_parts;
    bool in_else = false;

    // Once %{else} is seen, parts go to else_parts.
    std::vector<const HclExpression*>& current_parts() { return in_else ? else_parts : parts; }
};

// The pieces of one template read so far, and the literal text still open
// (with the offset where it began).
struct TemplateScan {
    std::vector<TemplateItem> items;
    std::string text;
    std::size_t text_offset = 0;

    void add_text(std::string_view piece, std::size_t offset) {
        // Set only when the text starts, so merged pieces keep the offset of the first one.
        if (text.empty()) text_offset = offset;
        text += piece;
    }
    void close_text() {
        if (!text.empty()) items.push_back(literal_item(text_offset, std::move(text)));
        // Clears the moved-from string, whose state after std::move is unspecified, so the next
        // piece starts empty.
        text.clear();
    }
};

// Full is "[*]", which takes every later traversal; Attribute is ".*", which takes only attribute
// names.
enum class SplatMode { None, Full, Attribute };

}  // namespace

class HclParser {
public:
    explicit HclParser(std::string_view text) : text_(text) {
        // line_starts_[k] is the offset where line k+1 begins.
        line_starts_.push_back(0);
        for (std::size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] == '\n') line_starts_.push_back(i + 1);
        }
        // A UTF-8 byte order mark is skipped, but offsets still count it, so positions refer to
        // the whole text.
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    }

    Result<HclFile> parse() {
        try {
            // The top body has no opening brace; pos_ only serves as its offset.
            parse_body(file_.body_, true, pos_);
        } catch (const SyntaxError& error) {
            const HclPosition at = position_at(error.offset);
            return Error(fmt::format("line {}, column {}: {}", at.line, at.column, error.problem));
        }
        return std::move(file_);
    }

private:
    // --- Positions and errors ------------------------------------------

    HclPosition position_at(std::size_t offset) {
        offset = std::min(offset, text_.size());
        const std::size_t line = static_cast<std::size_t>(
            std::upper_bound(line_starts_.begin(), line_starts_.end(), offset) - line_starts_.begin());
        const std::size_t start = line_starts_[line - 1];
        // Nodes come near the last one asked for: count from there, so a
        // file of one long line is not counted again for every node.
        const auto characters = [&](std::size_t from, std::size_t to) {
            std::size_t count = 0;
            // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so a column counts
            // characters, not bytes.
            for (std::size_t i = from; i < to; ++i) count += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
            return count;
        };
        std::size_t column = 0;
        // cached_line_ starts at 0, which no line has, so the first call always counts from the
        // line start. Later calls on the same line count only the distance to the cached offset,
        // either forwards or backwards.
        if (cached_line_ != line) {
            column = 1 + characters(start, offset);
        } else if (cached_offset_ <= offset) {
            column = cached_column_ + characters(cached_offset_, offset);
        } else {
            column = cached_column_ - characters(offset, cached_offset_);
        }
        cached_line_ = line;
        cached_offset_ = offset;
        cached_column_ = column;
        return {line, column};
    }

    [[noreturn]] void fail(std::size_t offset, std::string problem) const {
        throw SyntaxError{offset, std::move(problem)};
    }

    // What stands at `offset`, for error texts.
    std::string found_at(std::size_t offset) const {
        if (offset >= text_.size()) return "the end of the file";
        const char c = text_[offset];
        if (c == '\n') return "a line break";
        // At least one byte is shown, even where no UTF-8 length is found.
        const std::size_t length = std::max<std::size_t>(utf8_char_length(text_, offset), 1);
        return quoted_form(to_utf8_lossy(text_.substr(offset, length)));
    }

    [[noreturn]] void fail_expected(std::string_view what) const {
        fail(pos_, fmt::format("expected {}, found {}", what, found_at(pos_)));
    }

    // --- Nesting -------------------------------------------------------

    class Nested {
    public:
        Nested(HclParser& parser, std::size_t offset) : parser_(parser) {
            // fail throws from inside the constructor, so parsing stops at the first level past
            // kHclMaxDepth.
            if (++parser_.nesting_ > kHclMaxDepth) parser_.fail(offset, "nesting is too deep");
        }
        // Also runs when a later fail unwinds the scope, keeping nesting_ equal to the open
        // guards.
        ~Nested() { --parser_.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        HclParser& parser_;
    };

    // Inside brackets, parentheses and interpolations line breaks are
    // blanks; in bodies and object constructors they end items.
    class Newlines {
    public:
        Newlines(HclParser& parser, bool significant) : parser_(parser), saved_(parser.newlines_significant_) {
            // The previous setting comes back in the destructor, so nested constructs restore
            // their surroundings on return or throw.
            parser_.newlines_significant_ = significant;
        }
        ~Newlines() { parser_.newlines_significant_ = saved_; }
        Newlines(const Newlines&) = delete;
        Newlines& operator=(const Newlines&) = delete;

    private:
        HclParser& parser_;
        bool saved_;
    };

    // --- Characters ----------------------------------------------------

    bool at_end() const { return pos_ >= text_.size(); }
    // Returns '\0' past the end, so checks that could match a NUL byte in the text also test
    // at_end.
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
    bool looking_at(std::string_view token) const { return text_.substr(pos_).starts_with(token); }

    // Skips blanks and comments, and line breaks unless they are significant.
    void skip_space() {
        while (!at_end()) {
            const char c = text_[pos_];
            // '\r' is a blank, so CRLF lines end at their '\n'.
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\n') {
                if (newlines_significant_) return;
                ++pos_;
            } else if (c == '#' || (c == '/' && peek(1) == '/')) {
                const std::size_t end = text_.find('\n', pos_);
                // Stops before the line feed, so a comment does not eat the line break that ends
                // an item.
                pos_ = end == std::string_view::npos ? text_.size() : end;
            } else if (c == '/' && peek(1) == '*') {
                const std::size_t end = text_.find("*/", pos_ + 2);
                // Reported at the comment opener.
                if (end == std::string_view::npos) fail(pos_, "unterminated comment");
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    void skip_space_and_newlines() {
        while (true) {
            skip_space();
            if (peek() != '\n' || at_end()) return;
            ++pos_;
        }
    }

    void expect(char c, std::string_view what) {
        skip_space();
        // at_end is tested because peek returns '\0' past the end, which would match c == '\0'.
        if (peek() != c || at_end()) fail_expected(what);
        ++pos_;
    }

    bool is_identifier_start_at(std::size_t offset) const {
        if (offset >= text_.size()) return false;
        const char c = text_[offset];
        if (is_ascii_letter(c) || c == '_') return true;
        if (static_cast<unsigned char>(c) < 0x80) return false;
        // A non-ASCII character starts an identifier when its code point is alphabetic.
        return is_alphabetic(decode_utf8(text_, offset).code_point);
    }

    // The identifier at pos_, consumed; empty when none starts here.
    std::string_view identifier() {
        if (!is_identifier_start_at(pos_)) return {};
        const std::size_t start = pos_;
        while (!at_end()) {
            const char c = text_[pos_];
            // Later characters may also be digits and "-", and outside ASCII alphanumerics or
            // grapheme extenders.
            if (is_ascii_alphanumeric(c) || c == '_' || c == '-') {
                ++pos_;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x80) break;
            const DecodedChar decoded = decode_utf8(text_, pos_);
            if (!is_alphanumeric(decoded.code_point) && !is_grapheme_extend(decoded.code_point)) break;
            pos_ += decoded.length;
        }
        return text_.substr(start, pos_ - start);
    }

    // Whether the keyword `word` stands at pos_ as a whole identifier.
    bool at_keyword(std::string_view word) const {
        if (!looking_at(word)) return false;
        const std::size_t after = pos_ + word.size();
        if (after >= text_.size()) return true;
        const char c = text_[after];
        // "for" in "format" or "for_x" is no keyword. Any non-ASCII byte after the word also
        // counts as part of the identifier.
        return !(is_ascii_alphanumeric(c) || c == '_' || c == '-' || static_cast<unsigned char>(c) >= 0x80);
    }

    // --- Nodes ---------------------------------------------------------

    HclExpression& node(HclExprKind kind, std::size_t offset) {
        HclExpression& out = file_.nodes_.emplace_back();
        out.kind = kind;
        // The position is taken at creation, which moves position_at's cache forward through the
        // text.
        out.position = position_at(offset);
        return out;
    }

    const HclExpression* finish(HclExpression& out, std::size_t offset) {
        std::size_t depth = 0;
        for (const HclExpression* child : out.children) depth = std::max(depth, child->depth);
        // A leaf has depth 1, and each parent is one deeper than its deepest child.
        out.depth = depth + 1;
        if (out.depth > kMaxTreeDepth) fail(offset, "expression is nested too deeply");
        return &out;
    }

    const HclExpression* literal(HclValue value, std::size_t offset) {
        HclExpression& out = node(HclExprKind::Literal, offset);
        // The node refers to its value in file_.values_ by address.
        out.literal = &file_.values_.emplace_back(std::move(value));
        return finish(out, offset);
    }

    // --- Bodies --------------------------------------------------------

    void parse_body(HclBody& body, bool top, std::size_t open_offset) {
        // In bodies a line break ends an attribute or block.
        Newlines newlines(*this, true);
        while (true) {
            skip_space();
            if (at_end()) {
                if (top) return;
                // An unclosed block is reported at its opening brace.
                fail(open_offset, "block is not closed: expected \"}\"");
            }
            if (peek() == '\n') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                if (top) fail(pos_, "unexpected \"}\" outside any block");
                return;
            }
            const std::size_t start = pos_;
            const std::string_view name = identifier();
            if (name.empty()) fail_expected("an attribute or block name");
            skip_space();
            // A single "=" makes an attribute; "a == b" goes the block path and fails there for
            // lack of a label or "{".
            if (peek() == '=' && peek(1) != '=') {
                ++pos_;
                // The position is taken before parse_expression moves pos_.
                body.attributes.push_back({std::string(name), position_at(start), parse_expression()});
                end_of_item(top);
                continue;
            }
            HclBlock block;
            block.type = std::string(name);
            block.position = position_at(start);
            parse_block_rest(block, start);
            body.blocks.push_back(std::move(block));
            end_of_item(top);
        }
    }

    // An attribute or block ends its line (or, inside a block, may be
    // followed by the closing brace).
    void end_of_item(bool top) {
        skip_space();
        if (at_end() || peek() == '\n') return;
        // Only inside a block may "}" follow an item on the same line, as in `b { x = 1 }`.
        if (!top && peek() == '}') return;
        fail_expected("a line break");
    }

    void parse_block_rest(HclBlock& block, std::size_t start) {
        // Bounds the depth of blocks nested inside blocks.
        Nested nested(*this, start);
        while (true) {
            skip_space();
            if (peek() == '{') break;
            if (peek() == '"') {
                const std::size_t label_start = pos_;
                const HclExpression* label = parse_quoted_template();
                // A label such as "${x}" parses to a non-literal node and is refused.
                if (label->kind != HclExprKind::Literal) fail(label_start, "a block label cannot hold interpolations");
                block.labels.push_back(label->literal->as_string());
                continue;
            }
            const std::string_view label = identifier();
            if (label.empty()) fail_expected("a block label or \"{\"");
            block.labels.emplace_back(label);
        }
        const std::size_t open = pos_++;
        skip_space();
        // A line break right after "{" opens a multi-line body; otherwise the block must close on
        // this line.
        if (peek() == '\n' || at_end()) {
            parse_body(block.body, false, open);
            expect('}', "\"}\"");
            return;
        }
        if (peek() == '}') {
            ++pos_;
            return;
        }
        // A one-line block holds a single attribute.
        const std::size_t attribute_start = pos_;
        const std::string_view name = identifier();
        if (name.empty()) fail_expected("an attribute name or \"}\"");
        skip_space();
        if (peek() != '=' || peek(1) == '=') fail_expected("\"=\"");
        ++pos_;
        block.body.attributes.push_back({std::string(name), position_at(attribute_start), parse_expression()});
        // Line breaks are still significant here, so the "}" must stand on the same line.
        expect('}', "\"}\" to close the one-line block");
    }

    // --- Expressions ---------------------------------------------------

    const HclExpression* parse_expression() {
        skip_space();
        const std::size_t start = pos_;
        Nested nested(*this, start);
        const HclExpression* condition = parse_binary(0);
        skip_space();
        // Anything but "?" leaves the parsed binary expression as it is.
        if (peek() != '?') return condition;
        ++pos_;
        const HclExpression* if_true = parse_expression();
        expect(':', "\":\" in the conditional expression");
        // Parsing the false branch as a whole expression makes conditionals right-associative: "a
        // ? b : c ? d : e" is a ? b : (c ? d : e).
        const HclExpression* if_false = parse_expression();
        HclExpression& out = node(HclExprKind::Conditional, start);
        out.children = {condition, if_true, if_false};
        return finish(out, start);
    }

    // The operator of precedence `level` at pos_, consumed.
    std::optional<HclOperator> binary_operator(int level) {
        struct Spelling {
            std::string_view text;
            HclOperator op;
        };
        // Row 0 binds loosest. Unused cells have empty text and are skipped. "<=" and ">=" come
        // before "<" and ">" so that the longer spelling wins.
        static constexpr Spelling kLevels[6][4] = {
            {{"||", HclOperator::Or}},
            {{"&&", HclOperator::And}},
            {{"==", HclOperator::Equal}, {"!=", HclOperator::NotEqual}},
            {{"<=", HclOperator::LessEqual},
             {">=", HclOperator::GreaterEqual},
             {"<", HclOperator::Less},
             {">", HclOperator::Greater}},
            {{"+", HclOperator::Add}, {"-", HclOperator::Subtract}},
            {{"*", HclOperator::Multiply}, {"/", HclOperator::Divide}, {"%", HclOperator::Modulo}},
        };
        for (const Spelling& spelling : kLevels[level]) {
            if (spelling.text.empty() || !looking_at(spelling.text)) continue;
            // "<<" opens a heredoc, never a comparison.
            if (spelling.op == HclOperator::Less && looking_at("<<")) continue;
            pos_ += spelling.text.size();
            return spelling.op;
        }
        return std::nullopt;
    }

    const HclExpression* parse_binary(int level) {
        // Level 6 is past the last operator row.
        if (level == 6) return parse_unary();
        skip_space();
        const std::size_t start = pos_;
        // Each level parses a tighter level on both sides and loops, so operators are
        // left-associative: "a - b - c" is (a - b) - c.
        const HclExpression* left = parse_binary(level + 1);
        while (true) {
            skip_space();
            const std::size_t op_offset = pos_;
            const auto op = binary_operator(level);
            if (!op) return left;
            const HclExpression* right = parse_binary(level + 1);
            HclExpression& out = node(HclExprKind::Binary, start);
            out.op = *op;
            out.children = {left, right};
            // The node sits at the left operand's start, while a depth error points at the
            // operator.
            left = finish(out, op_offset);
        }
    }

    const HclExpression* parse_unary() {
        skip_space();
        const std::size_t start = pos_;
        // "-" is Negate, so "-1" is Negate over the number 1, since numbers start with a digit.
        if ((peek() == '!' && peek(1) != '=') || peek() == '-') {
            const HclOperator op = peek() == '!' ? HclOperator::Not : HclOperator::Negate;
            ++pos_;
            // Guards runs like "- - - x", which nest without brackets.
            Nested nested(*this, start);
            const HclExpression* operand = parse_unary();
            HclExpression& out = node(HclExprKind::Unary, start);
            out.op = op;
            out.children = {operand};
            return finish(out, start);
        }
        return parse_postfix(parse_term(), SplatMode::None);
    }

    const HclExpression* parse_term() {
        skip_space();
        const std::size_t start = pos_;
        const char c = peek();
        // The c == '\0' read at the end would not otherwise be told apart from a NUL byte.
        if (at_end()) fail_expected("an expression");
        if (is_ascii_digit(c)) return parse_number();
        if (c == '"') return parse_quoted_template();
        if (looking_at("<<")) return parse_heredoc();
        if (c == '[') return parse_tuple();
        if (c == '{') return parse_object();
        if (c == '(') {
            ++pos_;
            // Line breaks inside parentheses are blanks.
            Newlines newlines(*this, false);
            const HclExpression* inner = parse_expression();
            expect(')', "\")\"");
            HclExpression& out = node(HclExprKind::Parentheses, start);
            out.children = {inner};
            return finish(out, start);
        }
        if (!is_identifier_start_at(pos_)) fail_expected("an expression");
        for (const auto& [word, value] :
             {std::pair{"true", HclValue::boolean(true)}, std::pair{"false", HclValue::boolean(false)},
              std::pair{"null", HclValue()}}) {
            // Keywords match only as whole words, so "nullable" stays a variable.
            if (!at_keyword(word)) continue;
            pos_ += std::string_view(word).size();
            return literal(value, start);
        }
        std::string name(identifier());
        // Namespaced functions: provider::name::function(...).
        while (looking_at("::")) {
            pos_ += 2;
            const std::string_view part = identifier();
            if (part.empty()) fail_expected("a function name after \"::\"");
            name += "::";
            name += part;
        }
        const bool namespaced = name.find("::") != std::string::npos;
        skip_space();
        if (peek() == '(') return parse_call(std::move(name), start);
        // Only a call can follow a namespaced name.
        if (namespaced) fail_expected("\"(\" after a namespaced function name");
        HclExpression& out = node(HclExprKind::Variable, start);
        out.name = std::move(name);
        return finish(out, start);
    }

    const HclExpression* parse_number() {
        const std::size_t start = pos_;
        while (is_ascii_digit(peek())) ++pos_;
        // A fraction needs a digit after ".", so in "1.x" the ".x" is left for parse_postfix.
        if (peek() == '.' && is_ascii_digit(peek(1))) {
            ++pos_;
            while (is_ascii_digit(peek())) ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            std::size_t after = pos_ + 1;
            if (after < text_.size() && (text_[after] == '+' || text_[after] == '-')) ++after;
            // The exponent is taken only when digits follow: "2e+3" reads as 2000, and in "2e" the
            // "e" is left unread.
            if (after < text_.size() && is_ascii_digit(text_[after])) {
                pos_ = after;
                while (is_ascii_digit(peek())) ++pos_;
            }
        }
        double value = 0;
        const auto [stop, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        // Overflow such as "1e999" makes from_chars report an error, which is refused like a
        // non-finite value.
        if (error != std::errc() || !std::isfinite(value)) fail(start, "number is out of range");
        static_cast<void>(stop);
        return literal(HclValue::number(value), start);
    }

    const HclExpression* parse_call(std::string name, std::size_t start) {
        Nested nested(*this, start);
        ++pos_;  // (
        Newlines newlines(*this, false);
        HclExpression& out = node(HclExprKind::FunctionCall, start);
        out.name = std::move(name);
        skip_space();
        // A trailing comma is allowed, as in "f(a, )". At the end of the text parse_expression
        // fails on the missing argument.
        while (peek() != ')') {
            out.children.push_back(parse_expression());
            skip_space();
            if (looking_at("...")) {
                pos_ += 3;
                out.expand_last = true;
                skip_space();
                // "..." may only follow the last argument.
                if (peek() != ')') fail_expected("\")\" after \"...\"");
                break;
            }
            if (peek() == ',') {
                ++pos_;
                skip_space();
                continue;
            }
            if (peek() != ')') fail_expected("\",\" or \")\" in the function call");
        }
        ++pos_;
        return finish(out, start);
    }

    // Indexes, attributes and splats after a term. A full splat takes every
    // traversal after it; an attribute splat only attribute names.
    const HclExpression* parse_postfix(const HclExpression* expression, SplatMode mode) {
        while (true) {
            skip_space();
            const std::size_t at = pos_;
            if (peek() == '[') {
                // In an attribute splat an index ends the per-item chain, so "a.*.b[0]" indexes
                // the splat's result.
                if (mode == SplatMode::Attribute) return expression;
                ++pos_;
                Newlines newlines(*this, false);
                skip_space();
                if (peek() == '*') {
                    const std::size_t star = pos_;
                    ++pos_;
                    skip_space();
                    if (peek() == ']') {
                        ++pos_;
                        expression = splat(expression, SplatMode::Full, at);
                        continue;
                    }
                    // Not "[*]": rewinds so the star is read as part of an index expression.
                    pos_ = star;
                }
                Nested nested(*this, at);
                const HclExpression* key = parse_expression();
                expect(']', "\"]\"");
                HclExpression& out = node(HclExprKind::Index, at);
                out.children = {expression, key};
                expression = finish(out, at);
                continue;
            }
            // "..." expands a final argument or groups for-expression values.
            if (peek() != '.' || looking_at("...")) return expression;
            ++pos_;
            if (peek() == '*') {
                if (mode == SplatMode::Attribute) {
                    // A second ".*" inside an attribute splat rewinds to its "." so the enclosing
                    // loop applies it to the splat's result.
                    pos_ = at;
                    return expression;
                }
                ++pos_;
                expression = splat(expression, SplatMode::Attribute, at);
                continue;
            }
            if (is_ascii_digit(peek())) {
                // A legacy index: list.0
                const std::size_t digits = pos_;
                while (is_ascii_digit(peek())) ++pos_;
                double index = 0;
                // Only digits were consumed, so from_chars reads a plain whole number.
                std::from_chars(text_.data() + digits, text_.data() + pos_, index);
                HclExpression& out = node(HclExprKind::Index, at);
                out.children = {expression, literal(HclValue::number(index), digits)};
                expression = finish(out, at);
                continue;
            }
            const std::string_view name = identifier();
            if (name.empty()) fail_expected("an attribute name after \".\"");
            HclExpression& out = node(HclExprKind::GetAttr, at);
            out.name = std::string(name);
            out.children = {expression};
            expression = finish(out, at);
        }
    }

    const HclExpression* splat(const HclExpression* source, SplatMode mode, std::size_t at) {
        Nested nested(*this, at);
        HclExpression& item = node(HclExprKind::SplatItem, at);
        // The SplatItem leaf stands for each element. Traversals after the splat hang off it, so
        // "a[*].b" is Splat(a, GetAttr(SplatItem, b)).
        const HclExpression* each = parse_postfix(finish(item, at), mode);
        HclExpression& out = node(HclExprKind::Splat, at);
        out.children = {source, each};
        return finish(out, at);
    }

    // --- Collections ---------------------------------------------------

    // Whether pos_ is at `for` followed by a name, as a for expression opens.
    bool at_for_expression() {
        if (!at_keyword("for")) return false;
        const std::size_t saved = pos_;
        pos_ += 3;
        skip_space();
        const bool named = is_identifier_start_at(pos_);
        // Pure lookahead: pos_ is restored, and "[for]" without a name stays a tuple holding the
        // variable "for".
        pos_ = saved;
        return named;
    }

    const HclExpression* parse_tuple() {
        const std::size_t start = pos_++;
        Nested nested(*this, start);
        Newlines newlines(*this, false);
        skip_space();
        if (at_for_expression()) return parse_for(start, false);
        HclExpression& out = node(HclExprKind::Tuple, start);
        while (true) {
            skip_space();
            if (peek() == ']') break;
            out.children.push_back(parse_expression());
            skip_space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            // A trailing comma before "]" is accepted.
            if (peek() != ']') fail_expected("\",\" or \"]\"");
        }
        ++pos_;
        return finish(out, start);
    }

    const HclExpression* parse_object() {
        const std::size_t start = pos_++;
        Nested nested(*this, start);
        // Inside an object line breaks separate items.
        Newlines newlines(*this, true);
        skip_space_and_newlines();
        if (at_for_expression()) {
            // A for expression in braces treats line breaks as blanks.
            Newlines inside(*this, false);
            return parse_for(start, true);
        }
        HclExpression& out = node(HclExprKind::Object, start);
        while (true) {
            skip_space_and_newlines();
            if (at_end()) fail(start, "object is not closed: expected \"}\"");
            if (peek() == '}') break;
            const std::size_t key_start = pos_;
            const HclExpression* key = parse_expression();
            // A bare name is the key itself, not a variable.
            if (key->kind == HclExprKind::Variable) key = literal(HclValue::string(key->name), key_start);
            skip_space();
            // Either "=" (but not "==") or ":" may separate a key from its value.
            if ((peek() != '=' || peek(1) == '=') && peek() != ':')
                fail_expected("\"=\" or \":\" after the object key");
            ++pos_;
            const HclExpression* value = parse_expression();
            out.children.push_back(key);
            out.children.push_back(value);
            skip_space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            // A line break also separates items; the next pass skips it.
            if (peek() == '\n') continue;
            if (peek() != '}') fail_expected("a line break, \",\" or \"}\" after the object item");
        }
        ++pos_;
        return finish(out, start);
    }

    // After "for": the names and "in" of `for [key,] value in collection`.
    void read_for_names(std::string& key_name, std::string& name) {
        skip_space();
        std::string first(identifier());
        if (first.empty()) fail_expected("a variable name after \"for\"");
        skip_space();
        if (peek() == ',') {
            ++pos_;
            skip_space();
            const std::string_view second = identifier();
            if (second.empty()) fail_expected("a variable name after \",\"");
            key_name = std::move(first);
            name = std::string(second);
        } else {
            // With one name it is the value name and key_name is left as is. With two, the first
            // is the key.
            name = std::move(first);
        }
        skip_space();
        if (!at_keyword("in")) fail_expected("\"in\"");
        pos_ += 2;
    }

    // After "[" or "{" and at "for": `for [key,] value in collection : ...`.
    const HclExpression* parse_for(std::size_t start, bool object) {
        // Skips "for". Children are the collection, then the value (tuple) or the key and value
        // (object), then the condition if there is one.
        pos_ += 3;
        HclExpression& out = node(object ? HclExprKind::ForObject : HclExprKind::ForTuple, start);
        read_for_names(out.key_name, out.name);
        out.children.push_back(parse_expression());
        expect(':', "\":\" after the for collection");
        out.children.push_back(parse_expression());
        if (object) {
            skip_space();
            if (!looking_at("=>")) fail_expected("\"=>\" in the for expression");
            pos_ += 2;
            out.children.push_back(parse_expression());
            skip_space();
            if (looking_at("...")) {
                pos_ += 3;
                // A trailing "..." groups values that share a key.
                out.grouping = true;
            }
        }
        skip_space();
        if (at_keyword("if")) {
            pos_ += 2;
            out.children.push_back(parse_expression());
            out.has_condition = true;
        }
        expect(object ? '}' : ']', object ? "\"}\" to close the for expression" : "\"]\" to close the for expression");
        return finish(out, start);
    }

    // --- Templates -----------------------------------------------------

    const HclExpression* parse_quoted_template() {
        const std::size_t start = pos_++;
        Nested nested(*this, start);
        TemplateScan scan;
        while (true) {
            // Quoted strings cannot hold a raw line break; the error points at the opening quote.
            if (at_end() || peek() == '\n') fail(start, "string is not closed: expected '\"'");
            const char c = peek();
            if (c == '"') {
                ++pos_;
                break;
            }
            if (c == '\\') {
                const std::size_t at = pos_;
                std::string piece;
                read_escape(piece);
                scan.add_text(piece, at);
                continue;
            }
            if (read_template_marker(scan)) continue;
            // Plain text is added one byte at a time, so multi-byte characters pass through
            // unchanged.
            scan.add_text(std::string_view(&c, 1), pos_++);
        }
        scan.close_text();
        return build_template(std::move(scan.items), start);
    }

    void read_escape(std::string& out) {
        const std::size_t start = pos_;
        const char c = peek(1);
        // pos_ is at the backslash; both bytes are consumed before any hex digits.
        pos_ += 2;
        switch (c) {
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case 'u':
            case 'U': {
                const std::size_t digits = c == 'u' ? 4 : 8;
                std::uint32_t code = 0;
                for (std::size_t i = 0; i < digits; ++i) {
                    const char h = peek();
                    if (!is_ascii_hex_digit(h)) fail(start, fmt::format("\\{} needs {} hexadecimal digits", c, digits));
                    code = code * 16 +
                           static_cast<std::uint32_t>(is_ascii_digit(h) ? h - '0' : ascii_lower_char(h) - 'a' + 10);
                    ++pos_;
                }
                // Values above U+10FFFF and the surrogate range D800–DFFF are refused.
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                    fail(start, "escape sequence names no Unicode character");
                }
                append_utf8(out, static_cast<char32_t>(code));
                return;
            }
            default:
                // A backslash as the last byte of the text lands here, since peek(1) is then '\0'.
                pos_ = start;
                fail(start, fmt::format("invalid escape sequence \\{}",
                                        to_utf8_lossy(text_.substr(start + 1, utf8_char_length(text_, start + 1)))));
        }
    }

    // At "${", "%{", "$${" or "%%{": reads the interpolation, directive or
    // escaped marker and returns true; false for any other text.
    bool read_template_marker(TemplateScan& scan) {
        if (looking_at("$${") || looking_at("%%{")) {
            // "$${" adds the literal "${" (and "%%{" adds "%{") without opening an interpolation.
            scan.add_text(text_.substr(pos_ + 1, 2), pos_);
            pos_ += 3;
            return true;
        }
        if (!looking_at("${") && !looking_at("%{")) return false;
        const bool directive = peek() == '%';
        const std::size_t start = pos_;
        pos_ += 2;
        // Ends the open literal first, so items stay in text order.
        scan.close_text();
        Nested nested(*this, start);
        Newlines newlines(*this, false);
        TemplateItem item;
        item.offset = start;
        // A "~" right after the opening marker strips the white space before it.
        if (peek() == '~') {
            item.strip_before = true;
            ++pos_;
        }
        if (!directive) {
            item.kind = TemplateItem::Interpolation;
            // For "${", the item holds the interpolated expression instead of a directive.
            item.expression = parse_expression();
        } else {
            read_directive(item);
        }
        skip_space();
        // A "~" before the closing "}" strips the white space after it.
        if (peek() == '~') {
            item.strip_after = true;
            ++pos_;
        }
        if (peek() != '}' || at_end())
            fail_expected(directive ? "\"}\" to close the directive" : "\"}\" to close the interpolation");
        ++pos_;
        scan.items.push_back(std::move(item));
        return true;
    }

    void read_directive(TemplateItem& item) {
        skip_space();
        const std::size_t at = pos_;
        const std::string_view keyword = identifier();
        if (keyword == "if") {
            item.kind = TemplateItem::If;
            item.expression = parse_expression();
        } else if (keyword == "else") {
            item.kind = TemplateItem::Else;
        } else if (keyword == "endif") {
            item.kind = TemplateItem::EndIf;
        } else if (keyword == "endfor") {
            item.kind = TemplateItem::EndFor;
        } else if (keyword == "for") {
            item.kind = TemplateItem::For;
            read_for_names(item.key_name, item.name);
            // After the names and "in" comes the collection to loop over.
            item.expression = parse_expression();
        } else {
            // Rewinds so the error names the unknown keyword.
            pos_ = at;
            fail_expected("\"if\", \"else\", \"endif\", \"for\" or \"endfor\" in the directive");
        }
    }

    // Applies strip markers, pairs the directives and builds the node.
    const HclExpression* build_template(std::vector<TemplateItem> items, std::size_t start) {
        apply_strip_markers(items);
        // A template that is only one interpolation, like "${x}", becomes a TemplateWrap around x
        // rather than a Template.
        if (items.size() == 1 && items[0].kind == TemplateItem::Interpolation) {
            HclExpression& out = node(HclExprKind::TemplateWrap, start);
            out.children = {items[0].expression};
            return finish(out, start);
        }
        // This also covers an empty template, as in "", which becomes the empty string.
        if (std::all_of(items.begin(), items.end(),
                        [](const auto& item) { return item.kind == TemplateItem::Literal; })) {
            std::string text;
            for (const TemplateItem& item : items) text += item.text;
            return literal(HclValue::string(std::move(text)), start);
        }
        // A stack of frames: the root frame has no opener, and each %{if} or %{for} pushes one.
        std::vector<TemplateFrame> frames(1);
        for (const TemplateItem& item : items) add_template_item(frames, item);
        if (frames.size() > 1) {
            // The innermost unclosed directive is reported at its opener.
            fail(frames.back().opener->offset, frames.back().opener->kind == TemplateItem::If
                                                   ? "%{if} is not closed: expected %{endif}"
                                                   : "%{for} is not closed: expected %{endfor}");
        }
        return template_node(std::move(frames[0].parts), start);
    }

    // Adds one item to the innermost open directive of `frames`: a part,
    // an opened directive, the start of its else branch, or its end.
    void add_template_item(std::vector<TemplateFrame>& frames, const TemplateItem& item) {
        TemplateFrame& top = frames.back();
        switch (item.kind) {
            case TemplateItem::Literal:
                // Literals that strip markers emptied are dropped.
                if (!item.text.empty())
                    top.current_parts().push_back(literal(HclValue::string(item.text), item.offset));
                break;
            case TemplateItem::Interpolation: top.current_parts().push_back(item.expression); break;
            case TemplateItem::If:
            case TemplateItem::For: frames.push_back({&item, {}, {}, false}); break;
            case TemplateItem::Else:
                // %{else} must belong directly to an open %{if}, and only once.
                if (!top.opener || top.opener->kind != TemplateItem::If || top.in_else) {
                    fail(item.offset, "%{else} without a matching %{if}");
                }
                top.in_else = true;
                break;
            case TemplateItem::EndIf:
            case TemplateItem::EndFor: close_directive(frames, item); break;
        }
    }

    // Closes the innermost open directive at its %{endif} or %{endfor}
    // `item` and adds its node to the directive around it.
    void close_directive(std::vector<TemplateFrame>& frames, const TemplateItem& item) {
        const auto wanted = item.kind == TemplateItem::EndIf ? TemplateItem::If : TemplateItem::For;
        const TemplateFrame& top = frames.back();
        if (!top.opener || top.opener->kind != wanted) {
            fail(item.offset, item.kind == TemplateItem::EndIf ? "%{endif} without a matching %{if}"
                                                               : "%{endfor} without a matching %{for}");
        }
        // The frame is moved out before popping, and its node then joins the parts of the frame
        // around it.
        TemplateFrame closed = std::move(frames.back());
        frames.pop_back();
        const std::size_t at = closed.opener->offset;
        HclExpression& out = node(wanted == TemplateItem::If ? HclExprKind::TemplateIf : HclExprKind::TemplateFor, at);
        if (wanted == TemplateItem::If) {
            // Children are the condition, then the then-branch and else-branch templates; with no
            // %{else} the last is an empty Template.
            out.children = {closed.opener->expression, template_node(std::move(closed.parts), at),
                            template_node(std::move(closed.else_parts), at)};
        } else {
            out.key_name = closed.opener->key_name;
            out.name = closed.opener->name;
            // Children are the collection and the body template.
            out.children = {closed.opener->expression, template_node(std::move(closed.parts), at)};
        }
        frames.back().current_parts().push_back(finish(out, at));
    }

    const HclExpression* template_node(std::vector<const HclExpression*> parts, std::size_t offset) {
        HclExpression& out = node(HclExprKind::Template, offset);
        out.children = std::move(parts);
        return finish(out, offset);
    }

    // `<<MARKER` or `<<-MARKER`, a line break, the lines of the template,
    // then a line holding only the marker. With "-" the smallest indentation
    // of the non-blank lines is removed from every line.
    const HclExpression* parse_heredoc() {
        const std::size_t start = pos_;
        pos_ += 2;
        // With "<<-" the lines are unindented.
        const bool flush_indent = peek() == '-';
        if (flush_indent) ++pos_;
        const std::string marker(identifier());
        if (marker.empty()) fail_expected("a heredoc marker after \"<<\"");
        if (peek() == '\r') ++pos_;
        // The marker must end its line, apart from an optional '\r'.
        if (peek() != '\n') fail_expected("a line break after the heredoc marker");
        const std::size_t body_start = ++pos_;
        // Find the closing line.
        std::size_t line = body_start;
        std::size_t body_end = std::string_view::npos;
        std::size_t after_close = 0;
        while (line < text_.size()) {
            std::size_t end = text_.find('\n', line);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view content = text_.substr(line, end - line);
            if (content.ends_with('\r')) content.remove_suffix(1);
            // The closing line may carry blanks around the marker.
            if (trim_ascii_white_space(content) == marker) {
                body_end = line;
                // after_close stops before the line break, so end_of_item still finds it after the
                // heredoc.
                after_close = line + content.size();
                break;
            }
            line = end + 1;
        }
        if (body_end == std::string_view::npos) {
            fail(start, fmt::format("heredoc is not closed: expected a line holding only {}", marker));
        }
        std::size_t indent = 0;
        // Measured over the body lines only, not the closing line.
        if (flush_indent) indent = common_indent(text_.substr(body_start, body_end - body_start));
        Nested nested(*this, start);
        TemplateScan scan;
        bool line_start = true;
        while (pos_ < body_end) {
            if (line_start) {
                // Drops up to indent blank bytes at each line start: with "    a" and "  b" the
                // indent is 2, giving "  a" and "b".
                for (std::size_t n = 0; n < indent && pos_ < body_end && is_blank(peek()); ++n) ++pos_;
                line_start = false;
                continue;
            }
            const std::size_t at = pos_;
            if (read_template_marker(scan)) {
                // An interpolation may not reach into the closing marker line.
                if (pos_ > body_end) fail(at, "interpolation runs past the end of the heredoc");
                continue;
            }
            const char c = peek();
            scan.add_text(std::string_view(&c, 1), pos_++);
            if (c == '\n') line_start = true;
        }
        scan.close_text();
        // Skips the closing marker line.
        pos_ = after_close;
        return build_template(std::move(scan.items), start);
    }

    static std::size_t common_indent(std::string_view body) {
        std::size_t smallest = std::string_view::npos;
        for (const std::string_view line : split(body, '\n')) {
            std::size_t n = 0;
            while (n < line.size() && is_blank(line[n])) ++n;
            // Lines of only white space do not count toward the smallest indent. If every line is
            // blank the result is 0.
            if (trim_ascii_white_space(line).empty()) continue;
            smallest = std::min(smallest, n);
        }
        return smallest == std::string_view::npos ? 0 : smallest;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // Count of open Nested guards, checked against kHclMaxDepth.
    std::size_t nesting_ = 0;
    // Starts true because parsing begins in the top body.
    bool newlines_significant_ = true;
    std::vector<std::size_t> line_starts_;
    // 0 means no cached position, since lines are numbered from 1.
    std::size_t cached_line_ = 0;
    std::size_t cached_offset_ = 0;
    std::size_t cached_column_ = 1;
    HclFile file_;
};

Result<HclFile> parse_hcl(std::string_view text) { return HclParser(text).parse(); }

}  // namespace kilnar
