#include "rules/analysis/run_script.hpp"

#include <algorithm>

#include "support/error.hpp"
#include "support/text.hpp"

namespace kilnar {

std::string run_script_text(const Instruction& run) {
    std::string script(run.arguments_without_flags);
    for (const Heredoc& heredoc : run.heredocs) {
        script += '\n';
        script += heredoc.body;
    }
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

bool run_script_holds(const Instruction& run, std::string_view text) {
    if (contains(run.arguments_without_flags, text)) return true;
    return std::any_of(run.heredocs.begin(), run.heredocs.end(),
                       [&](const Heredoc& heredoc) { return contains(heredoc.body, text); });
}

}  // namespace kilnar
