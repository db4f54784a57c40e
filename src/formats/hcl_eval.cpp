/*
 * Evaluates a parsed HCL expression tree against a table of named variables and produces one
 * HclValue. A single Evaluator walks the tree through `eval`, which dispatches on the node kind.
 * Helper methods convert and check operand values, and any problem is thrown as an EvaluationError
 * that `evaluate_hcl` catches and turns into an Error. During the walk the Evaluator keeps three
 * pieces of state: a stack of local names bound by `for` iteration, a stack of current splat
 * elements, and a running cost counter that caps total work at `kHclEvaluationBudget`.
 */
#include "formats/hcl_eval.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace kilnar {

namespace {

struct EvaluationError {
    HclPosition position;
    std::string problem;
};

class Evaluator {
public:
    explicit Evaluator(const HclVariables& variables) : variables_(variables) {}

    // Each visited node costs one unit. Literals and variables also cost their value's weight,
    // because the value is copied. A loop that evaluates its body many times therefore spends the
    // budget in proportion to the work it does.
    HclValue eval(const HclExpression& e) {
        charge(1);
        switch (e.kind) {
            case HclExprKind::Literal: charge(e.literal->weight()); return *e.literal;
            case HclExprKind::Template: return HclValue::string(template_text(e));
            case HclExprKind::TemplateWrap:
            case HclExprKind::Parentheses: return eval(*e.children[0]);
            case HclExprKind::TemplateIf:
            case HclExprKind::TemplateFor: return HclValue::string(directive_text(e));
            case HclExprKind::Variable: return variable(e);
            // Function calls always fail here, before any argument is evaluated.
            case HclExprKind::FunctionCall: fail(e, fmt::format("there is no function named \"{}\"", e.name));
            case HclExprKind::Tuple: {
                std::vector<HclValue> items;
                items.reserve(e.children.size());
                for (const HclExpression* child : e.children) items.push_back(eval(*child));
                return checked(e, HclValue::tuple(std::move(items)));
            }
            case HclExprKind::Object: {
                HclValue::Entries entries;
                // Children come in key/value pairs, and each key is evaluated before its value.
                // The `i + 1 < size` test skips an unpaired trailing child rather than reading
                // past the end.
                for (std::size_t i = 0; i + 1 < e.children.size(); i += 2) {
                    std::string key = key_text(*e.children[i], eval(*e.children[i]));
                    entries.emplace_back(std::move(key), eval(*e.children[i + 1]));
                }
                return checked(e, HclValue::object(std::move(entries)));
            }
            case HclExprKind::Index: return index(e, eval(*e.children[0]), eval(*e.children[1]));
            case HclExprKind::GetAttr: return attribute(e, eval(*e.children[0]));
            case HclExprKind::Splat: return splat(e);
            case HclExprKind::SplatItem:
                // The back of the stack is the element of the innermost splat now being mapped;
                // that pointer is valid only while `splat` is applying its body.
                if (splat_items_.empty()) fail(e, "splat item outside a splat");
                return *splat_items_.back();
            case HclExprKind::Unary: return unary(e);
            case HclExprKind::Binary: return binary(e);
            case HclExprKind::Conditional: {
                // Only the chosen branch is evaluated, so an error in the other branch never
                // surfaces.
                const bool condition = boolean(*e.children[0], eval(*e.children[0]), "condition");
                return eval(*e.children[condition ? 1 : 2]);
            }
            case HclExprKind::ForTuple:
            case HclExprKind::ForObject: return for_expression(e);
        }
        // Reached only for a kind outside the enum; `fail` does not return, so no value is needed.
        fail(e, "unknown expression");
    }

private:
    [[noreturn]] static void fail(const HclExpression& at, std::string problem) {
        throw EvaluationError{at.position, std::move(problem)};
    }

    // The total is cumulative over the whole evaluation. Exceeding it throws with an empty
    // position, so the message is reported without a line and column.
    void charge(std::size_t units) {
        spent_ += units;
        if (spent_ > kHclEvaluationBudget) throw EvaluationError{{}, "the expression builds too large a value"};
    }

