#pragma once
// Whether a script removes a path with `rm`, as the cache checks' cleanup
// tests ask. The answer is for the whole script; no offsets are handed out.
#include <string_view>

namespace kilnar {

// True when some segment (split at every "&", ";", "|", quotes ignored) has a
// word whose last "/" component is "rm" followed by a word that, stripped of
// surrounding quotes and trailing ")", "," and backslashes, is `path`, a path
// below it ("path/...") or the path with a wildcard ("path*"). Only the first
// "rm" of a segment counts, and its command position is not checked.
bool removes_path(std::string_view script, std::string_view path);

// True when an `rm` read as for removes_path has an operand that is `path`
// or a directory above it ("dir", "dir/", or "dir/*" for a path below dir):
// after it the path no longer exists. Operands below the path, and "/"
// itself, do not count.
bool removes_path_or_parent(std::string_view script, std::string_view path);

}  // namespace kilnar
