#pragma once
// Which text of a script, or of an instruction's `raw` text, can hold
// commands: copies with comment lines, multi-line arrays and the line breaks
// that start no command blanked.
//
// Masking blanks text that must not count as commands while keeping every
// byte offset: masked bytes become spaces, carriage returns and line feeds
// stay, a multi-byte character becomes as many spaces as it had bytes. So
// lines, columns and offsets computed on a masked copy hold for the original.
//
// Typical use before a search in `raw`:
//     std::string masked = mask_comment_lines(mask_shell_arrays(instruction.raw));
//     blank_continued_line_breaks(masked, instruction);
#include <cstddef>
#include <string>
#include <string_view>

#include "parser/records.hpp"

namespace kilnar {

// The text with every comment line blanked from its "#" to its end: a line
// whose first non-white-space character is "#" but that does not begin with
// "#!". A "#" after other text on the line is not a comment here.
std::string mask_comment_lines(std::string_view text);

// The text with every multi-line array assignment blanked: `name=(` through
// the ")" that is the first non-blank character of a later line. One-line
// arrays (`pkgs=(a b)`) are left alone.
std::string mask_shell_arrays(std::string_view text);

// Blanks each escaped line break of [from, to) of `text` in place: a line
// feed (with a carriage return before it) after an odd run of backslashes,
// and that last backslash. A line that such a break continues does not
// start a command, as the shell reads the two lines as one.
void blank_escaped_line_breaks(std::string& text, std::size_t from = 0, std::size_t to = std::string::npos);

// `script` as the command-position tests read it, of the same length: its
// multi-line arrays masked and its escaped line breaks blanked. Both need a
// line feed, so a script without one is itself (no copy); otherwise the
// result views the masked copy put into `storage`.
std::string_view script_command_text(std::string_view script, std::string& storage);

// Blanks, in place, the line breaks of an instruction's `raw` text (or a copy
// of it masked as above, same length) that do not start a new command: each
// line feed that continues the instruction, with the escape character and
// blanks before it, which turns comment and empty lines inside the
// continuation into blank stretches; and each escaped line break of a
// here-document body. What stays is a line feed that opens a here-document
// body's line: a script's line starts there. So "^" (multi-line) matches
// only where a command may begin, and a word after a continued line break
// follows the text before it as it would on one line: the continued
// `apk add \ go` (backslash, line feed) reads as `apk add    go`.
void blank_continued_line_breaks(std::string& raw, const Instruction& instruction);

// Turns, in place, each line feed of a text whose continued line breaks are
// blanked (as above) into the ";" it stands for, unless "&&", "||" or "|"
// (blanks between) leaves the command open there: a search that stops at
// ";" then stops at the end of a here-document body's command too. Offsets
// hold; the text is no longer one to count lines in.
void line_feeds_as_separators(std::string& text);

}  // namespace kilnar
