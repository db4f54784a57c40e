// Text in the XML reports: markup, line breaks, controls, invalid UTF-8 and
// the two non-characters XML forbids, each as the reports write it.
#include "output/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kilnar {
namespace {

std::string escaped(std::string_view text) {
    std::string out;
    append_xml_text(out, text);
    return out;
}

TEST(XmlText, EveryKindOfCharacter) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain words, long enough for a block", "plain words, long enough for a block"},
        {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;"},
        // Attribute values keep line breaks and tabs only as references.
        {"one\ntwo\r\n\tthree", "one&#10;two&#13;&#10;&#9;three"},
        // XML 1.0 cannot carry most controls at all: they are shown.
        {"x\x1b[31my", "x\\x1b[31my"},
        {std::string("nul\0!", 5), "nul\\x00!"},
        {"del\x7f, next line\u0085", "del\\x7f, next line\\x85"},
        // Invalid UTF-8 and the non-characters U+FFFE, U+FFFF.
        {"bad\xff byte, cut \xe2\x80", "bad\uFFFD byte, cut \uFFFD\uFFFD"},
        {"\uFFFE\uFFFF", "\uFFFD\uFFFD"},
        // Other non-ASCII text stands as it is, past a block of sixteen bytes too.
        {"caf\u00e9 \U0001F4AC and some more text \u00e9", "caf\u00e9 \U0001F4AC and some more text \u00e9"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.expected) << c.text;
}

TEST(XmlText, AppendsToWhatIsThere) {
    std::string out = "<a b=\"";
    append_xml_text(out, "1 < 2");
    EXPECT_EQ(out, "<a b=\"1 &lt; 2");
}

}  // namespace
}  // namespace kilnar
