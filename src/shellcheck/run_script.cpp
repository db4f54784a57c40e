#include "shellcheck/run_script.hpp"

#include <algorithm>

#include "records/finding.hpp"
#include "rules/analysis/shell_pragmas.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// The shell of the current stage: `shell` is what ShellCheck's --shell gets,
// empty when the stage runs a shell ShellCheck is not asked about.
struct StageShell {
    std::string_view shell = "sh";
    bool ash_dialect = false;
};

struct StageState {
    StageShell shell;
    std::set<std::string> variables;
};

// The image word and alias of a FROM: the first word not starting with "--"
// (empty without one), then, past further "--" words, "as" and past more
// "--" words the alias, lower-cased.
struct StageStart {
    std::string_view image;
    std::optional<std::string_view> alias;
};

StageStart stage_start(std::string_view arguments) {
    WhiteSpaceWords words(arguments);
    auto next_non_flag = [&words]() {
        std::optional<std::string_view> word = words.next();
        while (word && word->starts_with("--")) word = words.next();
        return word;
    };
    StageStart start;
    const std::optional<std::string_view> image = next_non_flag();
    if (!image) return start;
    start.image = *image;
    const std::optional<std::string_view> as = next_non_flag();
    if (as && ascii_iequals(*as, "as")) start.alias = next_non_flag();
    return start;
}

// BusyBox and Alpine images run ash as sh: the last path component of the
// reference without digest and tag, in any ASCII case.
bool is_ash_image(std::string_view image) {
    std::string_view name = image.substr(0, image.find('@'));
    const std::size_t colon = name.rfind(':');
    const std::size_t slash = name.rfind('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon > slash)) {
        name = name.substr(0, colon);
    }
    if (const std::size_t last = name.rfind('/'); last != std::string_view::npos) name = name.substr(last + 1);
    return ascii_iequals(name, "busybox") || ascii_iequals(name, "alpine");
}

// The shell after a declaration of `program` (a SHELL instruction's first
// word, or a shell pragma's program).
StageShell shell_program(std::string_view program, const StageShell& current) {
    const std::size_t slash = program.rfind('/');
    const std::string name = ascii_lower(slash == std::string_view::npos ? program : program.substr(slash + 1));
    StageShell next;
    if (name == "sh" || name == "ash") next.shell = "sh";
    else if (name == "bash") next.shell = "bash";
    else if (name == "dash") next.shell = "dash";
    else if (name == "ksh") next.shell = "ksh";
    else next.shell = "";
    // The dialect also reads Windows separators: "C:\bin\ash" is ash.
    const std::size_t separator = program.find_last_of("/\\");
    const std::string base = ascii_lower(separator == std::string_view::npos ? program : program.substr(separator + 1));
    next.ash_dialect = base == "ash" || (base == "sh" && current.ash_dialect);
    return next;
}

StageShell shell_instruction(const Instruction& instruction, const StageShell& current) {
    if (!instruction.exec_form.is_json() || instruction.exec_form.json.empty()) return StageShell{"", false};
    return shell_program(instruction.exec_form.json.front(), current);
}

void add_declared_names(const Instruction& instruction, std::set<std::string>& names) {
    const WordList& words = instruction.words;
    if (words.empty()) return;
    if (instruction.keyword == "ARG") {
        // Every word of an ARG declares a name, with a default or without
        // one: `ARG a b=set` declares both.
        for (const ArgumentWord& word : words) {
            const std::string_view value = word.value;
            const std::string_view name = value.substr(0, value.find('='));
            if (is_shell_variable_name(name)) names.emplace(name);
        }
    } else if (contains(words.front().value, "=")) {
        for (std::string& name : assignment_names(words)) names.insert(std::move(name));
    } else if (is_shell_variable_name(words.front().value)) {
        names.emplace(words.front().value);
    }
}

// The offset just past the white space that starts at `pos`, at most `end`.
std::size_t skip_white_space(std::string_view text, std::size_t pos, std::size_t end) {
    while (pos < end) {
        const std::size_t length = white_space_length_at(text.substr(0, end), pos);
        if (length == 0) break;
        pos += length;
    }
    return pos;
}

