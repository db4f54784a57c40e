#pragma once
// A YAML document read through libyaml's event API into a small owned tree,
// for the readers of Compose, kube play, message override and Hadolint files.
//
// Contract:
// - `parse_yaml_document` reads a stream that holds at most one document. An
//   empty stream, or one of comments only, gives a root of kind Null. A second
//   document is the error "deserializing from YAML containing more than one
//   document is not supported". Syntax, encoding and limit errors read
//   "{problem} at line L column C[, {context} at line L column C]".
// - The text must be UTF-8; invalid UTF-8 and control characters (NUL and the
//   rest of binary input) are errors.
// - Nodes keep their tag as the parser resolved it ("!!str" becomes
//   "tag:yaml.org,2002:str", "!Ref" stays "!Ref"), their 1-based line and
//   column (columns count characters, as the error texts do), scalars their
//   text and style, mappings their entries in document order with duplicate
//   keys kept as written, sequences their items.
// - An alias is the anchored node itself, shared, not a copy. An alias to a
//   node that contains it is an error, so every tree is acyclic.
// - Limits, so that any walk of the tree with aliases followed stays bounded:
//   nesting deeper than `kYamlMaxDepth` collections (counted through aliases)
//   is an error, and so is a document whose aliases add more than
//   `kYamlMaxAliasExpansion` nodes to a walk that follows them (a "billion
//   laughs" bomb fails at the alias that crosses the limit). Consumers may
//   therefore walk recursively, following aliases, without a budget of their own.
// - Scalar types follow the YAML 1.2 core schema: a plain scalar may resolve to
//   null, a boolean, an integer or a float; quoted and block scalars are
//   strings. The core tags (!!str, !!null, !!bool, !!int, !!float) and the
//   non-specific tag "!" choose the type; any other tag is "looked through":
//   the node reads as if it had no tag, and `is_yaml_tagged` tells it apart.
//
// Typical use:
//   auto document = parse_yaml_document(text);
//   if (!document) return document.error().context("cannot parse ...");
//   const YamlNode& root = document->root();
//   if (!root.is_mapping()) return Error(yaml_invalid_type(root, "struct MessageFile"));
//   for (const YamlEntry& entry : root.entries()) {
//       const auto key = yaml_string(*entry.key);
//       if (!key) return Error(yaml_at(yaml_invalid_type(*entry.key, "field identifier"), *entry.key));
//       ...
//   }
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/arena.hpp"
#include "support/error.hpp"

namespace kilnar {

// Collections nested deeper than this are an error.
inline constexpr std::size_t kYamlMaxDepth = 128;
// The most nodes that aliases may add to a walk of the whole document.
inline constexpr std::uint64_t kYamlMaxAliasExpansion = 1'000'000;

enum class YamlKind { Null, Scalar, Sequence, Mapping };
enum class YamlScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

class YamlNode;

struct YamlEntry {
    const YamlNode* key;
    const YamlNode* value;
};

class YamlNode {
public:
    YamlKind kind() const { return kind_; }
    bool is_null() const { return kind_ == YamlKind::Null; }
    bool is_scalar() const { return kind_ == YamlKind::Scalar; }
    bool is_sequence() const { return kind_ == YamlKind::Sequence; }
    bool is_mapping() const { return kind_ == YamlKind::Mapping; }

    // The explicit tag, resolved by the parser; nothing when the node has none.
    std::optional<std::string_view> tag() const {
        if (tag_ == nullptr) return std::nullopt;
        return std::string_view(*tag_);
    }
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

    // Scalars: the text after unquoting and folding, and how it was written.
    std::string_view text() const { return text_; }
    YamlScalarStyle style() const { return style_; }

    // Sequences: the items in order. Empty for other kinds.
    std::span<const YamlNode* const> items() const {
        if (!is_sequence()) return {};
        return {children_.items, count_};
    }
    // Mappings: the entries in document order. Empty for other kinds.
    std::span<const YamlEntry> entries() const {
        if (!is_mapping()) return {};
        return {children_.entries, count_};
    }

private:
    friend class YamlTreeBuilder;

