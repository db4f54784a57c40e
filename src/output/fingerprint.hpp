#pragma once
// The display path and the finding fingerprint that the JSON and SARIF
// reports and the baseline share.
//
// A fingerprint is "sha256:" and 64 lowercase hexadecimal digits: the
// SHA-256 of "kilnar-fingerprint-v2" followed by the display path, rule,
// line, column, end line, end column and message, each preceded by a NUL
// byte (numbers in decimal, the message's words joined by single blanks).
// Severity and gribe text are left out, so overriding a severity or
// rewording a gribe keeps every accepted finding accepted.
#include <filesystem>
#include <string>
#include <string_view>

#include "rules/finding.hpp"

namespace kilnar {

// The path relative to the current directory when it is absolute and lies
// below it (compared component by component), else as given; invalid UTF-8
// becomes U+FFFD and every backslash a forward slash. The current directory
// is read on every call with an absolute path.
std::string display_path(const std::filesystem::path& path);

// The fingerprint of `finding` in the report whose file name is `file`.
std::string finding_fingerprint(std::string_view file, const Finding& finding);

// The same for a display path already computed, for callers that
// fingerprint every finding of one report.
std::string fingerprint_at_display_path(std::string_view display, const Finding& finding);

}  // namespace kilnar
