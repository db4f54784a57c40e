/*
 * Parses YAML text through libyaml's event stream into an arena-backed tree, then reads scalars by
 * the YAML 1.2 core schema when asked. YamlTreeBuilder pulls events from EventParser one at a
 * time, and each event is wrapped in Event so it is freed. Collections wait on the `open_` stack
 * while their children gather in one shared `children_` vector; the end event moves those children
 * into the document's arenas. Anchors map names to finished nodes, and an alias attaches that same
 * node again. Depth and alias expansion are checked as each event arrives, and every error message
 * is built by yaml_problem_text.
 */
#include "formats/yaml.hpp"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "support/project_files.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {
namespace {

// Returned as soon as a second document start event arrives, before any of that document's nodes
// are built.
constexpr std::string_view kMoreThanOneDocument =
    "deserializing from YAML containing more than one document is not supported";

// The parser expands "!!name" tags to this prefix plus the name; yaml_scalar_type strips the
// prefix and is_yaml_tagged tests for it.
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

YamlMark mark_of(const yaml_mark_t& mark) { return {mark.line + 1, mark.column + 1}; }

// The position of byte `offset` (which the parser reports for encoding
// errors), counted as the parser counts positions elsewhere: a line ends at a
// line feed, a carriage return, a CR LF pair, U+0085, U+2028 or U+2029;
// columns count characters.
YamlMark mark_at_offset(std::string_view text, std::size_t offset) {
    // An offset past the end gives the position of the end of the text.
    offset = std::min(offset, text.size());
    YamlMark mark{1, 1};
    std::size_t i = 0;
    while (i < offset) {
        const std::string_view rest = text.substr(i);
        std::size_t length = 1;
        bool line_break = true;
        if (rest.starts_with("\r\n")) {
            length = 2;
        } else if (rest.starts_with("\xC2\x85")) {
            length = 2;
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            length = 3;
        } else if (rest.front() != '\n' && rest.front() != '\r') {
            line_break = false;
            // A multi-byte character adds one column; the max with 1 keeps the loop moving forward
            // if the length comes back as 0.
            length = std::max<std::size_t>(1, utf8_char_length(text, i));
        }
        if (line_break) {
            ++mark.line;
            mark.column = 1;
        } else {
            ++mark.column;
        }
        i += length;
    }
    return mark;
}

// Absent tags, anchors and contexts arrive as null pointers and become empty views instead of
// being dereferenced.
std::string_view c_text(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }
std::string_view c_text(const yaml_char_t* text) { return c_text(reinterpret_cast<const char*>(text)); }

// libyaml's parser, freed on every path.
class EventParser {
public:
    // libyaml reads the bytes of `text` in place, so the text must outlive the parser;
    // YamlTreeBuilder keeps both side by side. The encoding is set to UTF-8 rather than detected.
    explicit EventParser(std::string_view text) {
        yaml_parser_initialize(&parser_);
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    ~EventParser() { yaml_parser_delete(&parser_); }
    EventParser(const EventParser&) = delete;
    EventParser& operator=(const EventParser&) = delete;

    // False means a parse error, which error_text then describes; on success the caller owns
    // `event` and must free it, which Event does.
    bool next(yaml_event_t& event) { return yaml_parser_parse(&parser_, &event) != 0; }

    // Reader (encoding) errors report only a byte offset, so their position comes from
    // mark_at_offset; other errors carry marks, and the context mark is used only when a context
    // is present.
    std::string error_text(std::string_view text) const {
        const std::string_view problem = parser_.problem != nullptr ? std::string_view(parser_.problem)
                                                                    : std::string_view("the YAML parser failed");
        if (parser_.error == YAML_READER_ERROR)
            return yaml_problem_text(problem, mark_at_offset(text, parser_.problem_offset));
        return yaml_problem_text(problem, mark_of(parser_.problem_mark), c_text(parser_.context),
                                 parser_.context != nullptr ? mark_of(parser_.context_mark) : YamlMark{});
    }

private:
    yaml_parser_t parser_;
};

// Frees its event when it leaves scope, so every loop iteration in build releases its event
// whether the case breaks or returns.
class Event {
public:
    yaml_event_t event{};
    Event() = default;
    ~Event() { yaml_event_delete(&event); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

// Empty text fails, so "0x" with no digits is not an integer and a lone "-" is not a digit string.
bool all_of_range(std::string_view text, bool (*pred)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), pred);
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_ascii_hex_digit(c); }
bool is_digit(char c) { return is_ascii_digit(c); }

// Strips one sign only: "+-1" leaves "-1", which then fails a digit check.
std::string_view without_sign(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return text;
}

// The empty case makes a plain scalar with no text, such as the value of "key:", null.
bool is_core_null(std::string_view text) {
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> core_bool(std::string_view text) {
    if (text == "true" || text == "True" || text == "TRUE") return true;
    if (text == "false" || text == "False" || text == "FALSE") return false;
    return std::nullopt;
}

// Only decimal integers take a sign: "-0x1" misses both prefixes, and "0x1" fails the digit check,
// so it is not an integer.
bool is_core_int(std::string_view text) {
    if (text.starts_with("0o")) return all_of_range(text.substr(2), is_octal);
    if (text.starts_with("0x")) return all_of_range(text.substr(2), is_hex);
    return all_of_range(without_sign(text), is_digit);
}

bool is_core_infinity(std::string_view text) {
    const std::string_view body = without_sign(text);
    return body == ".inf" || body == ".Inf" || body == ".INF";
}

bool is_core_nan(std::string_view text) { return text == ".nan" || text == ".NaN" || text == ".NAN"; }

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_core_decimal_float(std::string_view text) {
    std::string_view rest = without_sign(text);
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < rest.size() && is_ascii_digit(rest[i])) ++i;
        return i - start;
    };
    const std::size_t whole = digits();
    std::size_t fraction = 0;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        fraction = digits();
        // A lone "." has neither whole nor fraction digits.
        if (whole == 0 && fraction == 0) return false;
    } else if (whole == 0) {
        return false;
    }
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) ++i;
        if (digits() == 0) return false;
    }
    // Any character left over, such as the 'x' in "0x1", rejects the text.
    return i == rest.size();
}

