/*
 * Renders a parse result as text with one fact per line. First come the escape character, the
 * directives and the diagnostics. Each instruction then gets a header line followed by indented
 * lines for its texts, flags, words with their variables, variables, exec form and here-documents.
 * Texts pass through quoted_form and spans through dump_span, so two parses compare by plain
 * string equality against the .expected fixture files. Any change to a format string or to the
 * order of lines changes every dump, and each expected file must then be regenerated.
 */
#include "parse_dump.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace kilnar::testing {

// Offsets come first, then 1-based positions: the keyword of "RUN\n" prints as 0..3 (1:1-1:4).
std::string dump_span(const Span& span) {
    return fmt::format("{}..{} ({}:{}-{}:{})", span.start_offset, span.end_offset, span.start_line, span.start_column,
                       span.end_line, span.end_column);
}

namespace {
// The return after the switch covers values outside the four enumerators.
const char* quoting_name(WordQuoting quoting) {
    switch (quoting) {
        case WordQuoting::Unquoted: return "unquoted";
        case WordQuoting::Single: return "single";
        case WordQuoting::Double: return "double";
        case WordQuoting::Mixed: return "mixed";
    }
    return "?";
}

// Only an opening brace marks a braced reference, and the modifier part is left out when absent.
// So ${A:-x} starts "${A modifier=" and $B starts "$B ".
std::string dump_variable(const VariableReference& variable) {
    return fmt::format("${}{}{} {}", variable.braced ? "{" : "", variable.name,
                       variable.modifier ? " modifier=" + quoted_form(*variable.modifier) : std::string(),
                       dump_span(variable.span));
}
}  // namespace

std::string dump_parse(const ParsedDockerfile& parsed) {
    // The escape is a single character, widened to a string for quoted_form.
    std::string out = fmt::format("escape {}\n", quoted_form(std::string(1, parsed.escape)));
    for (const ParserDirective& directive : parsed.directives) {
        out += fmt::format("directive {} = {} {}\n", directive.name, quoted_form(directive.value),
                           dump_span(directive.span));
    }
    for (const ParseDiagnostic& diagnostic : parsed.diagnostics) {
        out += fmt::format("diagnostic {} {} {} {}\n", diagnostic.code, diagnostic.error ? "error" : "warning",
                           quoted_form(diagnostic.message), dump_span(diagnostic.span));
    }
    for (const Instruction& instruction : parsed.instructions) {
        out += fmt::format("instruction {} line {} span {} keyword {} arguments_span {}\n", instruction.keyword,
                           instruction.line, dump_span(instruction.span), dump_span(instruction.keyword_span),
                           dump_span(instruction.arguments_span));
        out += fmt::format("  arguments {}\n", quoted_form(instruction.arguments));
        out += fmt::format("  logical {}\n", quoted_form(instruction.logical_arguments));
        out += fmt::format("  without_flags {}\n", quoted_form(instruction.arguments_without_flags));
        out += fmt::format("  raw {}\n", quoted_form(instruction.raw));
        // A flag without a value prints none unquoted; a present value, even an empty one, goes
        // through quoted_form.
        for (const InstructionFlag& flag : instruction.flags) {
            out += fmt::format("  flag {} value {} raw {} {}\n", flag.name,
                               flag.value ? quoted_form(*flag.value) : "none", quoted_form(flag.raw),
                               dump_span(flag.span));
        }
        for (const ArgumentWord& word : instruction.words) {
            out += fmt::format("  word {} -> {} {} {}\n", quoted_form(word.raw), quoted_form(word.value),
                               quoting_name(word.quoting), dump_span(word.span));
            for (const VariableReference& variable : word.variables) {
                out += "    var " + dump_variable(variable) + "\n";
            }
        }
        for (const VariableReference& variable : instruction.variables) {
            out += "  var " + dump_variable(variable) + "\n";
        }
        // Shell form adds no line, and an invalid JSON form adds a marker without items.
        switch (instruction.exec_form.kind) {
            case ExecForm::Kind::Shell: break;
            case ExecForm::Kind::InvalidJson: out += "  exec invalid\n"; break;
            case ExecForm::Kind::Json: {
                std::string items;
                // Each item brings its own leading space, so items print as "[ " followed by the
                // space-separated quoted items, and an empty list prints as [].
                for (const std::string_view item : instruction.exec_form.json) items += " " + quoted_form(item);
                out += fmt::format("  exec json [{}]\n", items);
                break;
            }
        }
        for (const Heredoc& heredoc : instruction.heredocs) {
            // An absent descriptor or terminator prints none; strip_tabs and expand print as fmt
            // renders a bool, true or false.
            out += fmt::format("  heredoc {} fd {} strip_tabs {} expand {} operator {} body_span {} terminator {}\n",
                               quoted_form(heredoc.delimiter), heredoc.fd ? std::to_string(*heredoc.fd) : "none",
                               heredoc.strip_tabs, heredoc.expand, dump_span(heredoc.operator_span),
                               dump_span(heredoc.body_span),
                               heredoc.terminator_span ? dump_span(*heredoc.terminator_span) : "none");
            // The body gets a line of its own, since it may span several source lines.
            out += fmt::format("    body {}\n", quoted_form(heredoc.body));
        }
    }
    return out;
}

}  // namespace kilnar::testing
