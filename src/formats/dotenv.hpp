#pragma once
// A reader for dotenv files (the ".env" beside a Compose file), as the
// common dotenv dialect writes them:
//
//   # a comment line
//   NAME=value             unquoted: trimmed; " #" starts a comment
//   export NAME=value      "export " before the name is dropped
//   NAME='literal'         single quotes: taken as written, may span lines
//   NAME="a\nb"            double quotes: \n \r \t \\ \" \$ escapes, may span lines
//   NAME=                  an empty value
//
// A name is a run of ASCII letters, digits, "_", "." and "-" not starting
// with a digit. A line that is not an entry (no "=", a bad name, an
// unterminated quote, text after a closing quote) is rejected and reading
// goes on with the next line. Values are not interpolated: "${X}" stays as
// written. Positions are 1-based line numbers of the text.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

struct DotenvEntry {
    std::string name;
    std::string value;

    friend bool operator==(const DotenvEntry&, const DotenvEntry&) = default;
};

struct DotenvFile {
    std::vector<DotenvEntry> entries;         // in file order; a name may repeat
    std::vector<std::size_t> rejected_lines;  // lines that were not entries
};

DotenvFile parse_dotenv(std::string_view text);

}  // namespace kilnar