    // Bounds the nesting of every tuple and object built here, including splat and `for` results.
    HclValue checked(const HclExpression& at, HclValue value) {
        if (value.depth() > kHclMaxValueDepth) fail(at, "the value is nested too deeply");
        return value;
    }

    // Searches from the newest binding, so an inner `for` name shadows an outer one, and both take
    // priority over the caller's variables.
    const HclValue* local(std::string_view name) const {
        for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
            if (it->first == name) return &it->second;
        }
        return nullptr;
    }

    HclValue variable(const HclExpression& e) {
        const HclValue* value = local(e.name);
        if (value == nullptr) {
            const auto found = variables_.find(e.name);
            if (found == variables_.end()) fail(e, fmt::format("there is no variable named \"{}\"", e.name));
            value = &found->second;
        }
        charge(value->weight());
        return *value;
    }

    // A value as a template shows it.
    std::string text_of(const HclExpression& at, const HclValue& value) {
        // Null is rejected before conversion so it gets its own message. The length of the
        // produced text is charged against the budget.
        if (value.is_null()) fail(at, "a null value cannot be shown in a template");
        auto text = hcl_to_string(value);
        if (!text) fail(at, fmt::format("a {} cannot be shown in a template", hcl_type_name(value.kind())));
        charge(text->size());
        return std::move(*text);
    }

    std::string template_text(const HclExpression& e) {
        std::string out;
        // Every part goes through `text_of`, including plain string literals, so each part is
        // converted and charged the same way.
        for (const HclExpression* part : e.children) out += text_of(*part, eval(*part));
        return out;
    }

    std::string directive_text(const HclExpression& e) {
        // An `%{if}` directive renders only the chosen template. A `%{for}` directive renders the
        // body once per element and joins the results with no separator.
        if (e.kind == HclExprKind::TemplateIf) {
            const bool condition = boolean(*e.children[0], eval(*e.children[0]), "condition");
            return template_text(*e.children[condition ? 1 : 2]);
        }
        std::string out;
        iterate(e, eval(*e.children[0]), [&] { out += template_text(*e.children[1]); });
        return out;
    }

    std::string key_text(const HclExpression& at, const HclValue& key) {
        // Object keys and `for` keys share this rule: whatever `hcl_to_string` accepts becomes the
        // key text, and null is refused first.
        if (key.is_null()) fail(at, "an object key cannot be null");
        auto text = hcl_to_string(key);
        if (!text) fail(at, fmt::format("an object key must be a string, not a {}", hcl_type_name(key.kind())));
        return std::move(*text);
    }

    bool boolean(const HclExpression& at, const HclValue& value, std::string_view role) {
        const auto out = hcl_to_bool(value);
        if (!out) fail(at, fmt::format("the {} must be a bool, not a {}", role, hcl_type_name(value.kind())));
        return *out;
    }

    double number(const HclExpression& at, const HclValue& value) {
        const auto out = hcl_to_number(value);
        if (!out) fail(at, fmt::format("a number is required, not a {}", hcl_type_name(value.kind())));
        return *out;
    }

    HclValue index(const HclExpression& e, const HclValue& collection, const HclValue& key) {
        if (collection.kind() == HclValueKind::Tuple) {
            const auto position = hcl_to_number(key);
            // Rejects non-numbers and fractions, for example 1.5. NaN fails here too, because
            // `trunc(NaN) != NaN`.
            if (!position || std::trunc(*position) != *position) fail(e, "a tuple index must be a whole number");
            // For a tuple of 3 elements, 0, 1 and 2 are accepted, while -1 and 3 fail; infinity
            // also fails here as out of range.
            if (*position < 0 || *position >= static_cast<double>(collection.items().size())) {
                fail(e, fmt::format("index {} is out of range for a tuple of {} elements", hcl_number_text(*position),
                                    collection.items().size()));
            }
            return collection.items()[static_cast<std::size_t>(*position)];
        }
        if (collection.kind() == HclValueKind::Object) {
            // The key is converted to text first, so a key that cannot become text fails with the
            // key message rather than a lookup miss.
            const std::string name = key_text(e, key);
            const HclValue* value = collection.find(name);
            if (value == nullptr) fail(e, fmt::format("the object has no element \"{}\"", name));
            return *value;
        }
        fail(e, fmt::format("a {} cannot be indexed", hcl_type_name(collection.kind())));
    }

