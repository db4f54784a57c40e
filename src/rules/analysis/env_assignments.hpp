#pragma once
// The name and value pairs an ENV or ARG instruction sets, read from its words.
#include <string_view>
#include <vector>

#include "parser/records.hpp"

namespace kilnar {

// Views into the words' values: valid while the instruction is.
struct EnvAssignment {
    std::string_view key;    // the name as written, quotes removed
    std::string_view value;  // the value as written, quotes removed; may be empty
    Span span;               // the word the pair comes from (the value word in the "NAME value" form)

    friend bool operator==(const EnvAssignment&, const EnvAssignment&) = default;
};

// The pairs of an ENV or ARG instruction, in word order, from the words'
// unquoted values (no variable expansion). When the first word holds "=",
// every word holding "=" is a pair split at its first "="; otherwise the first
// two words are one pair "NAME value" (later words ignored); a lone word
// without "=" gives none.
std::vector<EnvAssignment> env_assignments(const WordList& words);

}  // namespace kilnar