// A RUN whose line holds nothing after its first heredoc operator: the
// script is that heredoc's body.
bool is_heredoc_form(std::string_view text, const Instruction& instruction) {
    if (instruction.heredocs.empty()) return false;
    const std::uint64_t from =
        std::min<std::uint64_t>(instruction.heredocs.front().operator_span.end_offset, text.size());
    const std::uint64_t to = std::min<std::uint64_t>(instruction.arguments_span.end_offset, text.size());
    if (to <= from) return true;
    return trim_white_space(text.substr(from, to - from)).empty();
}

// A line of the instruction's own text (no here-document body line) that
// ends in a continuation escape followed by blanks: the length without those
// blanks. Docker continues the instruction there, but the shell would read
// an escaped blank and end the line (ShellCheck's SC1101).
std::size_t without_blanks_after_escape(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end == line.size()) return line.size();
    std::size_t escapes = 0;
    while (escapes < end && line[end - 1 - escapes] == '\\') ++escapes;
    return escapes % 2 == 1 ? end : line.size();
}

bool in_heredoc_body(const Instruction& instruction, std::size_t offset) {
    return std::any_of(instruction.heredocs.begin(), instruction.heredocs.end(), [&](const Heredoc& heredoc) {
        return heredoc.body_span.start_offset <= offset && offset < heredoc.body_span.end_offset;
    });
}

// The shell-form script of a RUN: from after the keyword and flags to the
// end of the instruction, comment lines left out. Carriage returns before
// line feeds are dropped (a CRLF file would otherwise fail every line), and
// so are blanks after a continuation escape; the line map still counts the
// bytes as written.
std::optional<std::pair<std::string, ScriptLineMap>> shell_form_script(std::string_view text,
                                                                       const Instruction& instruction) {
    const std::uint64_t after = instruction.flags.empty() ? instruction.keyword_span.end_offset
                                                          : instruction.flags.back().span.end_offset;
    const std::size_t end = std::min<std::uint64_t>(instruction.span.end_offset, text.size());
    const std::size_t start = skip_white_space(text, std::min<std::uint64_t>(after, end), end);
    if (start >= end) return std::nullopt;

    std::string script;
    ScriptLineMap map;
    SpanLocator locator(text, instruction.span);
    std::size_t pos = start;
    while (pos < end) {
        const std::size_t feed = text.substr(0, end).find('\n', pos);
        const std::size_t piece_end = feed == std::string_view::npos ? end : feed + 1;
        const std::string_view piece = text.substr(pos, piece_end - pos);
        if (!trim_white_space_start(piece).starts_with('#')) {
            const std::size_t feed_length = piece.ends_with("\r\n") ? 2 : piece.ends_with('\n') ? 1 : 0;
            std::string_view line = piece.substr(0, piece.size() - feed_length);
            if (!in_heredoc_body(instruction, pos)) line = line.substr(0, without_blanks_after_escape(line));
            script.append(line);
            if (feed_length > 0) script.push_back('\n');
            const Span at = locator.span(pos - instruction.span.start_offset, pos - instruction.span.start_offset);
            map.push_back({pos, at.start_line, at.start_column});
        }
        pos = piece_end;
    }
    return std::pair{std::move(script), std::move(map)};
}

std::optional<RunScript> run_script(std::string_view text, const Instruction& instruction, const StageState& stage) {
    std::string script;
    ScriptLineMap map;
    if (is_heredoc_form(text, instruction)) {
        const Heredoc& heredoc = instruction.heredocs.front();
        if (heredoc.body.empty()) return std::nullopt;
        script = heredoc.body;
        map = heredoc_line_map(text, heredoc);
    } else {
        auto shell_form = shell_form_script(text, instruction);
        if (!shell_form) return std::nullopt;
        script = std::move(shell_form->first);
        map = std::move(shell_form->second);
    }
    RunScript run;
    run.script = build_script_prelude(script, stage.variables);
    run.line_map = std::move(map);
    run.shell = stage.shell.shell;
    run.prelude_lines = stage.variables.size();
    return run;
}

void append_export_line(std::string& prelude, std::string_view name) {
    prelude += "export ";
    prelude += name;
    prelude += '\n';
}

}  // namespace