    HclValue attribute(const HclExpression& e, const HclValue& source) {
        // Attribute access works only on objects; indexing a tuple needs `Index` instead.
        if (source.kind() != HclValueKind::Object) {
            fail(e, fmt::format("a {} has no attribute \"{}\"", hcl_type_name(source.kind()), e.name));
        }
        const HclValue* value = source.find(e.name);
        if (value == nullptr) fail(e, fmt::format("the object has no attribute \"{}\"", e.name));
        return *value;
    }

    HclValue splat(const HclExpression& e) {
        const HclValue source = eval(*e.children[0]);
        // A null source yields an empty tuple instead of an error.
        if (source.is_null()) return HclValue::tuple({});
        std::vector<HclValue> items;
        const auto apply = [&](const HclValue& item) {
            splat_items_.push_back(&item);
            items.push_back(eval(*e.children[1]));
            splat_items_.pop_back();
        };
        // A non-tuple source counts as a single element: for an object `x`, `x.*.name` gives a
        // one-element tuple holding `x.name`.
        if (source.kind() == HclValueKind::Tuple) {
            for (const HclValue& item : source.items()) apply(item);
        } else {
            apply(source);
        }
        return checked(e, HclValue::tuple(std::move(items)));
    }

    HclValue unary(const HclExpression& e) {
        const HclValue operand = eval(*e.children[0]);
        // Every operator other than `Not` is treated as negation.
        if (e.op == HclOperator::Not) return HclValue::boolean(!boolean(*e.children[0], operand, "operand"));
        return HclValue::number(-number(*e.children[0], operand));
    }

    HclValue binary(const HclExpression& e) {
        const HclExpression& left_node = *e.children[0];
        const HclExpression& right_node = *e.children[1];
        // The left operand is always evaluated first. The right operand is evaluated only where it
        // is needed.
        const HclValue left = eval(left_node);
        switch (e.op) {
            case HclOperator::And:
            case HclOperator::Or: {
                const bool first = boolean(left_node, left, "operand");
                // Short-circuit: `Or` with a true left, or `And` with a false left, returns at
                // once without evaluating the right operand.
                if (first == (e.op == HclOperator::Or)) return HclValue::boolean(first);
                return HclValue::boolean(boolean(right_node, eval(right_node), "operand"));
            }
            // Equality compares with HclValue's `==` and accepts operands of any kind, without
            // converting them to numbers.
            case HclOperator::Equal: return HclValue::boolean(left == eval(right_node));
            case HclOperator::NotEqual: return HclValue::boolean(!(left == eval(right_node)));
            default: break;
        }
        const double a = number(left_node, left);
        const double b = number(right_node, eval(right_node));
        double result = 0;
        switch (e.op) {
            // Comparisons return before the finiteness check below, which applies only to
            // arithmetic results.
            case HclOperator::Less: return HclValue::boolean(a < b);
            case HclOperator::LessEqual: return HclValue::boolean(a <= b);
            case HclOperator::Greater: return HclValue::boolean(a > b);
            case HclOperator::GreaterEqual: return HclValue::boolean(a >= b);
            case HclOperator::Add: result = a + b; break;
            case HclOperator::Subtract: result = a - b; break;
            case HclOperator::Multiply: result = a * b; break;
            case HclOperator::Divide:
                if (b == 0) fail(e, "division by zero");
                result = a / b;
                break;
            case HclOperator::Modulo:
                if (b == 0) fail(e, "division by zero");
                // The result takes the sign of the dividend: -7 % 3 gives -1.
                result = std::fmod(a, b);
                break;
            default: break;
        }
        // Overflow is caught here, for example 1e308 * 10 gives infinity and fails.
        if (!std::isfinite(result)) fail(e, "the result of the arithmetic is out of range");
        return HclValue::number(result);
    }