bool is_core_float(std::string_view text) {
    return is_core_decimal_float(text) || is_core_infinity(text) || is_core_nan(text);
}

// The type a plain scalar's text resolves to.
YamlScalarType resolve_plain(std::string_view text) {
    if (is_core_null(text)) return YamlScalarType::Null;
    if (core_bool(text)) return YamlScalarType::Boolean;
    if (is_core_int(text)) return YamlScalarType::Integer;
    if (is_core_float(text)) return YamlScalarType::Float;
    return YamlScalarType::String;
}

// from_chars fails on empty input or overflow, and the end check rejects trailing characters;
// "18446744073709551616" is out of range and gives nothing. from_chars takes no '+', so callers
// strip signs first.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits, int base) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace

// Builds the tree from the event stream without recursion, checking the
// limits as events arrive so that hostile input stops early.
class YamlTreeBuilder {
public:
    explicit YamlTreeBuilder(std::string_view text) : text_(text), parser_(text) {}

    // Reads one event per iteration until the stream end returns the document or an error returns
    // early; this builder is not used again after it returns.
    Result<YamlDocument> build() {
        // Keeps every line and column within the node's 32-bit fields.
        if (text_.size() > std::numeric_limits<std::uint32_t>::max()) {
            return Error("YAML text is larger than 4 GiB");
        }
        while (true) {
            Event holder;
            if (!parser_.next(holder.event)) return Error(parser_.error_text(text_));
            const yaml_event_t& event = holder.event;
            switch (event.type) {
                case YAML_DOCUMENT_START_EVENT:
                    // Counting document starts catches the second document before any of its nodes
                    // are built.
                    if (++documents_ > 1) return Error(std::string(kMoreThanOneDocument));
                    break;
                case YAML_STREAM_END_EVENT:
                    if (document_.root_ == nullptr) {
                        YamlNode& null_root = add_node(event.start_mark);
                        null_root.line_ = 1;
                        null_root.column_ = 1;
                        null_root.complete_ = true;
                        document_.root_ = &null_root;
                    }
                    return std::move(document_);
                case YAML_ALIAS_EVENT:
                    if (auto status = add_alias(event); !status) return std::move(status).error();
                    break;
                case YAML_SCALAR_EVENT: {
                    YamlNode& node = add_node(event.start_mark);
                    node.kind_ = YamlKind::Scalar;
                    node.text_ = store_text(event.data.scalar.value, event.data.scalar.length);
                    node.style_ = style_of(event.data.scalar.style);
                    set_tag(node, event.data.scalar.tag);
                    // A scalar is complete as soon as it is made, so an alias to it is accepted
                    // anywhere after its anchor.
                    node.complete_ = true;
                    // A collection's anchor is recorded at its start event while the node is still
                    // incomplete, so an alias to it from inside itself is rejected.
                    remember_anchor(event.data.scalar.anchor, node);
                    attach(node);
                    break;
                }
                case YAML_SEQUENCE_START_EVENT:
                case YAML_MAPPING_START_EVENT: {
                    // Checked before pushing: with 128 collections open, one more start is an
                    // error.
                    if (open_.size() + 1 > kYamlMaxDepth) return depth_error(event.start_mark);
                    const bool is_sequence = event.type == YAML_SEQUENCE_START_EVENT;
                    YamlNode& node = add_node(event.start_mark);
                    node.kind_ = is_sequence ? YamlKind::Sequence : YamlKind::Mapping;
                    set_tag(node, is_sequence ? event.data.sequence_start.tag : event.data.mapping_start.tag);
                    remember_anchor(is_sequence ? event.data.sequence_start.anchor : event.data.mapping_start.anchor,
                                    node);
                    // `first_child` marks where this collection's children will begin in the
                    // shared `children_` vector.
                    open_.push_back({&node, children_.size()});
                    break;
                }
                case YAML_SEQUENCE_END_EVENT:
                case YAML_MAPPING_END_EVENT: {
                    // libyaml pairs end events with their starts, so the innermost open collection
                    // is the one closing.
                    YamlNode& node = *open_.back().node;
                    store_children(node, open_.back().first_child);
                    open_.pop_back();
                    // A mapping holding a sequence of scalars: the scalars have height 0, the
                    // sequence becomes 1, the mapping 2.
                    node.height_ += 1;  // until now the height of its tallest child
                    node.complete_ = true;
                    // Attached only after its height and child lists are final, so the parent adds
                    // the whole subtree's totals.
                    attach(node);
                    break;
                }
                default: break;
            }
        }
    }

private:
    // One collection whose end event has not arrived yet.
    struct Open {
        YamlNode* node;
        std::size_t first_child;  // in `children_`
    };

