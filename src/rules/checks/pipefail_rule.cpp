// Pipe failure check: a RUN pipeline that can hide the failure of an earlier
// command because pipefail is off, judged against the shell the stage uses.
#include <algorithm>
#include <array>
#include <cstring>

#include "rules/analysis/command_invocations.hpp"
#include "rules/analysis/download_scan.hpp"
#include "rules/analysis/invocation_screen.hpp"
#include "rules/analysis/pipe_lexer.hpp"
#include "rules/analysis/script_masks.hpp"
#include "rules/analysis/shell_pragmas.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/analysis/stage_walk.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf057 = catalogue_row("DF057");

constexpr std::string_view kBaseImageMessage =
    "RUN with pipe relies on external base-image SHELL behavior \u2014 declare pipefail explicitly";
constexpr std::string_view kKnownShellMessage =
    "RUN with pipe but no pipefail \u2014 failed commands in the pipe are silently ignored";
constexpr std::string_view kGribe =
    "This pipeline can hide a failure from an earlier command. Enable pipefail before the pipeline.";

// The shell that runs the RUN instructions of a stage.
struct StageShell {
    enum class Kind { BaseImage, Known, NonPosix };
    Kind kind = Kind::BaseImage;
    bool pipefail = false;  // Known only: the declaration turns pipefail on
};

StageShell shell_of_from(const StageWalk<StageShell>& walk, std::string_view image) {
    if (const StageShell* named = walk.stage_named(image)) return *named;
    if (ascii_lower(image) == "scratch") return {StageShell::Kind::Known, false};
    return {};
}

bool is_non_posix_shell(std::string_view program) {
    const std::string lower = ascii_lower(program);
    for (const std::string_view name : {"powershell", "powershell.exe", "pwsh", "pwsh.exe", "cmd", "cmd.exe"}) {
        if (lower.ends_with(name)) return true;
    }
    return false;
}

// A program named without options, as a shell pragma names it.
StageShell shell_of_program(std::string_view program) {
    return {is_non_posix_shell(program) ? StageShell::Kind::NonPosix : StageShell::Kind::Known, false};
}

StageShell shell_of_declaration(const Instruction& shell) {
    if (!shell.exec_form.is_json()) return {};
    const RecordList<std::string_view>& program = shell.exec_form.json;
    if (program.empty()) return {StageShell::Kind::Known, false};
    if (is_non_posix_shell(program.front())) return shell_of_program(program.front());
    // The shell reads its options as `set` does: `-o pipefail`, and a cluster
    // such as `-eo pipefail`, the form shells' own documentation shows.
    const bool attached = std::find(program.begin(), program.end(), "-opipefail") != program.end();
    return {StageShell::Kind::Known, attached || pipefail_from_options(program, 1).value_or(false)};
}

// Whether the script holds one of the PowerShell marker words
// "invoke-webrequest", "invoke-restmethod", "out-file", "write-host", "$env:"
// and "$erroractionpreference", in any case. The two pairs that share a
// beginning are each found from one search for it: four passes, not six.
bool holds_powershell_marker(std::string_view script) {
    const auto any_after = [&](std::string_view head, std::initializer_list<std::string_view> tails) {
        for (std::size_t at = ascii_ifind(script, head); at != std::string_view::npos;
             at = ascii_ifind(script, head, at + 1)) {
            const std::string_view rest = script.substr(at + head.size());
            for (const std::string_view tail : tails) {
                if (ascii_istarts_with(rest, tail)) return true;
            }
        }
        return false;
    };
    return any_after("invoke-", {"webrequest", "restmethod"}) || ascii_icontains(script, "out-file") ||
           ascii_icontains(script, "write-host") || any_after("$e", {"nv:", "rroractionpreference"});
}

// The shells that are not POSIX shells.
const std::array<ShellCommand, 6>& non_posix_shells() {
    static const std::array<ShellCommand, 6> kShells = {
        ShellCommand("powershell"), ShellCommand("powershell.exe"), ShellCommand("pwsh"), ShellCommand("pwsh.exe"),
        ShellCommand("cmd"),        ShellCommand("cmd.exe"),
    };
    return kShells;
}

const SharedScreenTable kSharedNonPosixShells([] { return InvocationScreen::names_of(non_posix_shells()); });

// A script a non-POSIX shell runs, while the base image decides the shell.
bool looks_like_powershell_or_cmd(const Instruction& run, std::string_view script) {
    if (holds_powershell_marker(script)) return true;
    const auto& shells = non_posix_shells();
    static const InvocationScreen kScreen = InvocationScreen::of(shells);
    const InvocationScreen::Bits maybe = kScreen.candidates_in_run(run, script);
    for (std::size_t i = 0; i < shells.size(); ++i) {
        if (maybe[i] && script_invokes_command(script, shells[i])) return true;
    }
    return false;
}

