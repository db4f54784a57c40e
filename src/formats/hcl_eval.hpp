#pragma once
// Evaluating HCL expressions (from hcl.hpp) against a set of variables.
//
// What evaluates: literals, templates (interpolations, %{if}, %{for}),
// tuples, objects, indexes, attributes, splats, every operator with HCL's
// implicit conversions (a decimal string is a number, "true"/"false" a
// boolean, numbers and booleans show as text in templates), conditionals
// and for expressions. What fails: a variable the context does not hold,
// any function call (no functions are defined), a type mismatch, a null in
// a template, an index out of range, division by zero.
//
// Errors read "line L, column C: {problem}" at the expression that failed.
// A result nested deeper than `kHclMaxValueDepth`, or one evaluation that
// builds more than `kHclEvaluationBudget` units of values (nodes plus string
// bytes), fails too, so hostile files cannot make evaluation grow without end.
#include <cstddef>
#include <map>
#include <string>

#include "formats/hcl.hpp"
#include "formats/hcl_value.hpp"
#include "support/error.hpp"

namespace kilnar {

inline constexpr std::size_t kHclMaxValueDepth = 200;
inline constexpr std::size_t kHclEvaluationBudget = std::size_t{1} << 18;

using HclVariables = std::map<std::string, HclValue, std::less<>>;

Result<HclValue> evaluate_hcl(const HclExpression& expression, const HclVariables& variables);

}  // namespace kilnar