    // Kept small: a large document holds millions of nodes. Texts, tags and
    // child lists live in the document's arenas.
    YamlKind kind_ = YamlKind::Null;
    YamlScalarStyle style_ = YamlScalarStyle::Plain;
    bool complete_ = false;     // false while the parser is inside the collection
    std::uint32_t height_ = 0;  // collections on the deepest path down, through aliases
    std::uint32_t line_ = 0;    // texts are below 4 GiB, so positions fit
    std::uint32_t column_ = 0;
    std::uint32_t count_ = 0;     // items or entries
    std::uint64_t expanded_ = 1;  // nodes a walk that follows aliases visits
    const std::string* tag_ = nullptr;
    std::string_view text_;
    union {
        const YamlNode* const* items;
        const YamlEntry* entries;
    } children_{nullptr};
};

// One parsed document; owns every node of its tree. Movable, node addresses
// stay valid across moves.
class YamlDocument {
public:
    YamlDocument() = default;
    YamlDocument(YamlDocument&&) = default;
    YamlDocument& operator=(YamlDocument&&) = default;
    // A copy would point into the original's nodes.
    YamlDocument(const YamlDocument&) = delete;
    YamlDocument& operator=(const YamlDocument&) = delete;

    const YamlNode& root() const { return *root_; }

private:
    friend class YamlTreeBuilder;

    Arena<YamlNode> nodes_;
    Arena<char> texts_;
    Arena<const YamlNode*> items_;
    Arena<YamlEntry> entries_;
    std::unordered_set<std::string> tags_;  // each distinct tag once
    const YamlNode* root_ = nullptr;
};

Result<YamlDocument> parse_yaml_document(std::string_view text);

// The error text form shared by every parse error: the problem, its position
// when known, then the context and its position when the position differs.
// Lines and columns are 1-based; `line` 0 means no position.
struct YamlMark {
    std::size_t line = 0;
    std::size_t column = 0;
};
std::string yaml_problem_text(std::string_view problem, YamlMark problem_mark, std::string_view context = {},
                              YamlMark context_mark = {});

// `message` followed by " at line L column C" of the node.
std::string yaml_at(std::string_view message, const YamlNode& node);

// --- Reading values --------------------------------------------------------

enum class YamlScalarType { Null, Boolean, Integer, Float, String };

// The core-schema type of a Null or Scalar node (collections give String;
// test the kind first).
YamlScalarType yaml_scalar_type(const YamlNode& node);

// True when the node carries a tag other than a core tag or "!".
bool is_yaml_tagged(const YamlNode& node);

// Null kind, or a scalar of type Null.
bool is_yaml_null(const YamlNode& node);
// The text of a scalar of type String; nothing otherwise.
std::optional<std::string_view> yaml_string(const YamlNode& node);
// The value of a scalar of type Boolean.
std::optional<bool> yaml_bool(const YamlNode& node);
// The value of a scalar of type Integer that fits 64 bits (signed or unsigned).
struct YamlInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
};
std::optional<YamlInteger> yaml_integer(const YamlNode& node);
// The value of a scalar of type Float.
std::optional<double> yaml_float(const YamlNode& node);

// The value of the first entry of a mapping whose key is the string `key`
// (compared exactly; tags looked through). Nothing for other kinds.
const YamlNode* find_yaml_value(const YamlNode& mapping, std::string_view key);

// How a node shows in a type error: `string "abc"`, "integer `1`",
// "floating point `1.5`", "boolean `true`", "null", "sequence" or "map".
std::string describe_yaml_node(const YamlNode& node);
// "invalid type: {describe_yaml_node}, expected {what}".
std::string yaml_invalid_type(const YamlNode& node, std::string_view what);

}  // namespace kilnar
