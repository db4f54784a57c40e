#include "parser/parser.hpp"

#include <array>
#include <limits>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "parser/exec_form.hpp"
#include "parser/heredoc.hpp"
#include "parser/logical_text.hpp"
#include "parser/parse_storage.hpp"
#include "parser/source_lines.hpp"
#include "parser/words.hpp"
#include "support/error.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr std::array<std::string_view, 18> kKnownKeywords = {
    "ADD",   "ARG",        "CMD",     "COPY", "ENTRYPOINT", "ENV",        "EXPOSE", "FROM",   "HEALTHCHECK",
    "LABEL", "MAINTAINER", "ONBUILD", "RUN",  "SHELL",      "STOPSIGNAL", "USER",   "VOLUME", "WORKDIR",
};

bool is_known_keyword(std::string_view keyword) {
    // Only the keywords of its first letter are compared.
    if (keyword.empty()) return false;
    for (std::string_view known : kKnownKeywords) {
        if (known.front() == keyword.front() && known == keyword) return true;
    }
    return false;
}

std::size_t first_non_blank(std::string_view content) {
    std::size_t i = 0;
    while (i < content.size() && is_blank(content[i])) ++i;
    return i;
}

ParseDiagnostic diagnostic(CompactText code, CompactText message, Span span, bool error = true) {
    return ParseDiagnostic{std::move(message), std::move(code), span, error};
}

// The directive names, which directives view rather than copy.
constexpr std::array<std::string_view, 3> kDirectiveNames = {"syntax", "escape", "check"};

std::shared_ptr<ParseStorage> storage_for(std::string_view text) {
    // Positions inside the records are kept in 32 bits.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw InternalError("a build file of 4 GiB or more cannot be parsed");
    }
    return std::make_shared<ParseStorage>(text);
}

// Room for the lines of most instructions, taken once per parse rather than
// grown line by line.
constexpr std::size_t kCommonInstructionLines = 32;

class Parser {
public:
    Parser(std::string_view text, const DiagnosticSink* sink)
        : storage_(storage_for(text)), text_(storage_->source()), lines_(text_), sink_(sink) {
        result_.storage.storage = storage_;
        logical_.reserve(kCommonInstructionLines);
        argument_pieces_.reserve(kCommonInstructionLines);
    }

