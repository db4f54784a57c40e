#pragma once
// The script a RUN instruction runs: its `arguments_without_flags`, then for
// each here-document in order a line feed and the body. The arguments are the
// script's beginning, so an offset below their size is one into them too.
// A body's lines are lines of the script: a line feed ends a command there
// as ";" would (see command_segments), and a line continued with a backslash
// reads on into the next, its escaped line break blanked (same length, so
// every offset holds).
//
// Typical use:
//     const RunScriptView script(run);
//     if (script_invokes_command(script.text(), curl)) ...
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parser/records.hpp"

namespace kilnar {

// The script a RUN instruction runs: its `arguments_without_flags`, then for
// each here-document in order a line feed and the body, escaped line breaks
// blanked.
std::string run_script_text(const Instruction& run);

// `run_script_text(run)` without the copy where there is nothing to join:
// a view of the arguments when the RUN has no here-document.
class RunScriptView {
public:
    explicit RunScriptView(const Instruction& run);

    std::string_view text() const { return joined_ ? std::string_view(*joined_) : arguments_; }

    // The bytes of `part`, a view into text() without a line feed (such as a
    // word), as a view into the instruction's own texts, which outlives this.
    std::string_view lasting_view(std::string_view part) const;

private:
    const Instruction* run_;
    std::string_view arguments_;
    std::optional<std::string> joined_;  // only with here-documents
};

// Where a finding about the command that holds `part` stands when `part`
// lies in a here-document body: the span of its line in the file, leading
// blanks left out. `part` is a view into one of the instruction's own texts
// (as lasting_view gives). Nothing when it lies in the arguments, where the
// RUN's own location applies.
std::optional<Span> run_script_line_span(std::string_view source, const Instruction& run, std::string_view part);

// The same for the byte at `offset` of `run_script_text(run)`.
std::optional<Span> run_script_line_span(std::string_view source, const Instruction& run, std::size_t offset);

// The same for the first place in `run_script_text(run)` that holds one of
// `needles` (nothing when none does): where a finding about the command a
// search of the RUN's `arguments` found stands. Only a RUN with a
// here-document is searched.
std::optional<Span> run_script_line_span_of_first(std::string_view source, const Instruction& run,
                                                  std::span<const std::string_view> needles);

// Whether `run_script_text(run)` holds `text` (which has no line feed, so it
// cannot span a join), without building the script.
bool run_script_holds(const Instruction& run, std::string_view text);

}  // namespace kilnar
