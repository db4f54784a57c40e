#pragma once
// Where a script runs a file it downloaded: through an interpreter
// (`sh /tmp/x.sh`, `sudo -E python3 x.py`) or directly by its path (`./x.sh`,
// `"/opt/x.sh"`). The two shapes, for one file name N (compared ignoring case):
//
//   interpreter: (?im)(?:^\s*RUN\s+|[;&|]\s*|\n\s*)(?:sudo(?:\s+-\S+)*\s+)?
//                (?:(?:/usr/bin/)?env(?:\s+(?:-\S+|NAME=\S+))*\s+)?INTERPRETER
//                (?:\s+-\S+)*\s+["']?(?:[^\s"']*/)?N["']?
//   direct:      (?im)(?:^\s*RUN\s+|[;&|]\s*|\n\s*)["']?(?:\./|[^\s"']*/)N["']?(?:\s|$)
//
// The execution of N begins at the first interpreter match; without one, at the
// first direct match that is no URL (holds no "://"), taking the direct
// matches one after the other without overlap.
//
// A command that only checks a file's syntax runs nothing in it: `sh -n N`,
// `bash -xn N`, `php -l N`, `perl -c N` and `ruby -wc N` are no execution
// (their interpreter words are blanked before the shapes are searched).
//
// A stage may have hundreds of pending downloads, so one pass over a script
// answers for a whole set of names: it finds the command heads once and looks
// the words after them up in the set.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kilnar {

// A multiset of file names to look for in scripts.
class FileNameSet {
public:
    // The key under which `script_execution_offsets` reports `name`: names
    // that differ only in ASCII case share one, since they match alike.
    static std::string key_of(std::string_view name);

    // Empty names are never added: an empty name matches no execution.
    void add(std::string_view name);
    // Removes one occurrence added before.
    void remove(std::string_view name);
    bool empty() const { return plain_.empty() && other_.empty(); }

private:
    friend class ExecutionScan;

    // Lower-cased ASCII names without blanks, quotes or path separators: the
    // single pass finds these. Counts per name and per name length.
    std::unordered_map<std::string, std::size_t> plain_;
    std::vector<std::size_t> plain_lengths_;
    // Every other name, as written, with its count: each is searched alone.
    std::map<std::string, std::size_t, std::less<>> other_;
};

// Whether `script` (ASCII only) may execute the plain name `name` (lower
// case): false only when it surely does not, by a look at each copy of the
// name, which spares the pass over a long script that downloads a file and
// only unpacks or moves it.
bool may_execute_plain_name(std::string_view script, std::string_view name);

// For each name of `names` that `script` executes, the offset where its first
// execution begins, by `FileNameSet::key_of`.
std::unordered_map<std::string, std::size_t> script_execution_offsets(std::string_view script,
                                                                      const FileNameSet& names);

// `script` with the interpreter word of each syntax-only command (see above)
// blanked, offsets kept; nothing when it has none.
std::optional<std::string> without_syntax_checks(std::string_view script);

// The same for one name, by searching the two patterns above: the plain
// form of the pass, for tests.
std::optional<std::size_t> script_execution_offset_by_patterns(std::string_view script, std::string_view name);

}  // namespace kilnar
