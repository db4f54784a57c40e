#pragma once
// The display path and the finding fingerprints that the JSON and SARIF
// reports and the baseline share.
//
// A fingerprint is "sha256:" and 64 lowercase hexadecimal digits: the
// SHA-256 of "kilnar-fingerprint-v3" followed by these pieces, each preceded
// by a NUL byte:
//   1. the rule identifier;
//   2. the message, its words joined by single blanks, with the number after
//      each word "line" left out (a message may quote the line of another
//      instruction, which moves with every edit above it);
//   3. the file's path relative to its repository root, or "<stdin>";
//   4. the SHA-256 (64 lowercase hexadecimal digits) of the text of the lines
//      the finding covers, from its line to its end line, its words joined by
//      single blanks; empty for a finding about the whole file (line 0);
//   5. the occurrence number (from 1, in decimal) among the findings of the
//      file whose four pieces above are equal, in their order.
// Line and column numbers are not hashed, so moving a finding's lines or
// editing other lines keeps it, and editing its own lines changes it.
// Severity and gribe text are left out, so overriding a severity or
// rewording a gribe keeps every accepted finding accepted. The text of the
// covered lines is hashed once per distinct range, so the findings of one
// long instruction do not each hash it again.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/finding.hpp"
#include "support/sha256.hpp"

namespace kilnar {

// The path relative to the current directory when it is absolute and lies
// below it (compared component by component), else as given; invalid UTF-8
// becomes U+FFFD. A backslash stays: on this platform it is part of a file
// name. The current directory is read on every call with an absolute path.
std::string display_path(const std::filesystem::path& path);

// The fingerprints of one file's findings, in their order, as digests.
// `path` is the file's path relative to its repository root ("<stdin>" for
// standard input, support/repository_root.hpp), `text` the text the findings
// were found in.
std::vector<Sha256Digest> finding_fingerprints(std::string_view path, std::span<const Finding> findings,
                                               std::string_view text);

// "sha256:" and the digest in lowercase hexadecimal.
std::string fingerprint_text(const Sha256Digest& digest);

// The message as fingerprints hash it (piece 2 above).
std::string fingerprint_message(std::string_view message);

}  // namespace kilnar
