/*
 * Tests the YAML reader by parsing small documents and comparing each result with expected text,
 * so a whole tree, an error message or a resolved scalar fits in one string. shape renders a
 * parsed node tree recursively. parse_shape and parse_error wrap parse_yaml_document so that
 * either outcome still yields a string, and a mismatch prints what actually happened. Table-driven
 * tests cover tree shapes, alias sharing, positions, error messages and the depth and alias
 * limits. Further tests check the scalar helpers (type resolution, typed getters, tag checks,
 * descriptions and key lookup) on single-scalar or flow documents.
 */
#include "formats/yaml.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

namespace kilnar {
namespace {

// A compact picture of a tree: scalars show their style ('q', "q", |lit,
// >fold), tags show as !<tag>, the null root as <null>.
std::string shape(const YamlNode& node) {
    // out collects the tag prefix first, so every kind, the null root included, carries it; for
    // example "!Ref x" gives "!<!Ref> x".
    std::string out;
    if (const auto tag = node.tag()) out += fmt::format("!<{}> ", *tag);
    switch (node.kind()) {
        case YamlKind::Null: return out + "<null>";
        case YamlKind::Scalar: {
            std::string text;
            // Newlines show as a backslash and n, so the literal block "|\n  e\n  f\n" renders on
            // one line as |e\nf\n. Every other character passes through unchanged, and the tab and
            // NUL cases rely on that.
            for (char c : node.text()) text += c == '\n' ? std::string("\\n") : std::string(1, c);
            switch (node.style()) {
                case YamlScalarStyle::Plain: return out + text;
                case YamlScalarStyle::SingleQuoted: return out + "'" + text + "'";
                case YamlScalarStyle::DoubleQuoted: return out + "\"" + text + "\"";
                case YamlScalarStyle::Literal: return out + "|" + text;
                case YamlScalarStyle::Folded: return out + ">" + text;
            }
            // Reached only if the style matches none of the cases above; then only the tag prefix
            // is returned.
            return out;
        }
        case YamlKind::Sequence: {
            std::vector<std::string> items;
            // items holds pointers, and the recursion follows them, so an alias prints as a full
            // copy of its anchored subtree.
            for (const YamlNode* item : node.items()) items.push_back(shape(*item));
            return out + "[" + fmt::format("{}", fmt::join(items, ", ")) + "]";
        }
        case YamlKind::Mapping: {
            std::vector<std::string> entries;
            for (const YamlEntry& entry : node.entries()) {
                // Keys go through the same recursion, so a complex key such as a flow sequence
                // prints as [a, b]. Duplicate keys are kept in source order.
                entries.push_back(shape(*entry.key) + ": " + shape(*entry.value));
            }
            return out + "{" + fmt::format("{}", fmt::join(entries, ", ")) + "}";
        }
    }
    return out;
}

// Returns the shape on success and the prefixed error message on failure, so an unexpected failure
// in a shape table shows as "error: ..." instead of stopping the test.
std::string parse_shape(std::string_view text) {
    auto document = parse_yaml_document(text);
    if (!document) return "error: " + document.error().message();
    return shape(document->root());
}

// Mirror of parse_shape for error tables: a document that parses is reported as "parsed: " plus
// its shape, which can never equal an expected error message.
std::string parse_error(std::string_view text) {
    auto document = parse_yaml_document(text);
    if (document) return "parsed: " + shape(document->root());
    return document.error().message();
}

// One table row: name labels a failure, text is the parser input, and expected is the shape or
// error text to compare.
struct Case {
    std::string name;
    std::string text;
    std::string expected;
};

// A scalar with empty text prints as nothing. That is why the explicit empty document expects "",
// while an empty stream or comments alone give the null root.
TEST(YamlTree, DocumentsBecomeTheseShapes) {
    const Case cases[] = {
        {"plain root", "a", "a"},
        {"every scalar style", "- a\n- 'b'\n- \"c\\td\"\n- |\n  e\n  f\n- >\n  g\n  h\n",
         "[a, 'b', \"c\td\", |e\\nf\\n, >g h\\n]"},
        {"block mapping keeps duplicate keys in order", "b: 1\na: 2\nb: 3\n", "{b: 1, a: 2, b: 3}"},
        {"flow collections", "{a: [1, 2], b: {c: d}}", "{a: [1, 2], b: {c: d}}"},
        {"block collections", "a:\n  - 1\n  - 2\nb:\n  c: d\n", "{a: [1, 2], b: {c: d}}"},
        {"complex key", "? [a, b]\n: c\n", "{[a, b]: c}"},
        {"empty values are empty plain scalars", "a:\nb: ~\n", "{a: , b: ~}"},
        {"core tags resolve to their long form", "- !!str 1\n- !!map {a: b}\n",
         "[!<tag:yaml.org,2002:str> 1, !<tag:yaml.org,2002:map> {a: b}]"},
        {"local tags stay as written", "!Ref x", "!<!Ref> x"},
        {"tag on a key and a collection", "!k a: !m {b: c}", "{!<!k> a: !<!m> {b: c}}"},
        {"non-specific tag", "! 1", "!<!> 1"},
        {"alias stands for its anchor", "a: &x [1, {b: c}]\nd: *x\n", "{a: [1, {b: c}], d: [1, {b: c}]}"},
        {"a later anchor of the same name wins", "- &x 1\n- *x\n- &x 2\n- *x\n", "[1, 1, 2, 2]"},
        {"empty stream", "", "<null>"},
        {"comments only", "# just\n   # comments\n\n", "<null>"},
        {"byte order mark then nothing", "\xEF\xBB\xBF", "<null>"},
        {"explicit empty document", "---\n", ""},
        {"document end marker is one document", "a: 1\n...\n", "{a: 1}"},
        {"directives and explicit start", "%YAML 1.2\n---\na\n", "a"},
        {"escapes keep NUL inside a scalar", "\"a\\0b\"", std::string("\"a\0b\"", 5)},
    };
    // EXPECT rather than ASSERT lets every row run, and each mismatch is tagged with its case
    // name.
    for (const Case& c : cases) EXPECT_EQ(parse_shape(c.text), c.expected) << c.name;
}

TEST(YamlTree, AliasesShareTheAnchoredNode) {
    auto document = parse_yaml_document("a: &x {b: [1, 2]}\nc: *x\nd: *x\n");
    ASSERT_TRUE(document) << document.error().message();
    const auto entries = document->root().entries();
    ASSERT_EQ(entries.size(), 3u);
    // Compares pointers, not shapes: each alias resolves to the very node the anchor marked.
    EXPECT_EQ(entries[0].value, entries[1].value);
    EXPECT_EQ(entries[0].value, entries[2].value);
}

TEST(YamlTree, NodesKnowTheirLineAndCharacterColumn) {
    // Lines and columns start at 1. The last key is two characters of two bytes each, so its
    // value's column counts characters, not bytes.
    auto document = parse_yaml_document("a:\n  - b\n  - {c: d}\n\u00e9\u00e9: x\n");
    ASSERT_TRUE(document) << document.error().message();
    const YamlNode& root = document->root();
    const auto entries = root.entries();
    ASSERT_EQ(entries.size(), 2u);
    const auto at = [](const YamlNode& node) { return fmt::format("{}:{}", node.line(), node.column()); };
    EXPECT_EQ(at(root), "1:1");
    EXPECT_EQ(at(*entries[0].key), "1:1");
    EXPECT_EQ(at(*entries[0].value), "2:3");
    EXPECT_EQ(at(*entries[0].value->items()[0]), "2:5");
    EXPECT_EQ(at(*entries[0].value->items()[1]), "3:5");
    // The flow mapping "{c: d}" begins at column 5, and its key c sits one character later at
    // column 6.
    EXPECT_EQ(at(*entries[0].value->items()[1]->entries()[0].key), "3:6");
    EXPECT_EQ(at(*entries[1].value), "4:5");  // two characters of two bytes each before ": "
    // yaml_at appends the node's position to a message in the same "at line L column C" form that
    // the parser's errors use.
    EXPECT_EQ(yaml_at("bad", *entries[1].value), "bad at line 4 column 5");
}

// Opens depth brackets and closes as many, e.g. nested(3) is "[[[]]]", a flow sequence nested
// depth levels deep.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Builds "a0: &a0 [x, x, ...]" and each further level as `fan` aliases of the
// previous one: `levels` levels expand to fan^levels nodes.
std::string alias_bomb(int levels, int fan) {
    // For alias_bomb(2, 3) the text is "a0: &a0 [x, x, x]\na1: &a1 [*a0, *a0, *a0]\na2: &a2 [*a1,
    // *a1, *a1]\n".
    std::string text = "a0: &a0 [x";
    for (int i = 1; i < fan; ++i) text += ", x";
    text += "]\n";
    for (int level = 1; level <= levels; ++level) {
        // Each level is anchored under its own name and refers only to the level before it, so no
        // alias points into its own anchor.
        text += fmt::format("a{}: &a{} [*a{}", level, level, level - 1);
        for (int i = 1; i < fan; ++i) text += fmt::format(", *a{}", level - 1);
        text += "]\n";
    }
    return text;
}

TEST(YamlTree, ErrorsNameTheProblemAndWhere) {
    const std::string deep_anchor = "a: &x " + nested(100) + "\nb: " + std::string(40, '[') + "*x" +
                                    std::string(40, ']') + "\n";
    // In the nesting limit row, nested(kYamlMaxDepth + 1) opens 129 brackets, and the error points
    // at the 129th, at column 129, the first level past the limit.
    const Case cases[] = {
        {"second document", "a: 1\n---\nb: 2\n",
         "deserializing from YAML containing more than one document is not supported"},
        {"second empty document", "a\n---\n",
         "deserializing from YAML containing more than one document is not supported"},
        {"two explicit documents", "--- a\n--- b\n",
         "deserializing from YAML containing more than one document is not supported"},
        {"indentation", "a:\n  b: 1\n c: 2\n",
         "did not find expected key at line 3 column 2, while parsing a block mapping at line 1 column 1"},
        // The end of the stream counts as the start of a new line.
        {"unclosed flow sequence", "[a, b",
         "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 1"},
        {"tab indentation", "a:\n\tb: 1\n",
         "found character that cannot start any token at line 2 column 1, while scanning for the next token"},
        {"invalid UTF-8", "a: b\nc: \xFF\n", "invalid leading UTF-8 octet at line 2 column 4"},
        {"truncated UTF-8", "a: \xC3", "incomplete UTF-8 octet sequence at line 1 column 4"},
        // Encoding errors come with a byte offset, turned into a line and a
        // column counted as everywhere else.
        {"invalid UTF-8 after CR LF", "a: 1\r\nb: \xFF", "invalid leading UTF-8 octet at line 2 column 4"},
        {"invalid UTF-8 after a line separator", "- 'x\u2028y'\n- \u00e9\xFF",
         "invalid leading UTF-8 octet at line 3 column 4"},
        {"UTF-16 byte order mark",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         "invalid leading UTF-8 octet at line 1 column 1"},
        {"NUL byte", std::string("a: b\0c\n", 7), "control characters are not allowed at line 1 column 5"},
        {"binary",
         "\x7F"
         "ELF\x02\x01",
         "control characters are not allowed at line 1 column 1"},
        {"undefined alias", "a: *x\n", "found undefined alias at line 1 column 4"},
        {"alias inside its own anchor", "&a [1, *a]", "found an alias to a node that contains it at line 1 column 8"},
        {"nesting limit", nested(kYamlMaxDepth + 1), "nesting is deeper than 128 levels at line 1 column 129"},
        {"nesting limit through an alias", deep_anchor, "nesting is deeper than 128 levels at line 2 column 44"},
        // Levels 1 to 5 add 672588 nodes; the first alias of level 6 adds 597871 more.
        {"alias bomb", alias_bomb(9, 9), "aliases expand to more than 1000000 nodes at line 7 column 10"},
    };
    // The full message is compared, so both the wording and the reported position must match
    // exactly.
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.expected) << c.name;
}

TEST(YamlTree, LimitsLeaveOrdinaryDocumentsAlone) {
    // Exactly kYamlMaxDepth levels still parse, so the limit is inclusive; one level more fails,
    // as the error table shows.
    EXPECT_TRUE(parse_yaml_document(nested(kYamlMaxDepth)));
    // Five levels of nine expand to about 9^6 nodes, under the limit.
    EXPECT_TRUE(parse_yaml_document(alias_bomb(5, 9)));
    // A Compose file's usual use of anchors.
    EXPECT_EQ(parse_shape("x-env: &env {A: 1}\nservices:\n  web: {environment: *env}\n  db: {environment: *env}\n"),
              "{x-env: {A: 1}, services: {web: {environment: {A: 1}}, db: {environment: {A: 1}}}}");
}

struct ScalarCase {
    std::string text;  // a whole document holding one scalar
    YamlScalarType type;
    std::string described;
};

// Each row is a whole document holding one scalar. The test checks both the resolved type and the
// description used in messages, where strings appear quoted with escapes and other values appear
// in backticks.
TEST(YamlScalars, ResolveByTheCoreSchema) {
    using T = YamlScalarType;
    const ScalarCase cases[] = {
        {"abc", T::String, "string \"abc\""},
        {"'a\"b'", T::String, "string \"a\\\"b\""},
        {"~", T::Null, "null"},
        {"null", T::Null, "null"},
        {"Null", T::Null, "null"},
        {"NULL", T::Null, "null"},
        {"nULL", T::String, "string \"nULL\""},
        {"''", T::String, "string \"\""},  // quoted: never null
        {"true", T::Boolean, "boolean `true`"},
        {"False", T::Boolean, "boolean `false`"},
        {"TRUE", T::Boolean, "boolean `true`"},
        {"tRue", T::String, "string \"tRue\""},
        {"yes", T::String, "string \"yes\""},  // 1.1 booleans are texts
        {"on", T::String, "string \"on\""},
        {"\"true\"", T::String, "string \"true\""},
        {"1", T::Integer, "integer `1`"},
        {"-5", T::Integer, "integer `-5`"},
        {"+5", T::Integer, "integer `5`"},
        {"-0", T::Integer, "integer `0`"},
        {"007", T::Integer, "integer `7`"},
        {"0x1F", T::Integer, "integer `31`"},
        {"0o17", T::Integer, "integer `15`"},
        {"18446744073709551615", T::Integer, "integer `18446744073709551615`"},
        {"-9223372036854775808", T::Integer, "integer `-9223372036854775808`"},
        {"99999999999999999999", T::Integer, "integer `99999999999999999999`"},  // beyond 64 bits: as written
        {"0x", T::String, "string \"0x\""},
        {"-0x1", T::String, "string \"-0x1\""},
        {"1_000", T::String, "string \"1_000\""},
        {"12:30", T::String, "string \"12:30\""},  // no sexagesimal numbers
        {"'1'", T::String, "string \"1\""},
        {"1.5", T::Float, "floating point `1.5`"},
        {"1.", T::Float, "floating point `1.0`"},
        {".5", T::Float, "floating point `0.5`"},
        {"-1e3", T::Float, "floating point `-1000.0`"},
        {"1E-2", T::Float, "floating point `0.01`"},
        {"1e400", T::Float, "floating point `inf`"},
        {"-.inf", T::Float, "floating point `-inf`"},
        {".NaN", T::Float, "floating point `NaN`"},
        {"1e", T::String, "string \"1e\""},
        {"1.2.3", T::String, "string \"1.2.3\""},
        {".", T::String, "string \".\""},
        {"!!str 1", T::String, "string \"1\""},
        {"!!int 12", T::Integer, "integer `12`"},
        {"!!int abc", T::String, "string \"abc\""},  // text that does not fit the tag stays a string
        {"!!float 5", T::Float, "floating point `5.0`"},
        {"!!bool 'true'", T::Boolean, "boolean `true`"},
        {"!!null ''", T::Null, "null"},
        {"! 1", T::String, "string \"1\""},
        {"!custom 1", T::Integer, "integer `1`"},  // local tags are looked through
        {"!custom '1'", T::String, "string \"1\""},
        {"|\n  1\n", T::String, "string \"1\\n\""},
    };
    // ASSERT inside the loop stops at the first row that fails to parse, since the later checks
    // need its root.
    for (const ScalarCase& c : cases) {
        auto document = parse_yaml_document(c.text);
        ASSERT_TRUE(document) << c.text << ": " << document.error().message();
        EXPECT_EQ(yaml_scalar_type(document->root()), c.type) << c.text;
        EXPECT_EQ(describe_yaml_node(document->root()), c.described) << c.text;
    }
}

TEST(YamlScalars, ValuesMatchTheirType) {
    // Nine items, one per getter case; the indexes below refer to this order.
    auto document = parse_yaml_document("[abc, true, 42, -7, 2.5, ~, '', 99999999999999999999, !t x]");
    ASSERT_TRUE(document) << document.error().message();
    const auto items = document->root().items();
    // Each getter returns an empty optional when the node's type differs: the boolean item yields
    // no string, and the string item yields no boolean.
    EXPECT_EQ(yaml_string(*items[0]), "abc");
    EXPECT_FALSE(yaml_string(*items[1]));
    EXPECT_EQ(yaml_bool(*items[1]), true);
    EXPECT_FALSE(yaml_bool(*items[0]));
    ASSERT_TRUE(yaml_integer(*items[2]));
    // Integers come back as a magnitude plus a negative flag, so -7 is magnitude 7 with negative
    // set.
    EXPECT_EQ(yaml_integer(*items[2])->magnitude, 42u);
    EXPECT_FALSE(yaml_integer(*items[2])->negative);
    EXPECT_TRUE(yaml_integer(*items[3])->negative);
    EXPECT_EQ(yaml_integer(*items[3])->magnitude, 7u);
    EXPECT_FALSE(yaml_integer(*items[4]));
    EXPECT_EQ(yaml_float(*items[4]), 2.5);
    EXPECT_FALSE(yaml_float(*items[2]));  // an integer is not a float
    EXPECT_TRUE(is_yaml_null(*items[5]));
    EXPECT_FALSE(is_yaml_null(*items[6]));
    EXPECT_EQ(yaml_string(*items[6]), "");
    EXPECT_FALSE(yaml_integer(*items[7]));  // too large to hold
    EXPECT_EQ(yaml_string(*items[8]), "x");
    // The tag on "!t x" leaves the string value as x, but is_yaml_tagged reports it.
    EXPECT_TRUE(is_yaml_tagged(*items[8]));
    EXPECT_FALSE(is_yaml_tagged(*items[0]));
    // The root is a sequence, so asking it for a string yields nothing.
    EXPECT_FALSE(yaml_string(document->root()));
}

TEST(YamlScalars, TagsCountOnlyWhenTheyAreNotCoreTags) {
    // Six items: a core short tag, the non-specific "!", a local tag, a full-form non-core tag, a
    // core tag on a collection, and no tag.
    auto document = parse_yaml_document("[!!str a, ! b, !local c, !<tag:example.com,2000:x> d, !!map {}, e]");
    ASSERT_TRUE(document) << document.error().message();
    const auto items = document->root().items();
    // Only the local tag and the non-core full-form tag count as tagged.
    const bool expected[] = {false, false, true, true, false, false};
    // The index is streamed so that a failure names which item broke.
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(is_yaml_tagged(*items[i]), expected[i]) << i;
}

TEST(YamlDescribe, CollectionsAndTheNullRoot) {
    // The empty stream parses to the null root. yaml_invalid_type names the node's kind and then
    // the expected-type text that the caller passes.
    auto empty = parse_yaml_document("");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(is_yaml_null(empty->root()));
    EXPECT_EQ(yaml_invalid_type(empty->root(), "struct MessageFile"),
              "invalid type: null, expected struct MessageFile");
    auto document = parse_yaml_document("[[1], {a: b}]");
    ASSERT_TRUE(document);
    // These messages name sequences "sequence" and mappings "map".
    EXPECT_EQ(yaml_invalid_type(*document->root().items()[0], "a string"), "invalid type: sequence, expected a string");
    EXPECT_EQ(yaml_invalid_type(*document->root().items()[1], "field identifier"),
              "invalid type: map, expected field identifier");
}

TEST(YamlFind, FirstEntryWithThatStringKey) {
    // A tagged key b comes before a plain b, and a plain integer key 1 comes before a quoted '1'.
    auto document = parse_yaml_document("{a: 1, !t b: 2, b: 3, 1: one, '1': quoted}");
    ASSERT_TRUE(document) << document.error().message();
    const YamlNode& root = document->root();
    const auto text_of = [&](std::string_view key) {
        const YamlNode* value = find_yaml_value(root, key);
        return value == nullptr ? std::string("<none>") : std::string(value->text());
    };
    EXPECT_EQ(text_of("a"), "1");
    EXPECT_EQ(text_of("b"), "2");       // the tag on the key is looked through; the first of two wins
    EXPECT_EQ(text_of("1"), "quoted");  // the plain 1 is an integer key
    EXPECT_EQ(text_of("A"), "<none>");  // exact comparison
    // Given a scalar rather than a mapping, the lookup returns nullptr rather than failing.
    EXPECT_EQ(find_yaml_value(*root.entries()[0].value, "a"), nullptr);  // not a mapping
}

}  // namespace
}  // namespace kilnar
