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
//     if (ends_in_changed_directory(script, changes)) ...
#include <cstddef>
#include <span>
#include <string_view>

namespace kilnar {

// One `cd` of a script: where its word stands, the word after it as written
// (quotes kept), and the offset just past that word.
struct DirectoryChange {
    std::size_t offset = 0;
    std::string_view operand;
    std::size_t end = 0;
};

// True when, after the `cd`s outside such subshells are followed in order
// (`cd -` going back to the directory before the last one), the script
// stands in a directory one of them entered and no `rm` after that `cd`
// removes the directory or one above it. A `cd /` counts as entering "/"
// unless it leaves a directory entered before. `changes` come in script
// order.
bool ends_in_changed_directory(std::string_view script, std::span<const DirectoryChange> changes);

}  // namespace kilnar