    static YamlScalarStyle style_of(yaml_scalar_style_t style) {
        switch (style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE: return YamlScalarStyle::SingleQuoted;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return YamlScalarStyle::DoubleQuoted;
            case YAML_LITERAL_SCALAR_STYLE: return YamlScalarStyle::Literal;
            case YAML_FOLDED_SCALAR_STYLE: return YamlScalarStyle::Folded;
            // Every other style, plain included, reads as Plain.
            default: return YamlScalarStyle::Plain;
        }
    }

    void set_tag(YamlNode& node, const yaml_char_t* tag) {
        // Elements of an unordered_set keep their addresses across rehashing, so every node with
        // the same tag points to one shared string.
        if (tag != nullptr) node.tag_ = &*document_.tags_.emplace(c_text(tag)).first;
    }

    std::string_view store_text(const yaml_char_t* text, std::size_t length) {
        // Empty text becomes an empty view without using the arena.
        if (length == 0) return {};
        char* stored = document_.texts_.allocate(length);
        std::copy_n(reinterpret_cast<const char*>(text), length, stored);
        return {stored, length};
    }

    // Moves the children of a closing collection from the working stack into
    // the document; a mapping's children alternate key and value.
    void store_children(YamlNode& node, std::size_t first) {
        // Everything pushed since `first` belongs to this collection; for a mapping, 6 children
        // become 3 entries.
        const std::size_t count = children_.size() - first;
        if (node.is_sequence()) {
            const YamlNode** items = document_.items_.allocate(count);
            std::copy(children_.begin() + static_cast<std::ptrdiff_t>(first), children_.end(), items);
            node.children_.items = items;
            node.count_ = static_cast<std::uint32_t>(count);
        } else {
            YamlEntry* entries = document_.entries_.allocate(count / 2);
            for (std::size_t i = 0; i + 1 < count; i += 2) {
                entries[i / 2] = {children_[first + i], children_[first + i + 1]};
            }
            node.children_.entries = entries;
            node.count_ = static_cast<std::uint32_t>(count / 2);
        }
        // Truncating leaves the parent's pending children at the top of the shared vector.
        children_.resize(first);
    }