void walk_run_scripts(std::string_view text, const std::vector<Instruction>& instructions,
                      const std::function<bool(AnalysedRun)>& visit) {
    StageWalk<StageState> walk;
    const ShellPragmas pragmas(text, instructions);
    FromExpansion words(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        const std::string_view keyword = instruction.keyword;
        if (keyword == "FROM") {
            // The ending stage is recorded only now: tables are read only at
            // a FROM, and recording after every instruction would copy the
            // names once per instruction.
            walk.record();
            const StageStart from = stage_start(instruction.arguments);
            const std::string_view image = words.expand(from.image);
            StageState state;
            if (const StageState* earlier = walk.stage_named(image)) {
                state = *earlier;
            } else {
                state.shell.ash_dialect = is_ash_image(image);
                // cmd or PowerShell runs the RUNs of a Windows image; a SHELL
                // naming sh or bash brings them back.
                if (is_windows_image(image)) state.shell.shell = "";
            }
            walk.start_stage(std::move(state), from.alias);
        }
        if (const auto program = pragmas.declared_before(i)) {
            walk.state().shell = shell_program(*program, walk.state().shell);
        }
        if (keyword == "SHELL") {
            walk.state().shell = shell_instruction(instruction, walk.state().shell);
        } else if (keyword == "ENV" || keyword == "ARG") {
            add_declared_names(instruction, walk.state().variables);
        } else if (keyword == "RUN") {
            const StageState& stage = walk.state();
            if (!instruction.exec_form.is_shell() || stage.shell.shell.empty()) continue;
            std::optional<RunScript> script = run_script(text, instruction, stage);
            if (!script) continue;
            if (!visit(AnalysedRun{std::move(*script), instruction.line, stage.shell.ash_dialect})) return;
        }
    }
}

std::vector<AnalysedRun> run_scripts(std::string_view text, const std::vector<Instruction>& instructions) {
    std::vector<AnalysedRun> runs;
    walk_run_scripts(text, instructions, [&runs](AnalysedRun run) {
        runs.push_back(std::move(run));
        return true;
    });
    return runs;
}

std::string build_script_prelude(std::string_view script, const std::set<std::string>& names) {
    std::string out;
    out.reserve(script.size() + names.size() * 16);
    for (const std::string& name : names) append_export_line(out, name);
    out += script;
    return out;
}

std::string format_export_lines(const std::vector<std::string>& names) {
    std::string prelude;
    append_export_lines(prelude, names);
    return prelude;
}

void append_export_lines(std::string& prelude, const std::vector<std::string>& names) {
    for (const std::string& name : names) append_export_line(prelude, name);
}

bool is_shell_variable_name(std::string_view text) {
    if (text.empty() || !(is_ascii_letter(text.front()) || text.front() == '_')) return false;
    for (const char c : text) {
        if (!is_ascii_alphanumeric(c) && c != '_') return false;
    }
    return true;
}

std::vector<std::string> assignment_names(const WordList& words) {
    std::vector<std::string> names;
    for (const ArgumentWord& word : words) {
        const std::size_t equals = word.value.find('=');
        if (equals == std::string::npos) continue;
        std::string_view name = std::string_view(word.value).substr(0, equals);
        if (is_shell_variable_name(name)) names.emplace_back(name);
    }
    return names;
}

ScriptLineMap heredoc_line_map(std::string_view text, const Heredoc& heredoc) {
    ScriptLineMap map;
    const std::size_t start = std::min<std::uint64_t>(heredoc.body_span.start_offset, text.size());
    const std::size_t end = std::clamp<std::uint64_t>(heredoc.body_span.end_offset, start, text.size());
    SpanLocator locator(text, heredoc.body_span);
    std::size_t pos = start;
    while (pos < end) {
        const std::size_t feed = text.substr(0, end).find('\n', pos);
        const std::size_t line_end = feed == std::string_view::npos ? end : feed;
        std::size_t first = pos;
        if (heredoc.strip_tabs) {
            while (first < line_end && text[first] == '\t') ++first;
        }
        const Span at = locator.span(first - start, first - start);
        map.push_back({first, at.start_line, at.start_column});
        pos = line_end + 1;
    }
    return map;
}

}  // namespace kilnar