    // Calls `body` once per element of `collection`, with the for
    // expression's names bound: key (index or object key) and value.
    template <typename Body>
    void iterate(const HclExpression& e, const HclValue& collection, Body body) {
        // Each element's weight is charged before binding. Resizing back to `saved` removes this
        // iteration's names, even when `key_name` was empty and only the value was bound.
        const auto bind = [&](HclValue key, const HclValue& value) {
            charge(value.weight());
            const std::size_t saved = locals_.size();
            if (!e.key_name.empty()) locals_.emplace_back(e.key_name, std::move(key));
            locals_.emplace_back(e.name, value);
            body();
            locals_.resize(saved);
        };
        if (collection.kind() == HclValueKind::Tuple) {
            for (std::size_t i = 0; i < collection.items().size(); ++i) {
                // Tuple keys are 0-based positions given as numbers; object keys are given as
                // strings.
                bind(HclValue::number(static_cast<double>(i)), collection.items()[i]);
            }
        } else if (collection.kind() == HclValueKind::Object) {
            for (const auto& [key, value] : collection.entries()) bind(HclValue::string(key), value);
        } else {
            fail(*e.children[0],
                 fmt::format("a for expression cannot iterate over a {}", hcl_type_name(collection.kind())));
        }
    }

    // Tuple results collect into `items`. Object results collect into `entries`, or into `groups`
    // when the `...` grouping marker is present. `seen` maps each key to its index in whichever
    // list is in use.
    HclValue for_expression(const HclExpression& e) {
        const bool object = e.kind == HclExprKind::ForObject;
        const HclExpression* condition = e.has_condition ? e.children.back() : nullptr;
        std::vector<HclValue> items;
        HclValue::Entries entries;
        std::vector<std::pair<std::string, std::vector<HclValue>>> groups;
        std::map<std::string, std::size_t, std::less<>> seen;  // key to its entry or group
        iterate(e, eval(*e.children[0]), [&] {
            // A filtered-out element has neither its key nor its value evaluated.
            if (condition != nullptr && !boolean(*condition, eval(*condition), "condition")) return;
            if (!object) {
                items.push_back(eval(*e.children[1]));
                return;
            }
            std::string key = key_text(*e.children[1], eval(*e.children[1]));
            HclValue value = eval(*e.children[2]);
            // The index stored is the position the new entry or group will take if the key is
            // fresh.
            const auto [found, fresh] = seen.try_emplace(key, e.grouping ? groups.size() : entries.size());
            if (e.grouping) {
                if (fresh) groups.emplace_back(std::move(key), std::vector<HclValue>());
                groups[found->second].second.push_back(std::move(value));
                return;
            }
            // Without grouping a repeated key is an error. With grouping, `for s in ["x","y","x"]
            // : s => s...` gives `{x = ["x","x"], y = ["y"]}`, with groups in first-seen order.
            if (!fresh) fail(*e.children[1], fmt::format("duplicate object key \"{}\"", key));
            entries.emplace_back(std::move(key), std::move(value));
        });
        if (!object) return checked(e, HclValue::tuple(std::move(items)));
        // Groups are appended after the loop, each one turned into a tuple; without grouping this
        // list is empty.
        for (auto& [key, values] : groups) entries.emplace_back(std::move(key), HclValue::tuple(std::move(values)));
        return checked(e, HclValue::object(std::move(entries)));
    }

    const HclVariables& variables_;
    // The names are views into the expression nodes' `name` and `key_name`, which outlive the
    // evaluation.
    std::vector<std::pair<std::string_view, HclValue>> locals_;
    std::vector<const HclValue*> splat_items_;
    std::size_t spent_ = 0;
};

}  // namespace

// Each call uses a fresh Evaluator, so the budget, locals and splat stack start empty. Positioned
// errors use the same "line L, column C: problem" form as parse errors.
Result<HclValue> evaluate_hcl(const HclExpression& expression, const HclVariables& variables) {
    try {
        return Evaluator(variables).eval(expression);
    } catch (const EvaluationError& error) {
        if (error.position.line == 0) return Error(error.problem);
        return Error(fmt::format("line {}, column {}: {}", error.position.line, error.position.column, error.problem));
    }
}

}  // namespace kilnar
