#pragma once
// The records the parser produces. All texts are owned copies, except that a
// diagnostic references its code and any fixed message; offsets are
// byte offsets into the whole source text, half-open; lines and columns are
// 1-based, columns counted in bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/compact_text.hpp"

namespace kilnar {

struct Span {
    std::uint64_t start_offset = 0;
    std::uint64_t start_line = 0;
    std::uint64_t start_column = 0;
    std::uint64_t end_offset = 0;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

struct ParserDirective {
    std::string name;   // ASCII lower-cased: syntax, escape or check
    std::string value;  // trimmed text after the first '='
    Span span;          // from '#' to the end of the line's content

    friend bool operator==(const ParserDirective&, const ParserDirective&) = default;
};

struct ParseDiagnostic {
    CompactText message;
    CompactText code;  // P001 .. P013
    Span span;
    bool error = true;  // false: a warning

    friend bool operator==(const ParseDiagnostic&, const ParseDiagnostic&) = default;
};

enum class WordQuoting : std::uint8_t { Unquoted = 0, Single = 1, Double = 2, Mixed = 3 };

struct VariableReference {
    std::string name;
    std::optional<std::string> modifier;  // braced form only: brace content after the name
    Span span;
    bool braced = false;

    friend bool operator==(const VariableReference&, const VariableReference&) = default;
};

struct InstructionFlag {
    std::string name;  // between "--" and the first '=', ASCII lower-cased
    std::string raw;   // the word as written
    std::optional<std::string> value;
    Span span;

    friend bool operator==(const InstructionFlag&, const InstructionFlag&) = default;
};

struct ArgumentWord {
    std::string raw;    // as written in the logical text, quotes and escapes kept
    std::string value;  // quotes removed, escapes applied
    std::vector<VariableReference> variables;
    Span span;
    WordQuoting quoting = WordQuoting::Unquoted;

    friend bool operator==(const ArgumentWord&, const ArgumentWord&) = default;
};

struct Heredoc {
    std::optional<Span> terminator_span;  // absent when unterminated
    std::string delimiter;
    std::string body;
    std::optional<std::uint32_t> fd;
    Span operator_span;
    Span body_span;
    bool strip_tabs = false;
    bool expand = true;

    friend bool operator==(const Heredoc&, const Heredoc&) = default;
};

struct ExecForm {
    enum class Kind : std::uint8_t { Shell, Json, InvalidJson };
    Kind kind = Kind::Shell;
    std::vector<std::string> json;  // the array's strings when kind is Json

    bool is_shell() const { return kind == Kind::Shell; }
    bool is_json() const { return kind == Kind::Json; }
    bool is_invalid_json() const { return kind == Kind::InvalidJson; }

    friend bool operator==(const ExecForm&, const ExecForm&) = default;
};

struct Instruction {
    std::string keyword;  // ASCII upper-cased keyword token
    std::string arguments;
    std::string raw;
    std::string logical_arguments;
    std::string arguments_without_flags;
    std::vector<InstructionFlag> flags;
    std::vector<ArgumentWord> words;
    std::vector<VariableReference> variables;
    std::vector<Heredoc> heredocs;
    ExecForm exec_form;
    std::uint64_t line = 0;
    Span span;
    Span keyword_span;
    Span arguments_span;

    friend bool operator==(const Instruction&, const Instruction&) = default;
};

struct ParsedDockerfile {
    std::vector<ParserDirective> directives;
    std::vector<Instruction> instructions;
    std::vector<ParseDiagnostic> diagnostics;
    char escape = '\\';

    friend bool operator==(const ParsedDockerfile&, const ParsedDockerfile&) = default;
};

}  // namespace kilnar