    ParsedDockerfile run() {
        read_directives();
        result_.escape = escape_;
        unknown_keyword_is_warning_ = unknown_keyword_is_warning();
        // Room for every instruction at once: no growth that moves them all,
        // which for a file of a million would hold both lists for a moment.
        // Each line that is neither blank nor a comment may start one; room
        // that no instruction fills is never touched.
        result_.instructions.reserve(instruction_line_count());
        std::size_t index = 0;
        while (index < lines_.size()) {
            const std::string_view content = lines_.content(index);
            const std::size_t start = first_non_blank(content);
            if (start == content.size() || content[start] == '#') {
                ++index;
                continue;
            }
            index = read_instruction(index, lines_[index].start + start);
        }
        if (result_.instructions.empty()) {
            report(diagnostic("P001", "Dockerfile contains no instructions", lines_.span(0, 0)));
        }
        return std::move(result_);
    }

private:
    std::size_t instruction_line_count() const {
        std::size_t count = 0;
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            const std::string_view content = lines_.content(index);
            const std::size_t start = first_non_blank(content);
            count += start != content.size() && content[start] != '#';
        }
        return count;
    }

    void report(ParseDiagnostic diagnostic) {
        if (sink_ != nullptr) (*sink_)(std::move(diagnostic));
        else result_.diagnostics.push_back(std::move(diagnostic));
    }

    void read_directives() {
        std::set<std::string> seen;
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            const std::string_view content = lines_.content(index);
            const std::size_t hash = first_non_blank(content);
            if (hash == content.size() || content[hash] != '#') return;
            const std::string_view body = trim_white_space(content.substr(hash + 1));
            const std::size_t equals = body.find('=');
            if (equals == std::string_view::npos) return;
            const std::string_view raw_name = trim_white_space(body.substr(0, equals));
            if (raw_name.empty()) return;
            const std::string lower_name = ascii_lower(raw_name);
            const auto known = std::find(kDirectiveNames.begin(), kDirectiveNames.end(), lower_name);
            if (known == kDirectiveNames.end()) return;
            const std::string_view name = *known;

            ParserDirective directive;
            directive.value = trim_white_space(body.substr(equals + 1));
            directive.span = lines_.span(lines_[index].start + hash, lines_[index].content_end);
            if (!seen.insert(std::string(name)).second) {
                report(diagnostic("P010", fmt::format("parser directive {} may only be used once", quoted_form(name)),
                                  directive.span));
            }
            if (directive.value.empty()) {
                report(diagnostic("P011", fmt::format("parser directive {} requires a value", quoted_form(name)),
                                  directive.span));
            }
            if (name == "escape") {
                if (directive.value == "\\" || directive.value == "`") {
                    escape_ = directive.value.front();
                } else {
                    report(diagnostic(
                        "P012", fmt::format("invalid escape token {}; expected ` or \\", quoted_form(directive.value)),
                        directive.span));
                }
            }
            directive.name = name;
            result_.directives.push_back(directive);
        }
    }

    // Decided once: the directive block can be long and unknown keywords many.
    bool unknown_keyword_is_warning() const {
        for (const ParserDirective& directive : result_.directives) {
            if (directive.name == "syntax") return !directive.value.starts_with("docker/dockerfile:");
        }
        return false;
    }

    // Where an instruction's text lies, as its steps find it.
    struct Extent {
        std::size_t first = 0;            // the line of its keyword
        std::uint64_t keyword_start = 0;  // source offset of its keyword
        std::size_t keyword_length = 0;
        std::string_view first_content;      // the first line's content from the keyword on
        std::size_t first_piece_length = 0;  // of the logical text's piece from the first line
        std::size_t last_line = 0;           // its last line before any here-document body
        std::uint64_t end = 0;               // source offset where it ends
        std::size_t next_line = 0;           // where the scan resumes
    };

    // Reads the instruction whose keyword starts at `keyword_start` on line
    // `first`; returns the index of the line where the scan resumes.
    std::size_t read_instruction(std::size_t first, std::uint64_t keyword_start) {
        // Built in place in the list, never moved there.
        Instruction& instruction = result_.instructions.emplace_back();
        instruction.storage = result_.storage;
        Extent extent;
        extent.first = first;
        extent.keyword_start = keyword_start;
        extent.first_content = text_.substr(keyword_start, lines_[first].content_end - keyword_start);

        read_keyword(instruction, extent);
        join_lines(extent);
        const std::size_t arguments_start = read_logical_arguments(instruction, extent);
        const std::optional<Span> first_argument_span = read_words(instruction, arguments_start);
        read_exec_form_of(instruction, first_argument_span);
        std::vector<HeredocReading> heredocs = read_heredocs(instruction, extent);
        instruction.arguments = joined_arguments(instruction.keyword, heredocs);
        if (!heredocs.empty()) instruction.heredocs = keep_heredocs(heredocs);
        if (trim_white_space(instruction.arguments).empty()) {
            // An empty RUN builds (its shell runs an empty command): a warning.
            report(diagnostic("P006", fmt::format("{} requires arguments", instruction.keyword),
                              instruction.keyword_span, instruction.keyword != "RUN"));
        }

        instruction.span = lines_.span(keyword_start, extent.end);
        instruction.raw = text_.substr(keyword_start, extent.end - keyword_start);
        return extent.next_line;
    }

    // The keyword: upper-cased, its span and line, and its length in
    // `extent`. P004 when it is not a run of letters, P005 when no
    // instruction is named so.
    void read_keyword(Instruction& instruction, Extent& extent) {
        const std::string_view first_content = extent.first_content;
        std::size_t letter_run = 0;
        while (letter_run < first_content.size() && is_ascii_letter(first_content[letter_run])) ++letter_run;
        std::size_t token_run = 0;
        while (token_run < first_content.size() && !is_ascii_white_space(first_content[token_run])) ++token_run;
        extent.keyword_length = letter_run != 0 ? letter_run : token_run;
        const std::string_view keyword_token = first_content.substr(0, extent.keyword_length);
        // Copied only when upper-casing changes it.
        const bool has_lower =
            std::any_of(keyword_token.begin(), keyword_token.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        instruction.keyword = has_lower ? storage_->copy_text(ascii_upper(keyword_token)) : keyword_token;
        instruction.keyword_span = lines_.span(extent.keyword_start, extent.keyword_start + extent.keyword_length);
        instruction.line = lines_[extent.first].number;
        if (letter_run == 0 || letter_run != token_run) {
            report(diagnostic("P004", fmt::format("invalid Dockerfile instruction {}", quoted_form(keyword_token)),
                              instruction.keyword_span));
        } else if (!is_known_keyword(instruction.keyword)) {
            report(diagnostic("P005", fmt::format("unknown Dockerfile instruction {}", instruction.keyword),
                              instruction.keyword_span, !unknown_keyword_is_warning_));
        }
    }

    // Joins the instruction's physical lines, up to the first that does not
    // continue, into logical_, and the trimmed argument text of each into
    // argument_pieces_; sets the last line, the end and the first piece's
    // length in `extent`.
    void join_lines(Extent& extent) {
        logical_.clear();
        argument_pieces_.clear();
        extent.end = lines_[extent.first].content_end;
        extent.last_line = extent.first;
        for (std::size_t index = extent.first; index < lines_.size(); ++index) {
            const SourceLine line = lines_[index];
            const bool first = index == extent.first;
            const std::uint64_t from = first ? extent.keyword_start : line.start;
            const std::string_view considered = text_.substr(from, line.content_end - from);
            extent.last_line = index;
            if (!first && skips_blank_or_comment_line(index, line, considered, extent.keyword_start)) continue;
            bool continues = false;
            const std::string_view piece = considered.substr(0, piece_length(line, considered, continues));
            logical_.add(from, from + piece.size(), index, line.start);
            if (first) extent.first_piece_length = piece.size();
            const std::size_t skip = first ? std::min(extent.keyword_length, piece.size()) : 0;
            const std::string_view argument_piece = trim_white_space(piece.substr(skip));
            if (!argument_piece.empty()) argument_pieces_.push_back(argument_piece);
            extent.end = line.content_end;
            if (!continues) break;
            report_if_last_line(index, extent.keyword_start, line);
        }
        logical_.fill(*storage_);
    }

    // Whether a line after the first is blank or a comment, which the
    // instruction continues past (P009 for a blank one).
    bool skips_blank_or_comment_line(std::size_t index, const SourceLine& line, std::string_view considered,
                                     std::uint64_t keyword_start) {
        const std::size_t non_blank = first_non_blank(considered);
        const bool blank = non_blank == considered.size();
        if (!blank && considered[non_blank] != '#') return false;
        if (blank) {
            report(diagnostic("P009", "empty continuation line is deprecated",
                              lines_.span(line.start, line.content_end), false));
        }
        report_if_last_line(index, keyword_start, line);
        return true;
    }

    // The length of a line's piece of the logical text: the whole line, or
    // when it ends in a continuation escape (an odd run of escape characters
    // before any trailing blanks, which raise P013), the line before that
    // escape, and `continues` set.
    std::size_t piece_length(const SourceLine& line, std::string_view considered, bool& continues) {
        std::size_t trimmed_end = considered.size();
        while (trimmed_end > 0 && is_blank(considered[trimmed_end - 1])) --trimmed_end;
        if (trimmed_end < considered.size() && trimmed_end > 0 && considered[trimmed_end - 1] == escape_) {
            report(diagnostic("P013", "line continuation has trailing whitespace after the escape character",
                              lines_.span(line.start, line.content_end), false));
        }
        std::size_t escapes = 0;
        while (escapes < trimmed_end && considered[trimmed_end - 1 - escapes] == escape_) ++escapes;
        continues = escapes % 2 == 1;
        return continues ? trimmed_end - 1 : considered.size();
    }

    // P003 when the instruction continues past the text's last line.
    void report_if_last_line(std::size_t index, std::uint64_t keyword_start, const SourceLine& line) {
        if (index + 1 == lines_.size()) {
            // The builder ends the instruction at the end of the file: a warning.
            report(diagnostic("P003", "unterminated line continuation", lines_.span(keyword_start, line.content_end),
                              false));
        }
    }

    // The logical arguments, their variable references and the arguments
    // span; returns where the logical arguments start in the logical text:
    // after the keyword, never past the first piece, which a keyword ending
    // in the escape character would overrun.
    std::size_t read_logical_arguments(Instruction& instruction, const Extent& extent) {
        std::size_t arguments_start = std::min(extent.keyword_length, extent.first_piece_length);
        const std::string_view logical_view = logical_.text();
        while (std::size_t space = white_space_length_at(logical_view, arguments_start)) arguments_start += space;
        instruction.logical_arguments = logical_view.substr(arguments_start);
        instruction.variables =
            scan_variable_references(instruction.logical_arguments, logical_, arguments_start, escape_, *storage_);
        instruction.arguments_span = arguments_span(extent);
        return arguments_start;
    }

    // From the first non-white-space byte after the keyword on the first
    // line, or the keyword's end, to the end of the instruction's lines.
    Span arguments_span(const Extent& extent) const {
        const std::uint64_t keyword_end = extent.keyword_start + extent.keyword_length;
        const std::string_view after_keyword = extent.first_content.substr(extent.keyword_length);
        const std::size_t leading_space = after_keyword.size() - trim_white_space_start(after_keyword).size();
        const std::uint64_t start = leading_space == after_keyword.size() ? keyword_end : keyword_end + leading_space;
        return lines_.span(start, extent.end);
    }

    // The words, the leading flags and the arguments after them; P008 for
    // a quote left open, which only RUN, CMD and ENTRYPOINT may leave.
    // Returns the span of the first word that is not a flag.
    std::optional<Span> read_words(Instruction& instruction, std::size_t arguments_start) {
        const WordSplit split = word_splitter_.split(logical_, arguments_start, escape_, *storage_);
        std::size_t first_argument = 0;
        instruction.flags = take_flags(split.words, first_argument, *storage_);
        std::optional<Span> first_argument_span;
        if (first_argument < split.words.size()) {
            first_argument_span = split.words[first_argument].span;
            instruction.arguments_without_flags =
                trim_white_space(logical_.text().substr(word_splitter_.start_of(first_argument)));
        }
        const std::string_view keyword = instruction.keyword;
        const bool quote_may_stay_open = keyword == "RUN" || keyword == "CMD" || keyword == "ENTRYPOINT";
        if (split.open_quote && !quote_may_stay_open) {
            report(diagnostic("P008", fmt::format("unterminated {} quote", *split.open_quote), split.open_quote_span));
        }
        instruction.words = split.words;
        return first_argument_span;
    }

    // The exec form and its strings; P007 at the first argument, or at the
    // keyword when there is none.
    void read_exec_form_of(Instruction& instruction, const std::optional<Span>& first_argument_span) {
        ExecFormResult exec = read_exec_form(instruction.keyword, instruction.arguments_without_flags);
        instruction.exec_form.kind = exec.kind;
        if (!exec.json.empty()) {
            std::vector<std::string_view> json;
            json.reserve(exec.json.size());
            for (const std::string& item : exec.json) json.push_back(storage_->copy_text(item));
            instruction.exec_form.json = storage_->keep_list(json);
        }
        if (exec.diagnostic) {
            report(diagnostic("P007", *exec.diagnostic, first_argument_span.value_or(instruction.keyword_span)));
        }
    }

    // The here-documents of an instruction that takes them, their bodies
    // read from the lines after it, which move its end and the line where
    // the scan resumes; P002 for each one left unterminated.
    std::vector<HeredocReading> read_heredocs(const Instruction& instruction, Extent& extent) {
        extent.next_line = extent.last_line + 1;
        std::vector<HeredocReading> heredocs;
        if (!takes_heredocs(instruction)) return heredocs;
        heredocs = scan_heredoc_operators(logical_, escape_);
        if (heredocs.empty()) return heredocs;
        const HeredocBodies bodies = read_heredoc_bodies(heredocs, lines_, extent.last_line + 1, extent.end);
        for (std::size_t index : bodies.unterminated) {
            report(diagnostic("P002", fmt::format("unterminated heredoc {}", quoted_form(heredocs[index].delimiter)),
                              heredocs[index].heredoc.operator_span));
        }
        extent.end = bodies.end;
        extent.next_line = std::max(extent.next_line, bodies.next_line);
        return heredocs;
    }

    // The arguments: the argument pieces joined by spaces, then a RUN's
    // here-document bodies, each after a line feed. A view of the source
    // when they are one line's.
    std::string_view joined_arguments(std::string_view keyword, const std::vector<HeredocReading>& heredocs) {
        const bool appends_bodies = keyword == "RUN" &&
                                    std::any_of(heredocs.begin(), heredocs.end(),
                                                [](const HeredocReading& reading) { return !reading.body.empty(); });
        if (argument_pieces_.size() == 1 && !appends_bodies) return argument_pieces_.front();
        // Joined where it is kept: made once, never copied.
        std::size_t size = argument_pieces_.empty() ? 0 : argument_pieces_.size() - 1;
        for (const std::string_view piece : argument_pieces_) size += piece.size();
        if (appends_bodies) {
            for (const HeredocReading& reading : heredocs) size += reading.body.empty() ? 0 : 1 + reading.body.size();
        }
        char* const joined = storage_->text_room(size);
        char* out = joined;
        const auto append = [&out](std::string_view piece) { out = std::copy(piece.begin(), piece.end(), out); };
        for (std::size_t i = 0; i < argument_pieces_.size(); ++i) {
            if (i > 0) append(" ");
            append(argument_pieces_[i]);
        }
        if (appends_bodies) {
            for (const HeredocReading& reading : heredocs) {
                if (reading.body.empty()) continue;
                append("\n");
                append(reading.body);
            }
        }
        return std::string_view(joined, size);
    }

    // The here-documents as records: a body is a view of the source when it
    // is the source's bytes (no tabs stripped, no carriage returns left out).
    RecordList<Heredoc> keep_heredocs(std::vector<HeredocReading>& readings) {
        std::vector<Heredoc> heredocs;
        heredocs.reserve(readings.size());
        for (HeredocReading& reading : readings) {
            Heredoc& heredoc = heredocs.emplace_back(reading.heredoc);
            heredoc.delimiter = storage_->copy_text(reading.delimiter);
            const std::string_view source = text_.substr(heredoc.body_span.start_offset, reading.body.size());
            heredoc.body = source == reading.body ? source : storage_->keep_text(reading.body);
        }
        return storage_->keep_list(heredocs);
    }

    static bool takes_heredocs(const Instruction& instruction) {
        if (!instruction.exec_form.is_shell()) return false;
        const std::string_view keyword = instruction.keyword;
        if (keyword == "ADD" || keyword == "COPY" || keyword == "RUN") return true;
        if (keyword != "ONBUILD") return false;
        const auto tokens = split_white_space(instruction.arguments_without_flags);
        if (tokens.empty()) return false;
        const std::string trigger = ascii_upper(tokens.front());
        return trigger == "ADD" || trigger == "COPY" || trigger == "RUN";
    }

    std::shared_ptr<ParseStorage> storage_;  // the records' texts and lists
    std::string_view text_;                  // the storage's copy of the source
    const SourceLines lines_;                // of text_, for the parse only
    const DiagnosticSink* sink_ = nullptr;   // none: keep the diagnostics in the result
    // The logical text of an instruction and the trimmed argument text of
    // each of its lines, kept between instructions for their room.
    LogicalText logical_;
    std::vector<std::string_view> argument_pieces_;
    WordSplitter word_splitter_;
    char escape_ = '\\';
    bool unknown_keyword_is_warning_ = false;
    ParsedDockerfile result_;
};

}  // namespace

ParsedDockerfile parse_dockerfile(std::string_view text) { return Parser(text, nullptr).run(); }

ParsedDockerfile parse_dockerfile(std::string_view text, const DiagnosticSink& sink) {
    return Parser(text, &sink).run();
}

std::vector<Instruction> parse_dockerfile_instructions(std::string_view text) {
    // The diagnostics are dropped as they come, never listed.
    return std::move(parse_dockerfile(text, [](ParseDiagnostic&&) {}).instructions);
}

}  // namespace kilnar
