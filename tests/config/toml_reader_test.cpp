#include <gtest/gtest.h>

#include <string>

#include "config/toml_reader.hpp"

namespace kilnar {
namespace {

// The value of key `v` in a one-line document.
class Value {
public:
    // The parsed document is kept in the object, and node() looks v up in it on each call.
    explicit Value(std::string_view value_text) : document_(parse(value_text)) {}
    TomlNode node() const { return document_.root().find("v").value(); }

private:
    static TomlDocument parse(std::string_view value_text) {
        auto document = TomlDocument::parse("v = " + std::string(value_text));
        EXPECT_TRUE(document.ok()) << value_text;
        // value() assumes success; a failed parse has already been recorded by the EXPECT_TRUE
        // above.
        return std::move(document).value();
    }
    TomlDocument document_;
};

TEST(TomlReader, DescribesFoundValues) {
    // Strings are quoted with escapes kept as escape text, scalars go in backticks, and arrays and
    // inline tables are named only by kind. "1.0" keeps its decimal point, and inf is described as
    // a float.
    const std::pair<const char*, const char*> cases[] = {
        {"'text'", "string \"text\""},
        {"\"a\\tb\"", "string \"a\\tb\""},
        {"-4", "integer `-4`"},
        {"1.5", "floating point `1.5`"},
        {"1.0", "floating point `1.0`"},
        {"inf", "floating point `inf`"},
        {"false", "boolean `false`"},
        {"1979-05-27T07:32:00Z", "datetime `1979-05-27T07:32:00Z`"},
        {"[1]", "sequence"},
        {"{a = 1}", "map"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(describe_toml_value(Value(text).node()), expected) << text;
}

enum class Reader { String, Bool, U64, List, Map };

template <typename T>
std::string outcome(const Result<T>& result) {
    return result.ok() ? "ok" : result.error().message();
}

std::string read_outcome(Reader reader, const TomlNode& node, std::string_view path) {
    switch (reader) {
        case Reader::String: return outcome(read_toml_string(node, path));
        case Reader::Bool: return outcome(read_toml_bool(node, path));
        case Reader::U64: return outcome(read_toml_u64(node, path));
        case Reader::List: return outcome(read_toml_string_list(node, path));
        case Reader::Map: return outcome(read_toml_string_map(node, path));
    }
    // Reached only with a Reader value outside the enumerators.
    return "";
}

TEST(TomlReader, StrictTypesWithKeyPaths) {
    struct Case {
        const char* text;
        Reader reader;
        const char* path;
        const char* expected;
    };
    // -1 has the right type but is out of range, so it is an invalid value, while 2.5 is an
    // invalid type. An item gets its index in the key path and its own column: "['DF001', " is ten
    // characters, so 2 sits at 5 + 10 = 15. A map entry gets .key, quoted when it holds a space.
    // An empty path drops the "for key" part.
    const Case cases[] = {
        {"'true'", Reader::Bool, "no-gribe",
         "invalid type: string \"true\", expected a boolean for key `no-gribe` at line 1, column 5"},
        {"1", Reader::String, "format",
         "invalid type: integer `1`, expected a string for key `format` at line 1, column 5"},
        {"1979-05-27", Reader::String, "format",
         "invalid type: datetime `1979-05-27`, expected a string for key `format` at line 1, column 5"},
        {"-1", Reader::U64, "max-suppression-days",
         "invalid value: integer `-1`, expected u64 for key `max-suppression-days` at line 1, column 5"},
        {"2.5", Reader::U64, "max-suppression-days",
         "invalid type: floating point `2.5`, expected u64 for key `max-suppression-days` at line 1, column 5"},
        {"0", Reader::U64, "max-suppression-days", "ok"},
        {"'DF001'", Reader::List, "skip",
         "invalid type: string \"DF001\", expected a sequence for key `skip` at line 1, column 5"},
        {"['DF001', 2]", Reader::List, "skip",
         "invalid type: integer `2`, expected a string for key `skip[1]` at line 1, column 15"},
        {"{DF001 = 2}", Reader::Map, "severity-overrides",
         "invalid type: integer `2`, expected a string for key `severity-overrides.DF001` at line 1, column 14"},
        {"{'a b' = true}", Reader::Map, "required-labels",
         "invalid type: boolean `true`, expected a string for key `required-labels.\"a b\"` at line 1, column 14"},
        {"['x']", Reader::Map, "required-labels",
         "invalid type: sequence, expected a map for key `required-labels` at line 1, column 5"},
        {"'x'", Reader::String, "", "ok"},
        {"[]", Reader::String, "", "invalid type: sequence, expected a string at line 1, column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_outcome(c.reader, Value(c.text).node(), c.path), c.expected) << c.text;
}

TEST(TomlReader, MapsKeepByteWiseKeyOrder) {
    // Keys come back in bytewise order, so uppercase B precedes a and b regardless of document
    // order.
    auto map = read_toml_string_map(Value("{b = '2', B = '1', a = '3'}").node(), "m");
    ASSERT_TRUE(map.ok());
    std::vector<std::string> keys;
    for (const auto& [key, value] : *map) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b"}));
    // An empty array reads as an empty list, not an error.
    auto empty_list = read_toml_string_list(Value("[]").node(), "skip");
    ASSERT_TRUE(empty_list.ok());
    EXPECT_TRUE(empty_list->empty());
}

}  // namespace
}  // namespace kilnar
