// Bash-only syntax check: a RUN that uses syntax only Bash understands while
// its stage declares no SHELL, so the base image's /bin/sh runs it.
#include <array>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/invocation_screen.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "rules/analysis/raw_spans.hpp"
#include "rules/analysis/run_script.hpp"
#include "rules/analysis/shell_pragmas.hpp"
#include "rules/analysis/shell_words.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf066 = catalogue_row("DF066");

// One row of the Bash-only command table: the command's name, the phrase used in the finding's
// message, and whether BusyBox shells also accept it.
struct BashOnlyCommand {
    ShellCommand command;
    std::string_view description;
    bool silenced_by_busybox;  // BusyBox and Alpine shells understand it
};

// The table is built once, on the first call. Its order matters: bit i of the invocation screen
// belongs to row i.
const std::array<BashOnlyCommand, 5>& bash_only_commands() {
    static const std::array<BashOnlyCommand, 5> commands = {{
        {ShellCommand("[["), "double-bracket conditional", true},
        {ShellCommand("source"), "source builtin (use '.' in POSIX sh)", true},
        {ShellCommand("declare"), "declare builtin", false},
        {ShellCommand("mapfile"), "mapfile builtin", false},
        {ShellCommand("readarray"), "readarray builtin", false},
    }};
    return commands;
}

// Collects the names in table order, so each screen built from this list numbers its bits the same
// way as the rows.
std::vector<std::string_view> bash_only_command_names() {
    std::vector<std::string_view> names;
    for (const BashOnlyCommand& row : bash_only_commands()) names.push_back(row.command.name());
    return names;
}

const SharedScreenTable kSharedBashOnlyCommands(bash_only_command_names);

// A heredoc that Bash runs anyway.
bool has_bash_shebang(const Instruction& run) {
    // Any heredoc whose first line is a Bash shebang makes check_run skip the whole RUN.
    for (const Heredoc& heredoc : run.heredocs) {
        // If the body has no '\n', find returns npos and the first line is the whole body.
        std::string_view first_line = std::string_view(heredoc.body).substr(0, heredoc.body.find('\n'));
        // Drops a CRLF line end, e.g. "#!/bin/bash\r\necho" gives "#!/bin/bash". This only happens
        // when a newline actually followed the line.
        if (first_line.size() < heredoc.body.size() && first_line.ends_with('\r')) first_line.remove_suffix(1);
        first_line = trim_white_space(first_line);
        if (first_line == "#!/bin/bash" || first_line == "#!/usr/bin/bash" ||
            first_line.starts_with("#!/usr/bin/env bash")) {
            return true;
        }
    }
    return false;
}

// The script with the script argument of each `bash -c` blanked: Bash runs
// that argument whatever the stage's shell is.
std::string mask_bash_command_arguments(std::string_view script) {
    std::string masked(script);
    // Only a word ending in "bash" starts an argument to blank.
    if (!contains(script, "bash")) return masked;
    const std::vector<ByteRange> words = quoted_word_ranges(script);
    const auto text_of = [&](std::size_t i) { return script.substr(words[i].start, words[i].end - words[i].start); };
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Only a word whose unquoted base name is exactly "bash" starts the option scan.
        if (unquoted_base_name(text_of(i)) != "bash") continue;
        std::size_t option = i + 1;
        for (; option < words.size(); ++option) {
            const std::string_view word = text_of(option);
            // Accepts "--command" or a short-option cluster that holds a 'c' after its dash, such
            // as "-c", "-ec" or "-lc".
            if (word == "--command" ||
                (word.starts_with('-') && !word.starts_with("--") && word.find('c', 1) != std::string_view::npos)) {
                if (option + 1 < words.size()) {
                    // Blanks the next word byte for byte but keeps '\r' and '\n'. Offsets and line
                    // numbers in the masked script then still match the original. Example: "bash
                    // -ec 'mapfile x' && [[ a ]]" still reports "[[" but not mapfile.
                    for (std::size_t pos = words[option + 1].start; pos < words[option + 1].end; ++pos) {
                        if (masked[pos] != '\r' && masked[pos] != '\n') masked[pos] = ' ';
                    }
                }
                // The loop's ++i then resumes just past the blanked argument.
                i = option + 1;
                break;
            }
            if (!word.starts_with('-')) {
                i = option - 1;  // the scan resumes at this word
                break;
            }
        }
        // The options ran to the end of the words, so no word is left to scan.
        if (option == words.size()) break;
    }
    if (!is_valid_utf8(masked)) throw InternalError("masking preserves UTF-8");
    return masked;
}