    YamlNode& add_node(const yaml_mark_t& start) {
        YamlNode& node = *document_.nodes_.allocate(1);
        // Positions come from the event's start mark and are 1-based; build has already checked
        // that the text size, and so any position, fits 32 bits.
        node.line_ = static_cast<std::uint32_t>(start.line + 1);
        node.column_ = static_cast<std::uint32_t>(start.column + 1);
        return node;
    }

    void remember_anchor(const yaml_char_t* anchor, const YamlNode& node) {
        // A later anchor of the same name hides the earlier one from then on.
        if (anchor != nullptr) anchors_[std::string(c_text(anchor))] = &node;
    }

    Error depth_error(const yaml_mark_t& mark) const {
        return Error(yaml_problem_text(fmt::format("nesting is deeper than {} levels", kYamlMaxDepth), mark_of(mark)));
    }

    // No node is made: the anchored node is attached again, and its `expanded_` count is charged
    // to the running total.
    Status add_alias(const yaml_event_t& event) {
        const auto found = anchors_.find(std::string(c_text(event.data.alias.anchor)));
        if (found == anchors_.end()) {
            return Error(yaml_problem_text("found undefined alias", mark_of(event.start_mark)));
        }
        const YamlNode& target = *found->second;
        // An incomplete target is a collection still open above this alias, so sharing it would
        // make a cycle.
        if (!target.complete_) {
            return Error(yaml_problem_text("found an alias to a node that contains it", mark_of(event.start_mark)));
        }
        // An alias placed under 120 open collections, pointing at a node of height 10, reaches 130
        // levels, which is over the limit.
        if (open_.size() + target.height_ > kYamlMaxDepth) return depth_error(event.start_mark);
        alias_expansion_ += target.expanded_;
        // Nested aliases multiply: a sequence of ten aliases to a node with `expanded_` 1000 has
        // `expanded_` 10001, so a few levels of such sequences pass the limit at the alias that
        // crosses it.
        if (alias_expansion_ > kYamlMaxAliasExpansion) {
            return Error(yaml_problem_text(fmt::format("aliases expand to more than {} nodes", kYamlMaxAliasExpansion),
                                           mark_of(event.start_mark)));
        }
        attach(target);
        return {};
    }

    // Hands a finished node to the open collection, or makes it the root.
    void attach(const YamlNode& node) {
        // With nothing open, the node is a top-level scalar, alias or the outermost collection
        // just closed.
        if (open_.empty()) {
            document_.root_ = &node;
            return;
        }
        Open& parent = open_.back();
        // The limits bound every sum: no count exceeds the written nodes plus
        // kYamlMaxAliasExpansion.
        parent.node->expanded_ += node.expanded_;
        parent.node->height_ = std::max(parent.node->height_, node.height_);
        children_.push_back(&node);
    }