// The first occurrence of `needle` in `text`, in time linear in the two
// whatever they hold. The starts at the needle's first byte are compared in
// turn, which is quick on scripts; once those compares have run over as many
// bytes as the two texts hold, glibc's memmem (two-way search) finishes.
std::size_t find_linear(std::string_view text, std::string_view needle) {
    if (needle.empty()) return 0;
    std::size_t budget = text.size() + needle.size();
    for (std::size_t at = text.find(needle.front()); at != std::string_view::npos && text.size() - at >= needle.size();
         at = text.find(needle.front(), at + 1)) {
        if (std::memcmp(text.data() + at, needle.data(), needle.size()) == 0) return at;
        const auto differs = std::mismatch(needle.begin(), needle.end(), text.begin() + at).first;
        const auto compared = static_cast<std::size_t>(differs - needle.begin()) + 1;
        if (compared >= budget) {
            const std::string_view rest = text.substr(at);
            const void* found = memmem(rest.data(), rest.size(), needle.data(), needle.size());
            return found == nullptr ? std::string_view::npos
                                    : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        }
        budget -= compared;
    }
    return std::string_view::npos;
}

// Where the pipe at `pipe` of `script` stands in the instruction's source
// text, which differs from the script where lines were continued.
std::optional<std::size_t> pipe_in_source(std::string_view source_text, std::string_view script, std::size_t pipe) {
    if (const std::size_t at = find_linear(source_text, script); at != std::string_view::npos) return at + pipe;
    // Comment lines inside the continuation are no shell text: an apostrophe
    // in one must not open a quote, nor a "|" in one count as a pipe.
    std::string masked;
    if (source_text.find('#') != std::string_view::npos) masked = mask_comment_lines(source_text);
    const std::string_view instruction_text = masked.empty() ? source_text : std::string_view(masked);
    std::optional<std::vector<std::size_t>> source_pipes;  // found once, for both tries below
    const auto pipes_of_source = [&]() -> const std::vector<std::size_t>& {
        if (!source_pipes) source_pipes = unquoted_pipe_positions(instruction_text);
        return *source_pipes;
    };
    const std::string_view word = word_after_pipe(script, pipe);
    if (!word.empty()) {
        if (const auto found = find_pipe_followed_by(instruction_text, pipes_of_source(), word)) return found;
    }
    const std::vector<std::size_t> script_pipes = unquoted_pipe_positions(script);
    const auto index = std::find(script_pipes.begin(), script_pipes.end(), pipe);
    if (index != script_pipes.end()) {
        const auto i = static_cast<std::size_t>(index - script_pipes.begin());
        if (i < pipes_of_source().size()) return pipes_of_source()[i];
    }
    if (const std::size_t last = instruction_text.rfind('|'); last != std::string_view::npos) return last;
    return std::nullopt;
}

Span pipe_span(std::string_view source, const Instruction& run, std::size_t pipe) {
    const std::string_view instruction_text = span_text(source, run.span);
    const auto at = pipe_in_source(instruction_text, run.arguments_without_flags, pipe);
    if (!at) return run.span;
    return offset_to_line_column_from(source, run.span, *at, *at + 1);
}

std::optional<Finding> check_run(const Instruction& run, const StageShell& shell, std::string_view source) {
    const std::string_view script = run.arguments_without_flags;
    if (shell.kind == StageShell::Kind::NonPosix) return std::nullopt;
    // The pipe first: most scripts have none, and the exemptions below each
    // read the whole script.
    const bool pipefail = shell.kind == StageShell::Kind::Known && shell.pipefail;
    const auto pipe = first_unguarded_pipe(script, pipefail);
    if (!pipe) return std::nullopt;
    if (shell.kind == StageShell::Kind::BaseImage && looks_like_powershell_or_cmd(run, script)) return std::nullopt;
    // A download that is executed is the remote-script check's concern.
    // Without here-documents the script is the RUN's whole script, whose
    // answer the downloader checks may have found already.
    if (run.heredocs.empty() ? run_downloads_and_executes(run) : downloads_and_executes(script)) return std::nullopt;
    CompactText message = shell.kind == StageShell::Kind::BaseImage ? CompactText(kBaseImageMessage)
                                                                    : CompactText(kKnownShellMessage);
    return kDf057.finding(pipe_span(source, run, *pipe), std::move(message), kGribe);
}

}  // namespace

// DF057: a RUN pipe that can hide a failure because its stage's shell lacks pipefail.
std::vector<Finding> check_df057(const std::vector<Instruction>& instructions, std::string_view source) {
    std::vector<Finding> findings;
    StageWalk<StageShell> walk;
    const ShellPragmas pragmas(source, instructions);
    for (std::size_t i = 0; i < instructions.size(); ++i) {
        const Instruction& instruction = instructions[i];
        if (instruction.keyword == "FROM") {
            const auto from = parse_from_arguments(instruction.arguments);
            if (from) {
                walk.start_stage(shell_of_from(walk, from->image), from->alias);
            } else {
                walk.start_stage(StageShell{}, std::nullopt);
            }
        }
        if (const auto program = pragmas.declared_before(i)) walk.state() = shell_of_program(*program);
        if (instruction.keyword == "SHELL") {
            walk.state() = shell_of_declaration(instruction);
        } else if (instruction.keyword == "RUN") {
            if (auto finding = check_run(instruction, walk.state(), source)) findings.push_back(std::move(*finding));
        }
        walk.record();
    }
    return findings;
}

}  // namespace kilnar
