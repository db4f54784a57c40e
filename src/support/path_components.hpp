#pragma once
// Paths compared component by component: the root "/" of an absolute path,
// then its names; "." is kept only as the first component of a relative
// path, and repeated or trailing slashes do not count.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kilnar {

std::vector<std::string_view> path_components(std::string_view path);

// Whether `path` is only names between single slashes, after a leading
// slash when absolute: no ".", ".." or empty component, no slash at the
// end ("/" alone is not). Such a text is lexically normal, and cutting it
// as text agrees with doing so component by component.
bool has_only_names(std::string_view path);

// Negative, zero or positive as `a` sorts before, with or after `b`: the
// root sorts before any name, names compare as byte strings, and a path
// sorts before the longer paths it begins.
int compare_path_components(std::string_view a, std::string_view b);

// The text of `path` after the components of `dir`, as written from its
// first remaining component to the end of its last ("/x/a//b/." below "/x"
// gives "a//b"); none unless `path` has every component of a
// non-empty `dir` and more.
std::optional<std::string_view> path_below(std::string_view path, std::string_view dir);

// The components of `path` after those of `dir`, joined with "/" ("/x/a//b/."
// below "/x" gives "a/b"; "" when they are the same); none unless `path`
// starts with every component of `dir`. Read in place, without building a
// list of components.
std::optional<std::string> components_below(std::string_view path, std::string_view dir);

}  // namespace kilnar
