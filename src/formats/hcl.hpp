#pragma once
// A reader for HCL native syntax (the language of Bake files): a body of
// attributes (`name = expression`) and blocks (`type "label" ... { body }`),
// with `#`, `//` and `/* */` comments, numbers, quoted templates with
// escapes, `${...}` interpolations and `%{if}`/`%{for}` directives (with `~`
// strip markers), heredocs (`<<EOF`, `<<-EOF`), tuples, objects, every
// operator, conditionals, `for` expressions, splats, indexes and function
// calls. Expressions are kept as trees for `evaluate_hcl` (hcl_eval.hpp).
//
// Contract:
// - A syntax error reads "line L, column C: {problem}"; lines are 1-based,
//   columns 1-based and counted in characters.
// - Blocks and expressions nested deeper than `kHclMaxDepth` are an error,
//   so every later walk of a tree may recurse.
// - Attributes and blocks of one body keep their file order; a name may
//   repeat (readers decide which one counts).
// - Nodes live in the `HclFile` that parsed them; pointers stay valid while
//   it lives, across moves.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "formats/hcl_value.hpp"
#include "support/error.hpp"

namespace kilnar {

inline constexpr std::size_t kHclMaxDepth = 200;

struct HclPosition {
    std::size_t line = 0;
    std::size_t column = 0;
};

enum class HclExprKind {
    Literal,       // `literal`
    Template,      // parts in `children`: string literals, interpolated expressions, directives
    TemplateWrap,  // a template that is one interpolation: the value itself, `children[0]`
    TemplateIf,    // children: condition, then-template, else-template (absent: empty)
    TemplateFor,   // `key_name` (may be empty), `name`; children: collection, body template
    Variable,      // `name`
    FunctionCall,  // `name`; children: arguments; `expand_last` for a final `...`
    Tuple,         // children: items
    Object,        // children: key, value, key, value, ...
    Parentheses,   // children[0]
    Index,         // children: collection, key
    GetAttr,       // children[0], attribute `name`
    Splat,         // children: source, each (built over a SplatItem)
    SplatItem,     // the current element of the innermost splat
    Unary,         // `op`; children[0]
    Binary,        // `op`; children: left, right
    Conditional,   // children: condition, true result, false result
    ForTuple,      // `key_name` (may be empty), `name`; children: collection, value, [condition]
    ForObject,     // as ForTuple with children: collection, key, value, [condition]; `grouping`
};

enum class HclOperator {
    Not,
    Negate,
    Multiply,
    Divide,
    Modulo,
    Add,
    Subtract,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Equal,
    NotEqual,
    And,
    Or,
};

struct HclExpression {
    HclExprKind kind = HclExprKind::Literal;
    HclPosition position;
    HclOperator op = HclOperator::Not;
    const HclValue* literal = nullptr;  // Literal only
    std::string name;
    std::string key_name;
    bool expand_last = false;
    bool grouping = false;
    bool has_condition = false;
    std::size_t depth = 1;  // nodes on the longest path down from here, this one included
    std::vector<const HclExpression*> children;
};

struct HclAttribute {
    std::string name;
    HclPosition position;
    const HclExpression* value = nullptr;
};

struct HclBlock;

struct HclBody {
    std::vector<HclAttribute> attributes;
    std::vector<HclBlock> blocks;

    // The first attribute called `name`, or null.
    const HclAttribute* find_attribute(std::string_view name) const;
};

struct HclBlock {
    std::string type;
    std::vector<std::string> labels;
    HclPosition position;
    HclBody body;
};

class HclFile {
public:
    const HclBody& body() const { return body_; }

private:
    friend class HclParser;

    std::deque<HclExpression> nodes_;
    std::deque<HclValue> values_;  // of the Literal nodes, apart so that other nodes stay small
    HclBody body_;
};

Result<HclFile> parse_hcl(std::string_view text);

}  // namespace kilnar
