// Parses arbitrary text as HCL and evaluates every attribute it holds, in
// blocks too. Asserts that every position the reader gives (of an error, an
// attribute, a block or an expression) names a line of the text and a
// column inside that line or just past it, and that errors carry a message;
// the rest (no crash, hang or unbounded growth) is for the sanitizers and
// the limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "formats/hcl.hpp"
#include "formats/hcl_eval.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

// Lines as the reader counts them: 1-based, each line's length in
// characters (bytes that do not continue a UTF-8 sequence).
class LineLengths {
public:
    explicit LineLengths(std::string_view text) {
        lengths_.push_back(0);
        for (const char c : text) {
            if (c == '\n') lengths_.push_back(0);
            else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++lengths_.back();
        }
    }

    void check(const HclPosition& position, std::string_view what) const {
        if (position.line == 0 || position.line > lengths_.size() || position.column == 0 ||
            position.column > lengths_[position.line - 1] + 1) {
            fail("position outside the text",
                 fmt::format("{} at line {}, column {}", what, position.line, position.column));
        }
    }

private:
    std::vector<std::size_t> lengths_;
};

// "line L, column C: problem" with a position inside the text.
void check_error(const Error& error, const LineLengths& lines, bool needs_position) {
    const std::string& message = error.message();
    if (message.empty()) fail("error without a message", "");
    unsigned long long line = 0;
    unsigned long long column = 0;
    int consumed = 0;
    if (std::sscanf(message.c_str(), "line %llu, column %llu: %n", &line, &column, &consumed) != 2 || consumed == 0 ||
        static_cast<std::size_t>(consumed) >= message.size()) {
        if (needs_position) fail("error without a position or problem", message);
        return;
    }
    lines.check({static_cast<std::size_t>(line), static_cast<std::size_t>(column)}, message);
}

void check_expression(const HclExpression& expression, const LineLengths& lines) {
    lines.check(expression.position, "expression");
    for (const HclExpression* child : expression.children) {
        if (child == nullptr) fail("null child expression", "");
        check_expression(*child, lines);
    }
}

void walk(const HclBody& body, HclVariables& variables, const LineLengths& lines) {
    for (const HclAttribute& attribute : body.attributes) {
        lines.check(attribute.position, "attribute " + attribute.name);
        if (attribute.value == nullptr) fail("attribute without a value", attribute.name);
        check_expression(*attribute.value, lines);
        auto value = evaluate_hcl(*attribute.value, variables);
        // Later attributes may use earlier ones, so values can build on each other.
        if (value) variables[attribute.name] = std::move(*value);
        else check_error(value.error(), lines, false);
    }
    for (const HclBlock& block : body.blocks) {
        lines.check(block.position, "block " + block.type);
        walk(block.body, variables, lines);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const LineLengths lines(text);
    auto file = parse_hcl(text);
    if (!file) {
        check_error(file.error(), lines, true);
        return 0;
    }
    HclVariables variables{{"list", HclValue::tuple({HclValue::string("a")})}};
    walk(file->body(), variables, lines);
    return 0;
}
