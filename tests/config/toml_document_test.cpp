/*
 * Tests TomlDocument::parse and the TomlNode view over its result: error messages, nesting limits,
 * entry order and value accessors. parse_error expects the parse to fail and returns its message,
 * recording a test failure if the text parses. Messages carry a line and column but never echo the
 * source line or raw control bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/toml_document.hpp"

namespace kilnar {
namespace {

std::string parse_error(std::string_view text) {
    auto document = TomlDocument::parse(text);
    EXPECT_FALSE(document.ok()) << text;
    // On an unexpected success it returns an empty string, so the caller's comparison also fails
    // and error() is never called on a successful Result.
    return document.ok() ? std::string() : document.error().message();
}

TEST(TomlDocument, SyntaxErrorsGiveLineAndColumnWithoutSourceLines) {
    // Column 5 is just past the end of "b = ", where the missing value should start.
    EXPECT_EQ(parse_error("a = 1\nb = "),
              "TOML parse error at line 2, column 5: Error while parsing key-value pair: encountered end-of-file");
    EXPECT_EQ(parse_error("a = 1\na = 2"),
              "TOML parse error at line 2, column 5: Error while parsing key-value pair: cannot redefine existing "
              "integer 'a'");
    // The offending line is long; only a position and a short description come back.
    const std::string long_line = "x = " + std::string(5000, '1') + "zz\n";
    const std::string message = parse_error(long_line);
    EXPECT_TRUE(message.starts_with("TOML parse error at line 1, column ")) << message;
    // With a 5000-digit line, the 400-character cap and the absent run of ones show the message
    // does not copy the line.
    EXPECT_LT(message.size(), 400u);
    EXPECT_EQ(message.find("11111111111111111111111111111111111111111111"), std::string::npos) << message;
}

TEST(TomlDocument, BinaryInputAndControlCharactersStayOutOfMessages) {
    // Ten bytes with NUL and other control bytes; passing the length keeps the embedded NULs in
    // the string.
    const std::string binary(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0",
        10);
    const std::string message = parse_error(binary);
    EXPECT_TRUE(message.starts_with("TOML parse error at line 1, column 1: ")) << message;
    // Every byte must be at least 0x20, so no control character, tab or newline reaches the
    // message.
    for (char c : message) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << message;
    // A quoted key holding an escape character is named with the character escaped.
    const std::string redefined = parse_error("\"\\u001b[31mk\" = 1\n\"\\u001b[31mk\" = 2\n");
    EXPECT_EQ(redefined.find('\x1b'), std::string::npos) << redefined;
    EXPECT_NE(redefined.find("[31mk"), std::string::npos) << redefined;
}

TEST(TomlDocument, DeepNestingIsRefusedBeforeItCanExhaustTheStack) {
    std::string keys;
    // Each "a." is two characters, so the n-th dot sits at column 2n.
    for (std::size_t i = 0; i < 60000; ++i) keys += "a.";
    // The 10000th dot is the first past the limit of 9999, at column 2 × 10000 = 20000.
    EXPECT_EQ(parse_error(keys + "b = 1"),
              "TOML parse error at line 1, column 20000: keys are joined with dots more than 9999 times; the document "
              "nests too deeply");
    // The opening "[" of the table header shifts the same dot to column 20001.
    EXPECT_EQ(parse_error("[" + keys + "b]").substr(0, 40), "TOML parse error at line 1, column 20001");
    // A hundred thousand opening brackets trip the separate limit on nested value depth.
    EXPECT_TRUE(parse_error("a = " + std::string(100000, '[')).find("nested value depth") != std::string::npos);
    // Dots inside strings, comments and numbers do not count.
    std::string many_numbers = "x = [";
    // The floats, the comment and string of 20000 dots each, and the fractional-second datetime
    // hold far more than 9999 dots, yet the document parses, so only dots that join keys count.
    for (std::size_t i = 0; i < 12000; ++i) many_numbers += "1.5, ";
    many_numbers += "]\n# " + std::string(20000, '.') + "\ns = \"" + std::string(20000, '.') + "\"\n";
    many_numbers += "t = 1979-05-27T07:32:00.25Z\n";
    EXPECT_TRUE(TomlDocument::parse(many_numbers).ok());
    // 1.2.3 is read as a dotted key of three parts below a three-part table header.
    EXPECT_TRUE(TomlDocument::parse("[tool.kilnar.overrides]\n1.2.3 = 'x'").ok());
}

TEST(TomlDocument, TablesListEntriesInDocumentOrder) {
    auto document = TomlDocument::parse("zeta = 1\n[beta]\nx = 1\n[alpha]\ny = 2\n[beta.inner]\n");
    ASSERT_TRUE(document.ok());
    std::vector<std::string> keys;
    // entries() lists only the root's direct keys, in the order they first appear, so beta.inner
    // shows up under beta and not here.
    for (const auto& entry : document->root().entries()) keys.emplace_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "beta", "alpha"}));
    const auto beta = document->root().find("beta");
    ASSERT_TRUE(beta.has_value());
    EXPECT_TRUE(beta->is_table());
    EXPECT_FALSE(document->root().find("gamma").has_value());
}

TEST(TomlDocument, ValueKinds) {
    auto document = TomlDocument::parse(
        "s = 'x'\ni = -3\nf = 1.5\nb = true\nd = 1979-05-27\nt = 07:32:00\ndt = 1979-05-27T07:32:00Z\n"
        "a = [1, 'two']\nit = {k = 'v'}\n");
    ASSERT_TRUE(document.ok());
    const TomlNode root = document->root();
    EXPECT_EQ(root.find("s")->string(), "x");
    EXPECT_EQ(root.find("i")->integer(), -3);
    EXPECT_EQ(root.find("f")->floating(), 1.5);
    EXPECT_TRUE(root.find("b")->boolean());
    // Dates, times and datetimes share one kind and come back as their text.
    EXPECT_EQ(root.find("d")->kind(), TomlNode::Kind::DateTime);
    EXPECT_EQ(root.find("d")->date_time_text(), "1979-05-27");
    EXPECT_EQ(root.find("t")->date_time_text(), "07:32:00");
    EXPECT_EQ(root.find("dt")->date_time_text(), "1979-05-27T07:32:00Z");
    const auto items = root.find("a")->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].string(), "two");
    EXPECT_EQ(root.find("it")->find("k")->string(), "v");
}

}  // namespace
}  // namespace kilnar
