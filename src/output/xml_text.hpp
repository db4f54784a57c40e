#pragma once
// Text as the XML reports (JUnit, Checkstyle) write it: every piece of text
// that comes from a finding, a file name or an error goes through
// append_xml_text, so that the document is well-formed XML 1.0 in UTF-8
// whatever the text holds.
#include <string>
#include <string_view>

namespace kilnar {

// Appends `text` escaped for element content and for attribute values in
// either kind of quotes:
// - "&", "<", ">", '"' and "'" as the predefined entities;
// - tab, line feed and carriage return as character references, which
//   attribute values keep (a parser turns them into blanks when written as
//   they stand);
// - every other control character (C0, DEL and C1), which XML cannot carry
//   or should not, as visible text, "\x1b" for ESC, as the line reports show
//   them;
// - a byte that is not part of valid UTF-8, and U+FFFE and U+FFFF, which are
//   no XML characters, as U+FFFD.
// Everything else is written as it stands.
void append_xml_text(std::string& out, std::string_view text);

// The XML declaration every XML report begins with.
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

}  // namespace kilnar
