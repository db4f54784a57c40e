#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "parser/logical_text.hpp"
#include "parser/records.hpp"
#include "parser/source_lines.hpp"

namespace kilnar {

// The here-document operators of an instruction's logical text, in order;
// bodies are not read yet.
std::vector<Heredoc> scan_heredoc_operators(const LogicalText& logical, const SourceLines& lines, char escape);

struct HeredocBodies {
    std::size_t next_line = 0;          // where the instruction scan resumes
    std::uint64_t end = 0;              // the instruction's new end
    std::vector<std::size_t> unterminated;  // indexes of unterminated here-documents
};

// Reads each body from `first_line` on; `current_end` is the instruction's end
// before its here-documents.
HeredocBodies read_heredoc_bodies(std::vector<Heredoc>& heredocs, const SourceLines& lines, std::size_t first_line,
                                  std::uint64_t current_end);

}  // namespace kilnar