// An unquoted, unescaped "&>" (also "&>>"; "2>&1" is none), found by
// reading every quote and escape of the script.
bool has_combined_redirection(std::string_view script) {
    static constexpr QuoteScanStops kStops("&", "");
    QuoteScan scan;
    // Stops only at '&' bytes and feeds each one to the scan, which keeps the quoting state
    // current. A match needs two bytes, so the last byte is never tested. In "2>&1" the '&' is
    // followed by '1', so it does not count.
    for (std::size_t pos = 0; pos + 1 < script.size(); ++pos) {
        pos = kStops.next(scan, script, pos);
        if (pos + 1 >= script.size()) break;
        if (scan.outside_quotes() && script[pos] == '&' && script[pos + 1] == '>') return true;
        scan.step(script[pos]);
    }
    return false;
}

// from_scratch chooses the wording: the stage either has no SHELL at all or relies on whatever its
// base image sets.
std::string syntax_message(std::string_view description, bool from_scratch) {
    return "RUN uses bash-specific syntax (" + std::string(description) +
           (from_scratch ? ") but no SHELL instruction is set" : ") without an explicit SHELL in this stage");
}

// The first occurrence of `text` in the instruction as written, else the whole instruction.
Span first_occurrence_span(std::string_view source, const Instruction& run, std::string_view text) {
    // Searches the raw instruction text. When the text is not found there, the finding covers the
    // whole instruction.
    const std::size_t at = run.raw.find(text);
    if (at == std::string::npos) return run.span;
    return raw_range_span(source, run, at, at + text.size());
}

std::optional<Finding> check_run(const Instruction& run, const StageRuntimeState& stage, bool busybox,
                                 std::string_view source) {
    // The shebang test comes first, so a RUN whose heredoc Bash runs costs no masking or scanning.
    if (has_bash_shebang(run)) return std::nullopt;
    static const InvocationScreen kScreen(bash_only_command_names());
    const std::string script = mask_bash_command_arguments(RunScriptView(run).text());
    // The screen's bits only mark possible invocations. script_invokes_command confirms each one
    // before it is reported.
    const InvocationScreen::Bits maybe = kScreen.candidates_in_run(run, script);
    const auto& rows = bash_only_commands();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BashOnlyCommand& row = rows[i];
        // On BusyBox stages "[[" and "source" are not reported; declare, mapfile and readarray
        // still are.
        if (row.silenced_by_busybox && busybox) continue;
        if (!maybe[i] || !script_invokes_command(script, row.command)) continue;
        const std::string& word = row.command.name();
        std::string gribe =
            stage.from_scratch
                ? "'" + word +
                      "' is bash syntax, but this stage has no Bash SHELL. Set `SHELL [\"/bin/bash\", \"-c\"]` before this RUN."
                : "'" + word +
                      "' requires Bash, but shell behavior currently depends on external base-image metadata. Declare the Bash SHELL explicitly.";
        // Each RUN yields at most one finding. The first confirmed table row, in table order, wins
        // over "${!", which wins over "&>".
        return kDf066.finding(command_invocation_span(source, run, row.command),
                              syntax_message(row.description, stage.from_scratch), gribe);
    }
    // Unlike "&>", indirect expansion is reported on BusyBox stages too.
    if (contains(script, "${!")) {
        return kDf066.finding(first_occurrence_span(source, run, "${!"),
                              syntax_message("indirect variable expansion", stage.from_scratch),
                              "'${!' is bash syntax. Set an explicit Bash SHELL before using it.");
    }
    if (!busybox && has_combined_redirection(script)) {
        return kDf066.finding(first_occurrence_span(source, run, "&>"),
                              syntax_message("combined stdout/stderr redirection", stage.from_scratch),
                              "'&>' is not portable POSIX redirection. Declare a shell that supports it, or use "
                              "`>file 2>&1`.");
    }
    return std::nullopt;
}

}  // namespace

// DF066: a RUN using Bash-only syntax in a stage without SHELL, where /bin/sh runs it.
std::vector<Finding> check_df066(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    StageWalk<StageRuntimeState> walk;
    StageTable<bool> busybox_by_alias;
    bool busybox = false;
    const ShellPragmas pragmas(source, instructions);
    FromExpansion from_words(instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "FROM") {
            if (const auto from = from_words.parse(instruction.arguments)) {
                // A FROM that names an earlier stage's alias takes that stage's BusyBox flag. Any
                // other image is judged by its own name.
                const bool* inherited = busybox_by_alias.find(from->image);
                busybox = inherited ? *inherited : is_busybox_image(from->image);
                walk.start_stage(classify_base_image(from->image, walk.table()), from->alias);
                // The flag is fixed for the whole stage: record it once, not after
                // every instruction (an alias can be megabytes long).
                if (walk.alias()) busybox_by_alias.store(*walk.alias(), busybox);
            }
        }
        if (pragmas.declared_before(i)) walk.state().has_shell = true;
        if (instruction.keyword == "SHELL") {
            walk.state().has_shell = true;
        } else if (instruction.keyword == "RUN" && !walk.state().has_shell) {
            if (auto finding = check_run(instruction, walk.state(), busybox, source)) {
                findings.push_back(std::move(*finding));
            }
        }
        walk.record();
    }
    return findings;
}

}  // namespace kilnar
