#include "rules/analysis/run_script.hpp"

#include <algorithm>
#include <functional>

#include "records/finding.hpp"
#include "rules/analysis/script_masks.hpp"
#include "support/error.hpp"
#include "support/text.hpp"

namespace kilnar {

std::string run_script_text(const Instruction& run) {
    std::string script(run.arguments_without_flags);
    for (const Heredoc& heredoc : run.heredocs) {
        script += '\n';
        script += heredoc.body;
    }
    // A body's line continued with a backslash goes on in the next line, as
    // the shell reads it; the arguments have no line breaks left.
    if (!run.heredocs.empty()) blank_escaped_line_breaks(script, run.arguments_without_flags.size());
    return script;
}

RunScriptView::RunScriptView(const Instruction& run) : run_(&run), arguments_(run.arguments_without_flags) {
    if (!run.heredocs.empty()) joined_ = run_script_text(run);
}

std::string_view RunScriptView::lasting_view(std::string_view part) const {
    if (!joined_) return part;
    // The script is the arguments, then a line feed and a body per
    // here-document: a stretch without a line feed lies in one of them.
    std::size_t offset = static_cast<std::size_t>(part.data() - joined_->data());
    if (offset + part.size() <= arguments_.size()) return arguments_.substr(offset, part.size());
    offset -= arguments_.size();
    for (const Heredoc& heredoc : run_->heredocs) {
        offset -= 1;  // the line feed before the body
        if (offset + part.size() <= heredoc.body.size()) return heredoc.body.substr(offset, part.size());
        offset -= heredoc.body.size();
    }
    throw InternalError("a view into a RUN script crosses a line feed");
}

namespace {

// The span of the line of `heredoc`'s body that holds the body's byte at
// `offset`, leading blanks left out. The body's lines are the source's lines
// from its span's start on (tabs stripped from a body change no line).
std::optional<Span> body_line_span(std::string_view source, const Instruction& run, const Heredoc& heredoc,
                                   std::size_t offset) {
    const std::string_view lines_before = heredoc.body.substr(0, offset);
    auto feeds = std::count(lines_before.begin(), lines_before.end(), '\n');
    std::size_t start = std::min<std::uint64_t>(heredoc.body_span.start_offset, source.size());
    for (; feeds > 0; --feeds) {
        const std::size_t feed = source.find('\n', start);
        if (feed == std::string_view::npos) return std::nullopt;
        start = feed + 1;
    }
    std::size_t end = std::min(source.find('\n', start), source.size());
    if (end > start && source[end - 1] == '\r') --end;
    while (start < end && (source[start] == ' ' || source[start] == '\t')) ++start;
    if (start < run.span.start_offset) return std::nullopt;
    const std::uint64_t base = run.span.start_offset;
    return offset_to_line_column_from(source, run.span, start - base, end - base);
}

}  // namespace

std::optional<Span> run_script_line_span(std::string_view source, const Instruction& run, std::string_view part) {
    const std::less<const char*> before;
    for (const Heredoc& heredoc : run.heredocs) {
        const char* const body = heredoc.body.data();
        if (body == nullptr || before(part.data(), body) || before(body + heredoc.body.size(), part.data())) continue;
        return body_line_span(source, run, heredoc, static_cast<std::size_t>(part.data() - body));
    }
    return std::nullopt;
}

std::optional<Span> run_script_line_span(std::string_view source, const Instruction& run, std::size_t offset) {
    if (offset <= run.arguments_without_flags.size()) return std::nullopt;
    offset -= run.arguments_without_flags.size();
    for (const Heredoc& heredoc : run.heredocs) {
        offset -= 1;  // the line feed before the body
        if (offset <= heredoc.body.size()) return body_line_span(source, run, heredoc, offset);
        offset -= heredoc.body.size();
    }
    return std::nullopt;
}

std::optional<Span> run_script_line_span_of_first(std::string_view source, const Instruction& run,
                                                  std::span<const std::string_view> needles) {
    if (run.heredocs.empty()) return std::nullopt;
    const std::string script = run_script_text(run);
    std::size_t first = std::string_view::npos;
    for (const std::string_view needle : needles) first = std::min(first, script.find(needle));
    if (first == std::string_view::npos) return std::nullopt;
    return run_script_line_span(source, run, first);
}

bool run_script_holds(const Instruction& run, std::string_view text) {
    if (contains(run.arguments_without_flags, text)) return true;
    return std::any_of(run.heredocs.begin(), run.heredocs.end(),
                       [&](const Heredoc& heredoc) { return contains(heredoc.body, text); });
}

}  // namespace kilnar
