/*
 * Tests parse_hcl and evaluate_hcl. Most cases go through evaluate, which parses a small file,
 * takes its attribute x, evaluates it against sample_variables and renders the value with show, or
 * returns the error text. parse_error returns only the parser's message. Beyond values, the tests
 * pin error positions, depth limits on nesting, linear-time parsing of a huge line and the size
 * budget that stops values from growing without bound.
 */
#include "formats/hcl.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/hcl_eval.hpp"

namespace kilnar {
namespace {

// A value in a compact HCL-like form: "s" strings, numbers, true, null,
// [a, b] tuples and {k = v} objects.
std::string show(const HclValue& value) {
    switch (value.kind()) {
        case HclValueKind::Null: return "null";
        case HclValueKind::Bool: return value.as_bool() ? "true" : "false";
        case HclValueKind::Number: return hcl_number_text(value.as_number());
        case HclValueKind::String: return "\"" + value.as_string() + "\"";
        case HclValueKind::Tuple: {
            std::string out = "[";
            // Tuple items are joined with ", " in their stored order.
            for (std::size_t i = 0; i < value.items().size(); ++i) out += (i ? ", " : "") + show(value.items()[i]);
            return out + "]";
        }
        case HclValueKind::Object: {
            std::string out = "{";
            bool first = true;
            // Object keys come out in the order entries() gives them, which the collection cases
            // expect to be sorted.
            for (const auto& [key, item] : value.entries()) {
                out += (first ? "" : ", ") + key + " = " + show(item);
                first = false;
            }
            return out + "}";
        }
    }
    // Reached only for a kind the switch does not list.
    return "?";
}

// The variables every evaluate case sees: nothing is a default HclValue, which shows as null, and
// people is a tuple of objects for the splat cases.
HclVariables sample_variables() {
    return {{"name", HclValue::string("web")},
            {"count", HclValue::number(3)},
            {"flag", HclValue::boolean(true)},
            {"nothing", HclValue()},
            {"list", HclValue::tuple({HclValue::string("a"), HclValue::string("b")})},
            {"people",
             HclValue::tuple({HclValue::object({{"name", HclValue::string("ann")}, {"age", HclValue::number(30)}}),
                              HclValue::object({{"name", HclValue::string("bob")}, {"age", HclValue::number(40)}})})},
            {"map", HclValue::object({{"k1", HclValue::string("v1")}, {"k2", HclValue::string("v2")}})}};
}

// The value of the attribute `x` of `source`, or the error text.
std::string evaluate(const std::string& source) {
    auto file = parse_hcl(source);
    // Each failure has its own prefix, so a case's expected text tells a parse error, a missing x
    // and an evaluation error apart.
    if (!file) return "parse error: " + file.error().message();
    const HclAttribute* x = file->body().find_attribute("x");
    if (x == nullptr) return "no attribute x";
    auto value = evaluate_hcl(*x->value, sample_variables());
    // Evaluation messages carry the position, e.g. "x = 1 / 0" gives column 5, where the
    // expression starts after the four characters "x = ".
    if (!value) return "error: " + value.error().message();
    return show(*value);
}

std::string parse_error(const std::string& source) {
    auto file = parse_hcl(source);
    return file ? "parsed" : file.error().message();
}

struct Case {
    const char* source;  // the expression of x, on one line unless it says otherwise
    // The rendered value from show, or the error text as evaluate or parse_error returns it.
    const char* expected;
};

TEST(HclEvaluation, LiteralsOperatorsAndConversions) {
    // Columns in these errors point into "x = " plus the source: "!1" fails at column 6, the
    // operand, not at the operator in column 5.
    const Case cases[] = {
        {"1", "1"},
        {"1.5e2", "150"},
        {"0.25", "0.25"},
        {"true", "true"},
        {"null", "null"},
        {"\"a\\tb\\\"c\\\\\"", "\"a\tb\"c\\\""},
        {"\"\\u00e9\\U0001F600\"", "\"\u00e9\U0001F600\""},
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"10 / 4", "2.5"},
        {"7 % 3", "1"},
        {"-count", "-3"},
        {"\"5\" + 1", "6"},       // a decimal string converts to a number
        {"1 == \"1\"", "false"},  // equality compares types too
        {"[1, \"a\"] == [1, \"a\"]", "true"},
        {"!flag || count > 2 && count <= 3", "true"},
        {"\"true\" && true", "true"},
        {"count >= 4 ? \"big\" : \"small\"", "\"small\""},
        {"flag ? name : nothing", "\"web\""},
        {"false && nothing", "false"},  // the right operand is not needed
        {"1 / 0", "error: line 1, column 5: division by zero"},
        {"\"a\" + 1", "error: line 1, column 5: a number is required, not a string"},
        {"count ? 1 : 2", "error: line 1, column 5: the condition must be a bool, not a number"},
        {"!1", "error: line 1, column 6: the operand must be a bool, not a number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluate(std::string("x = ") + c.source + "\n"), c.expected) << c.source;
    }
}

TEST(HclEvaluation, TemplatesAndHeredocs) {
    // Whole files rather than bare expressions, since heredocs need lines of their own.
    const Case cases[] = {
        {"x = \"${name}-${count}-${flag}\"\n", "\"web-3-true\""},
        {"x = \"${list}\"\n", "[\"a\", \"b\"]"},  // a lone interpolation keeps its value
        {"x = \"$${name} %%{if}\"\n", "\"${name} %{if}\""},
        {"x = \"a ${~ name ~} b\"\n", "\"awebb\""},
        {"x = \"%{ if flag }yes%{ else }no%{ endif }\"\n", "\"yes\""},
        {"x = \"%{ for i, v in list }${i}=${v};%{ endfor }\"\n", "\"0=a;1=b;\""},
        {"x = <<EOT\n%{ for v in list ~}\n  ${v}\n%{~ endfor }\nEOT\n", "\"ab\n\""},
        {"x = <<EOF\nhello ${name}\n  two\nEOF\n", "\"hello web\n  two\n\""},
        {"x = <<-EOT\n    one\n      two\n    EOT\n", "\"one\n  two\n\""},
        {"x = \"${nothing}\"\n", "null"},
        {"x = \"n=${nothing}\"\n", "error: line 1, column 10: a null value cannot be shown in a template"},
        {"x = \"l=${list}\"\n", "error: line 1, column 10: a tuple cannot be shown in a template"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.source), c.expected) << c.source;
}

TEST(HclEvaluation, CollectionsTraversalsSplatsAndForExpressions) {
    // A splat over a single value gives a one-element tuple and over null an empty one; `...`
    // after a for-object's value groups the values of equal keys into tuples.
    const Case cases[] = {
        {"[1, 2, 3,]", "[1, 2, 3]"},
        {"{ b = 1, a: 2 }", "{a = 2, b = 1}"},  // keys come out sorted
        {"{ (name) = 1, \"k\" = 2 }", "{k = 2, web = 1}"},
        {"{ name = 1 }", "{name = 1}"},  // a bare name is the key itself
        {"list[1]", "\"b\""},
        {"list.0", "\"a\""},
        {"map.k2", "\"v2\""},
        {"map[\"k1\"]", "\"v1\""},
        {"people[*].name", "[\"ann\", \"bob\"]"},
        {"people.*.age", "[30, 40]"},
        {"map[*].k1", "[\"v1\"]"},  // a single value splats as a one-element tuple
        {"nothing[*]", "[]"},
        {"[for v in list : upper]", "error: line 1, column 22: there is no variable named \"upper\""},
        {"[for i, v in list : \"${i}${v}\" if v != \"a\"]", "[\"1b\"]"},
        {"{for k, v in map : v => k}", "{v1 = \"k1\", v2 = \"k2\"}"},
        {"{for p in people : (p.age > 35 ? \"old\" : \"young\") => p.name...}", "{old = [\"bob\"], young = [\"ann\"]}"},
        {"{for v in [\"a\", \"a\"] : v => 1}", "error: line 1, column 28: duplicate object key \"a\""},
        {"list[2]", "error: line 1, column 9: index 2 is out of range for a tuple of 2 elements"},
        {"map.k3", "error: line 1, column 8: the object has no attribute \"k3\""},
        {"name.length", "error: line 1, column 9: a string has no attribute \"length\""},
        {"upper(name)", "error: line 1, column 5: there is no function named \"upper\""},
        {"provider::ns::fn(1, list...)", "error: line 1, column 5: there is no function named \"provider::ns::fn\""},
        {"missing", "error: line 1, column 5: there is no variable named \"missing\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluate(std::string("x = ") + c.source + "\n"), c.expected) << c.source;
    }
}

TEST(HclParse, BodiesBlocksLabelsAndComments) {
    auto file = parse_hcl(
        "# hash comment\n"
        "// slash comment\n"
        "/* block\n comment */ variable \"TAG\" { default = \"dev\" }\n"
        "target \"app\" label2 {\n"
        "  context = \"app\"  # trailing\n"
        "  args = {\n    A = 1\n    B = 2,\n  }\n"
        "  nested {\n  }\n"
        "  empty {}\n"
        "}\n"
        "top = [\n  1,\n  2\n]\n");
    ASSERT_TRUE(file.ok()) << file.error().message();
    const HclBody& body = file->body();
    // Only variable and target count as top-level blocks; top is an attribute.
    ASSERT_EQ(body.blocks.size(), 2u);
    EXPECT_EQ(body.blocks[0].type, "variable");
    EXPECT_EQ(body.blocks[0].labels, std::vector<std::string>{"TAG"});
    EXPECT_NE(body.blocks[0].body.find_attribute("default"), nullptr);
    EXPECT_EQ(body.blocks[1].labels, (std::vector<std::string>{"app", "label2"}));
    EXPECT_EQ(body.blocks[1].position.line, 5u);
    // The target block's children are nested and empty; context and args are its attributes.
    ASSERT_EQ(body.blocks[1].body.blocks.size(), 2u);
    EXPECT_EQ(body.blocks[1].body.blocks[0].type, "nested");
    ASSERT_EQ(body.attributes.size(), 1u);
    EXPECT_EQ(body.attributes[0].name, "top");
    EXPECT_EQ(body.attributes[0].position.line, 15u);
}

TEST(HclParse, ErrorsNameLineAndColumn) {
    // In the é case the error column is 11: é, space, =, space, quote, ü, quote, space, +, space,
    // then { at 11, one column per character, not per byte.
    const Case cases[] = {
        {"a = \n", "line 1, column 5: expected an expression, found a line break"},
        {"a = 1 2\n", "line 1, column 7: expected a line break, found \"2\""},
        {"a = 1\n+ 2\n", "line 2, column 1: expected an attribute or block name, found \"+\""},
        {"block {\n  a = 1\n", "line 1, column 7: block is not closed: expected \"}\""},
        {"a = \"open\n", "line 1, column 5: string is not closed: expected '\"'"},
        {"a = \"\\q\"\n", "line 1, column 6: invalid escape sequence \\q"},
        {"a = \"\\u12\"\n", "line 1, column 6: \\u needs 4 hexadecimal digits"},
        {"a = [1, 2\n", "line 2, column 1: expected \",\" or \"]\", found the end of the file"},
        {"a = \"%{ if x }\"\n", "line 1, column 6: %{if} is not closed: expected %{endif}"},
        {"a = \"%{ endfor }\"\n", "line 1, column 6: %{endfor} without a matching %{for}"},
        {"a = <<EOF\nno end\n", "line 1, column 5: heredoc is not closed: expected a line holding only EOF"},
        {"a = 1 /* open\n", "line 1, column 7: unterminated comment"},
        {"é = \"ü\" + {\n", "line 1, column 11: object is not closed: expected \"}\""},  // columns count characters
        {"}\n", "line 1, column 1: unexpected \"}\" outside any block"},
        {"b \"${x}\" {}\n", "line 1, column 3: a block label cannot hold interpolations"},
        {"a = 1e999\n", "line 1, column 5: number is out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.source), c.expected) << c.source;
}

TEST(HclParse, DeepNestingIsAnErrorNotACrash) {
    const std::string deep = "a = " + std::string(100000, '[') + std::string(100000, ']') + "\n";
    // Brackets start at column 5, so column 105 is the 101st '[': 100 levels parse and the next
    // one is refused.
    EXPECT_EQ(parse_error(deep), "line 1, column 105: nesting is too deep");
    const std::string blocks = [] {
        std::string out;
        for (int i = 0; i < 5000; ++i) out += "b {\n";
        return out;
    }();
    // Five thousand unclosed blocks report depth, not a missing "}".
    EXPECT_NE(parse_error(blocks).find("nesting is too deep"), std::string::npos);
    std::string chain = "a = 1";
    for (int i = 0; i < 200000; ++i) chain += " + 1";
    // A long flat + chain hits a separate limit on expression depth with its own message.
    EXPECT_NE(parse_error(chain + "\n").find("expression is nested too deeply"), std::string::npos);
    // A run of unary ! counts as nesting too.
    EXPECT_NE(parse_error("a = " + std::string(100000, '!') + "true\n").find("nesting is too deep"), std::string::npos);
}

TEST(HclParse, AHugeFileOfOneLineParsesInLinearTime) {
    // Positions of template parts are taken after the parts behind them:
    // counting columns from the line start each time would be quadratic.
    std::string line = "a = [";
    // Each element adds 10 characters, the last ending in `y", `, so its trailing y part sits at
    // column line.size() - 3.
    for (int i = 0; i < 200000; ++i) line += "\"x${v}y\", ";
    auto file = parse_hcl(line + "]\n");
    ASSERT_TRUE(file.ok()) << file.error().message();
    // children.back() twice reaches the final literal part of the last template.
    EXPECT_EQ(file->body().attributes.at(0).value->children.back()->children.back()->position.column, line.size() - 3);
}

TEST(HclEvaluation, GrowingValuesHitTheBudget) {
    // Each variable doubles the one before: the sizes grow without end
    // unless evaluation stops them.
    HclVariables variables{{"v0", HclValue::string(std::string(1000, 'x'))}};
    std::string source;
    // v0 is 1000 characters and each vN doubles vN-1, so vN holds 1000 * 2^N characters until the
    // budget stops evaluation.
    for (int i = 1; i <= 40; ++i)
        source += "v" + std::to_string(i) + " = \"${v" + std::to_string(i - 1) + "}${v" + std::to_string(i - 1) +
                  "}\"\n";
    auto file = parse_hcl(source);
    ASSERT_TRUE(file.ok());
    bool failed = false;
    for (const HclAttribute& attribute : file->body().attributes) {
        auto value = evaluate_hcl(*attribute.value, variables);
        if (!value) {
            EXPECT_EQ(value.error().message(), "the expression builds too large a value");
            failed = true;
            break;
        }
        // Storing each result lets the next attribute refer to it.
        variables[attribute.name] = std::move(*value);
    }
    EXPECT_TRUE(failed);
    // A for expression over a for expression grows by multiplication.
    std::string items;
    for (int i = 0; i < 1000; ++i) items += std::to_string(i) + ",";
    // A million two-element tuples, 1000 * 1000; this budget message carries no line or column.
    EXPECT_EQ(evaluate("x = [for a in [" + items + "] : [for b in [" + items + "] : [a, b]]]\n"),
              "error: the expression builds too large a value");
}

}  // namespace
}  // namespace kilnar
