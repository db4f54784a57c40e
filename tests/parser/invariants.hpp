/*
 * check_invariants walks a parse result in a fixed order: directives, diagnostics, then each
 * instruction with its flags, words, variables and here-documents. It stops at the first broken
 * relation. Every span passes through one PositionCheck built from the text, which works out line
 * and column from the offset without the parser's help, so a wrong position in the parser cannot
 * hide behind the same wrong lookup. The other checks compare fields with one another and with the
 * source bytes. The two keyword sets decide which instructions may carry a JSON form or
 * here-documents.
 */
#pragma once
// The relations that hold between the fields of every parse result. Shared by
// the parser tests and the fuzzer; returns a description of the first broken
// relation, or an empty text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "parser/records.hpp"
#include "support/utf8.hpp"

namespace kilnar::testing {

// Only these keywords may carry here-documents, and check_invariants further requires them to be
// in shell form.
inline bool is_heredoc_keyword(std::string_view keyword) {
    return keyword == "ADD" || keyword == "COPY" || keyword == "RUN" || keyword == "ONBUILD";
}

// Keywords that may hold a JSON form, valid or invalid; any other keyword must stay in shell form.
inline bool is_exec_keyword(std::string_view keyword) {
    return keyword == "ADD" || keyword == "CMD" || keyword == "COPY" || keyword == "ENTRYPOINT" || keyword == "RUN" ||
           keyword == "SHELL" || keyword == "VOLUME";
}

// Line and column by the parser's lookup: the line whose first byte is the
// greatest not above the offset. Line starts are computed independently of the
// parser: after every line feed that is not the last byte.
class PositionCheck {
public:
    explicit PositionCheck(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\n') starts_.push_back(i + 1);
        }
    }

    void position(std::uint64_t offset, std::uint64_t& line, std::uint64_t& column) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
        const std::size_t index = static_cast<std::size_t>(it - starts_.begin()) - 1;
        line = index + 1;
        column = offset - starts_[index] + 1;
    }

    // Order and bounds are checked first so that the boundary and position lookups only see
    // offsets inside the text. Returns an empty text when the span agrees with the text, otherwise
    // a message led by what.
    std::string check_span(const Span& span, std::string_view what) const {
        if (span.start_offset > span.end_offset || span.end_offset > text_.size()) {
            return fmt::format("{}: offsets {}..{} out of order or past the end", what, span.start_offset,
                               span.end_offset);
        }
        if (!is_char_boundary(text_, span.start_offset) || !is_char_boundary(text_, span.end_offset)) {
            return fmt::format("{}: offsets {}..{} not on character boundaries", what, span.start_offset,
                               span.end_offset);
        }
        std::uint64_t line = 0, column = 0;
        position(span.start_offset, line, column);
        if (line != span.start_line || column != span.start_column) {
            return fmt::format("{}: start {}:{} but offset {} is {}:{}", what, span.start_line, span.start_column,
                               span.start_offset, line, column);
        }
        position(span.end_offset, line, column);
        if (line != span.end_line || column != span.end_column) {
            return fmt::format("{}: end {}:{} but offset {} is {}:{}", what, span.end_line, span.end_column,
                               span.end_offset, line, column);
        }
        return {};
    }

private:
    std::string_view text_;
    std::vector<std::uint64_t> starts_;
};

// The lambda keeps only the first problem: once one is set, each later call returns false without
// looking. A problem in a directive or diagnostic therefore stops the loop at the first
// instruction's span check.
inline std::string check_invariants(std::string_view text, const ParsedDockerfile& parsed) {
    std::string problem;
    const PositionCheck positions(text);
    const auto check = [&](const Span& span, std::string_view what) {
        if (problem.empty()) problem = positions.check_span(span, what);
        return problem.empty();
    };
    for (const ParserDirective& directive : parsed.directives) check(directive.span, "directive");
    for (const ParseDiagnostic& diagnostic : parsed.diagnostics) check(diagnostic.span, diagnostic.code);
    for (const Instruction& instruction : parsed.instructions) {
        if (!check(instruction.span, "span") || !check(instruction.keyword_span, "keyword_span") ||
            !check(instruction.arguments_span, "arguments_span")) {
            return problem;
        }
        // An instruction starts at its keyword, not at indentation before it, so the span and
        // keyword span share their start offset and line.
        if (instruction.line != instruction.span.start_line ||
            instruction.line != instruction.keyword_span.start_line ||
            instruction.span.start_offset != instruction.keyword_span.start_offset) {
            return "line, span and keyword span disagree";
        }
        // The span passed its check above, so this substr stays inside the text.
        const std::string_view source =
            text.substr(instruction.span.start_offset, instruction.span.end_offset - instruction.span.start_offset);
        if (instruction.raw != source) return "raw differs from the span's bytes";
        // The keyword may be an upper-cased copy rather than a view of the source, so only its
        // length is tied to the keyword span.
        if (instruction.keyword.size() != instruction.keyword_span.end_offset - instruction.keyword_span.start_offset) {
            return "keyword length differs from the keyword span";
        }
        // Here-document bodies follow the operator line, so only with them may the instruction
        // span run past the arguments span.
        if (instruction.heredocs.empty() && instruction.arguments_span.end_offset != instruction.span.end_offset) {
            return "arguments span and span end apart without here-documents";
        }
        // Flags are the leading words of an instruction, so flag i must repeat word i in raw text
        // and span.
        if (instruction.flags.size() > instruction.words.size()) return "more flags than words";
        for (std::size_t i = 0; i < instruction.flags.size(); ++i) {
            if (instruction.flags[i].raw != instruction.words[i].raw ||
                instruction.flags[i].span != instruction.words[i].span) {
                return "flag differs from its word";
            }
        }
        if (!instruction.exec_form.is_shell() && !is_exec_keyword(instruction.keyword)) {
            return "JSON form on a keyword without one";
        }
        if (!instruction.heredocs.empty() &&
            (!instruction.exec_form.is_shell() || !is_heredoc_keyword(instruction.keyword))) {
            return "here-documents on an instruction that cannot have them";
        }
        // The words container can be read by element and by raw(i) and value(i); both ways must
        // give the same texts.
        for (std::size_t i = 0; i < instruction.words.size(); ++i) {
            const ArgumentWord word = instruction.words[i];
            if (instruction.words.raw(i) != word.raw || instruction.words.value(i) != word.value) {
                return "a word's texts read alone differ from its record";
            }
            if (!check(word.span, "word")) return problem;
            for (const VariableReference& variable : word.variables) {
                if (!check(variable.span, "word variable")) return problem;
            }
        }
        for (const VariableReference& variable : instruction.variables) {
            if (!check(variable.span, "variable")) return problem;
        }
        // A terminator span is optional because an unterminated body runs to the end of the text
        // without one.
        for (const Heredoc& heredoc : instruction.heredocs) {
            if (heredoc.delimiter.empty()) return "empty here-document delimiter";
            if (!check(heredoc.operator_span, "operator_span") || !check(heredoc.body_span, "body_span")) {
                return problem;
            }
            if (heredoc.terminator_span && !check(*heredoc.terminator_span, "terminator_span")) return problem;
        }
    }
    return problem;
}

}  // namespace kilnar::testing
