#pragma once
// Edits of a Dockerfile's text for the fixes of findings: insertions after a
// text found in an instruction's `raw`, replacements of a span, removal of a
// whole instruction. Offsets are bytes of the whole source text, as Span's.
//
// Typical use:
//     if (auto at = raw_text_end(run, "yum install"))
//         finding = std::move(finding).with_fix(safe_fix("Add -y", {insertion(*at, " -y")}));
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/records.hpp"
#include "records/fix.hpp"

namespace kilnar {

Fix safe_fix(std::string title, std::vector<FixEdit> edits);
Fix unsafe_fix(std::string title, std::vector<FixEdit> edits);

FixEdit insertion(std::uint64_t offset, std::string text);
FixEdit replacement(const Span& span, std::string text);

// The source offset just past each occurrence of `text` in the instruction's
// `raw` text, in order (byte for byte).
std::vector<std::uint64_t> raw_text_ends(const Instruction& instruction, std::string_view text);

// Insertions of `text` after each occurrence of any of `commands` in the
// instruction's `raw` text, in text order, once per place. A command given
// with a trailing blank ("zypper in ") must be followed by one, and `text`
// goes before that blank.
std::vector<FixEdit> insertions_after(const Instruction& instruction, std::span<const std::string_view> commands,
                                      std::string_view text);

// An edit that removes the instruction: from its line's start when only
// blanks stand before it, through the line feed that ends it when only
// blanks follow it. None for an instruction with here-documents, whose
// bodies follow it.
std::optional<FixEdit> instruction_removal(std::string_view source, const Instruction& instruction);

// An edit that removes the span and the blanks after it on its line.
FixEdit removal_with_blanks(std::string_view source, const Span& span);

}  // namespace kilnar