    std::string_view text_;
    EventParser parser_;
    YamlDocument document_;
    std::vector<Open> open_;
    std::vector<const YamlNode*> children_;  // of every open collection, innermost last
    std::unordered_map<std::string, const YamlNode*> anchors_;
    // Summed over the whole document, not per collection.
    std::uint64_t alias_expansion_ = 0;
    // Counts document start events; build rejects the second.
    int documents_ = 0;
};

Result<YamlDocument> parse_yaml_document(std::string_view text) { return YamlTreeBuilder(text).build(); }

std::string yaml_problem_text(std::string_view problem, YamlMark problem_mark, std::string_view context,
                              YamlMark context_mark) {
    std::string out(problem);
    if (problem_mark.line != 0) out += fmt::format(" at line {} column {}", problem_mark.line, problem_mark.column);
    if (!context.empty()) {
        out += fmt::format(", {}", context);
        const bool same = context_mark.line == problem_mark.line && context_mark.column == problem_mark.column;
        if (context_mark.line != 0 && !same) {
            out += fmt::format(" at line {} column {}", context_mark.line, context_mark.column);
        }
    }
    return out;
}

std::string yaml_at(std::string_view message, const YamlNode& node) {
    return yaml_problem_text(message, {node.line(), node.column()});
}

YamlScalarType yaml_scalar_type(const YamlNode& node) {
    if (node.is_null()) return YamlScalarType::Null;
    // Collections give String, so callers must test the kind first.
    if (!node.is_scalar()) return YamlScalarType::String;
    const std::string_view text = node.text();
    // "!!int 12" is Integer, "!!int abc" stays String, and "!" asks for str, so "! 12" is String.
    if (const auto tag = node.tag(); tag && (tag->starts_with(kCoreTagPrefix) || *tag == "!")) {
        // A core tag asks for its type; text that does not fit it stays a string.
        const std::string_view name = *tag == "!" ? "str" : tag->substr(kCoreTagPrefix.size());
        if (name == "null" && is_core_null(text)) return YamlScalarType::Null;
        if (name == "bool" && core_bool(text)) return YamlScalarType::Boolean;
        if (name == "int" && is_core_int(text)) return YamlScalarType::Integer;
        if (name == "float" && is_core_float(text)) return YamlScalarType::Float;
        return YamlScalarType::String;
    }
    // Quoted and block scalars without a core tag are strings, so '"12"' is String while plain 12
    // is Integer.
    if (node.style() != YamlScalarStyle::Plain) return YamlScalarType::String;
    // Any other tag is looked through: "!Ref 12" resolves like plain 12, to Integer.
    return resolve_plain(text);
}

bool is_yaml_tagged(const YamlNode& node) {
    const auto tag = node.tag();
    // "!" and core tags do not count, so "!!str x" is not tagged but "!Ref x" is.
    return tag && *tag != "!" && !tag->starts_with(kCoreTagPrefix);
}

bool is_yaml_null(const YamlNode& node) { return yaml_scalar_type(node) == YamlScalarType::Null; }

std::optional<std::string_view> yaml_string(const YamlNode& node) {
    if (!node.is_scalar() || yaml_scalar_type(node) != YamlScalarType::String) return std::nullopt;
    return std::string_view(node.text());
}

std::optional<bool> yaml_bool(const YamlNode& node) {
    if (!node.is_scalar() || yaml_scalar_type(node) != YamlScalarType::Boolean) return std::nullopt;
    // The Boolean type guarantees core_bool recognises the text, so the optional always holds a
    // value here.
    return core_bool(node.text());
}

