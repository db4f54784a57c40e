#pragma once
// Whether the `cd` commands of a RUN script leave it standing in a directory
// it changed into. A subshell that begins with a `cd` (`(cd dir && make)`,
// `$(cd dir && pwd)`) ends with its parentheses, every `cd` in it too; a
// directory the script goes back out of (`cd -`, `cd /` after it, `cd ..`
// back to where it began) or removes with `rm` is not where the script's
// later commands were meant to run.
//
// Offsets are bytes of the script passed in. Typical use:
//     std::vector<DirectoryChange> changes;  // each `cd` and the word after it
//     if (const auto directory = changed_directory_at_end(script, changes)) ...
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kilnar {

// One `cd` of a script: where its word stands, the word after it as written
// (quotes kept), and the offset just past that word.
struct DirectoryChange {
    std::size_t offset = 0;
    std::string_view operand;
    std::size_t end = 0;
};

// The directory the script stands in at its end when a `cd` entered it: after
// the `cd`s outside such subshells are followed in order (`cd -` going back
// to the directory before the last one), the directory one of them entered
// when no `rm` after that `cd` removes it or one above it; none otherwise.
// A `cd /` counts as entering "/" unless it leaves a directory entered
// before. The directory is absolute, relative to where the RUN began, or
// under a variable, which is spelt `$NAME` however it was written
// (`"${t}"`, `$t`). `changes` come in script order.
std::optional<std::string> changed_directory_at_end(std::string_view script, std::span<const DirectoryChange> changes);

}  // namespace kilnar
