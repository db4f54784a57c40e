// The JSON text writer: keys written in one piece and keys that need escapes,
// long names or deep indents give the same bytes as the general path.
#include "output/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kilnar {
namespace {

std::string indent(std::size_t depth) { return std::string(2 * depth, ' '); }

// A report holds no control character: DEL and the C1 controls are escaped
// as the C0 ones are, while the characters around them stay as they are.
TEST(JsonString, EscapesEveryControlCharacter) {
    // Seventeen DELs cross a sixteen-byte block of the screen.
    std::string many_dels;
    for (int i = 0; i < 17; ++i) many_dels += "\\u007f";
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"a\x7f"
         "b",
         "\"a\\u007fb\""},
        {"\xc2\x80|\xc2\x9f", "\"\\u0080|\\u009f\""},
        {"\xc2\xa0\xc3\xa9\x7e", "\"\xc2\xa0\xc3\xa9~\""},
        {"\x01" + std::string(17, '\x7f'), "\"\\u0001" + many_dels + "\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.json);
    }
}

TEST(PrettyJson, KeysOfEveryShape) {
    const std::string long_name(40, 'k');
    std::string out;
    PrettyJson json(out);
    json.begin_object();
    json.member("ruleId", "DF001");
    json.member("a\"b\\c\nd", "x");
    json.member("caf\xC3\xA9", "y");
    json.member("bad\xFF", "z");
    json.member(long_name, 1);
    json.key("");
    json.boolean(true);
    json.end_object();
    EXPECT_EQ(out,
              "{\n"
              "  \"ruleId\": \"DF001\",\n"
              "  \"a\\\"b\\\\c\\nd\": \"x\",\n"
              "  \"caf\xC3\xA9\": \"y\",\n"
              "  \"bad\xEF\xBF\xBD\": \"z\",\n"
              "  \"" +
                  long_name +
                  "\": 1,\n"
                  "  \"\": true\n"
                  "}");
}

TEST(PrettyJson, KeysBelowTheLongestIndent) {
    // Thirty-three levels indent past the 64 blanks written in one piece.
    constexpr std::size_t kDepth = 33;
    std::string out;
    PrettyJson json(out);
    std::string expected;
    for (std::size_t level = 0; level < kDepth; ++level) {
        json.begin_object();
        json.key("k");
        expected += "{\n" + indent(level + 1) + "\"k\": ";
    }
    json.number(7);
    expected += "7";
    for (std::size_t level = kDepth; level-- > 0;) {
        json.end_object();
        expected += "\n" + indent(level) + "}";
    }
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace kilnar
