#pragma once
// The here-documents of one instruction: its `<<` operators, found in its
// logical text, then their bodies, read from the source lines after it.
// Spans and line numbers are the source text's.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parser/logical_text.hpp"
#include "parser/records.hpp"
#include "parser/source_lines.hpp"

namespace kilnar {

// A here-document while it is read: its delimiter and body are texts of
// their own until the parser keeps them.
struct HeredocReading {
    Heredoc heredoc;
    std::string delimiter;
    std::string body;
};

// The here-document operators of an instruction's logical text, in order;
// bodies are not read yet.
std::vector<HeredocReading> scan_heredoc_operators(const LogicalText& logical, char escape);

struct HeredocBodies {
    std::size_t next_line = 0;              // where the instruction scan resumes
    std::uint64_t end = 0;                  // the instruction's new end
    std::vector<std::size_t> unterminated;  // indexes of unterminated here-documents
};

// Reads each body from `first_line` on; `current_end` is the instruction's end
// before its here-documents.
HeredocBodies read_heredoc_bodies(std::vector<HeredocReading>& heredocs, const SourceLines& lines,
                                  std::size_t first_line, std::uint64_t current_end);

}  // namespace kilnar