std::optional<YamlInteger> yaml_integer(const YamlNode& node) {
    if (!node.is_scalar() || yaml_scalar_type(node) != YamlScalarType::Integer) return std::nullopt;
    std::string_view text = node.text();
    YamlInteger value;
    std::optional<std::uint64_t> magnitude;
    // The "0o" and "0x" forms take no sign, so only decimal text can be negative.
    if (text.starts_with("0o")) {
        magnitude = parse_magnitude(text.substr(2), 8);
    } else if (text.starts_with("0x")) {
        magnitude = parse_magnitude(text.substr(2), 16);
    } else {
        // Integer text is never empty, so front() has a character to read.
        value.negative = text.front() == '-';
        magnitude = parse_magnitude(without_sign(text), 10);
    }
    if (!magnitude) return std::nullopt;
    // -0 is zero; a negative value must fit a signed 64-bit integer.
    if (*magnitude == 0) value.negative = false;
    // "-9223372036854775808" has magnitude 2^63 and passes; one more is rejected. Positive values
    // go up to 2^64 - 1.
    if (value.negative && *magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        return std::nullopt;
    }
    value.magnitude = *magnitude;
    return value;
}

std::optional<double> yaml_float(const YamlNode& node) {
    if (!node.is_scalar() || yaml_scalar_type(node) != YamlScalarType::Float) return std::nullopt;
    const std::string_view text = node.text();
    // The ".nan" forms take no sign, so the result's sign does not matter.
    if (is_core_nan(text)) return std::numeric_limits<double>::quiet_NaN();
    const bool negative = text.starts_with('-');
    if (is_core_infinity(text)) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // from_chars rejects a leading '+' but accepts '-', so only '+' is stripped.
    const std::string_view body = text.starts_with('+') ? text.substr(1) : text;
    double value = 0;
    // "1e400" gives infinity and "-1e-400" gives -0.0, since its exponent starts with '-'.
    if (std::from_chars(body.data(), body.data() + body.size(), value).ec == std::errc::result_out_of_range) {
        // Too large a magnitude is infinite, too small one zero.
        const std::size_t exponent = body.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && body.substr(exponent + 1).starts_with('-');
        const double limit = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -limit : limit;
    }
    return value;
}

// A linear scan, so the first of duplicate keys wins; a non-string key such as plain 1 never
// matches "1", and non-mappings have no entries, giving nullptr.
const YamlNode* find_yaml_value(const YamlNode& mapping, std::string_view key) {
    for (const YamlEntry& entry : mapping.entries()) {
        if (yaml_string(*entry.key) == key) return entry.value;
    }
    return nullptr;
}

std::string describe_yaml_node(const YamlNode& node) {
    switch (node.kind()) {
        case YamlKind::Null: return "null";
        case YamlKind::Sequence: return "sequence";
        case YamlKind::Mapping: return "map";
        case YamlKind::Scalar: break;
    }
    switch (yaml_scalar_type(node)) {
        case YamlScalarType::Null: return "null";
        // The type check above guarantees yaml_bool and yaml_float have values in these cases.
        case YamlScalarType::Boolean: return fmt::format("boolean `{}`", *yaml_bool(node));
        case YamlScalarType::Integer:
            // yaml_integer fails for values outside 64 bits, such as "99999999999999999999", and
            // the raw text is shown instead.
            if (const auto value = yaml_integer(node)) {
                return fmt::format("integer `{}{}`", value->negative ? "-" : "", value->magnitude);
            }
            return fmt::format("integer `{}`", node.text());
        case YamlScalarType::Float: return fmt::format("floating point `{}`", display_float(*yaml_float(node)));
        case YamlScalarType::String: break;
    }
    // Only strings reach here; Null-kind nodes and null-typed scalars both print "null" above.
    return "string " + quoted_token(node.text());
}

std::string yaml_invalid_type(const YamlNode& node, std::string_view what) {
    return fmt::format("invalid type: {}, expected {}", describe_yaml_node(node), what);
}

}  // namespace kilnar
