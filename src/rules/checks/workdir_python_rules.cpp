// Working directory and Python environment checks: relative COPY
// destinations before WORKDIR, relative WORKDIR, cd in RUN, and the Python
// image environment variables.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/analysis/byte_range.hpp"
#include "rules/analysis/command_segments.hpp"
#include "rules/analysis/copy_arguments.hpp"
#include "rules/analysis/directory_changes.hpp"
#include "rules/analysis/instruction_index.hpp"
#include "rules/analysis/quoted_text.hpp"
#include "rules/analysis/stage_runtime.hpp"
#include "rules/catalogue.hpp"
#include "rules/checks.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

constexpr const Rule& kDf008 = catalogue_row("DF008");
constexpr const Rule& kDf009 = catalogue_row("DF009");
constexpr const Rule& kDf032 = catalogue_row("DF032");
constexpr const Rule& kDf063 = catalogue_row("DF063");

// Whether a word after `before` (the text of its command segment before it)
// stands where a command begins: after blanks and continued line breaks
// alone, an opening "(" or "{", a separator, a shell's -c quote, or `then`,
// `do`, `else` or "!".
bool starts_command(std::string_view before) {
    const auto trim_blanks = [&before] {
        while (!before.empty() && (is_ascii_white_space(before.back()) || before.back() == '\\')) {
            before.remove_suffix(1);
        }
    };
    trim_blanks();
    if (before.ends_with('\'') || before.ends_with('"')) before.remove_suffix(1);
    trim_blanks();
    // A separator here stands inside a shell's -c string, which that shell cuts.
    if (before.empty() || std::string_view("({;&|").find(before.back()) != std::string_view::npos) return true;
    const std::size_t space = before.find_last_of(" \t\n");
    const std::string_view word = space == std::string_view::npos ? before : before.substr(space + 1);
    if (word == "then" || word == "do" || word == "else" || word == "!") return true;
    return word.starts_with('-') && word.ends_with('c');
}

// The number of the last segment that holds more than blanks and continued
// line breaks: the RUN's last command. The segments' count when none does.
std::size_t last_command_segment(std::string_view script, const std::vector<ByteRange>& segments) {
    for (std::size_t i = segments.size(); i > 0; --i) {
        const std::string_view text = script.substr(segments[i - 1].start, segments[i - 1].end - segments[i - 1].start);
        if (text.find_first_not_of(" \t\r\n\\") != std::string_view::npos) return i - 1;
    }
    return segments.size();
}

}  // namespace

// DF063: a COPY to a relative destination while no WORKDIR is set.
// A COPY to a relative destination is reported while no WORKDIR is in
// effect: in a scratch stage every such COPY (there is no working directory
// at all), otherwise once per stage (it comes from the outside base image).
std::vector<Finding> check_df063(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    StageWalk<StageRuntimeState> walk(AliasCase::Unicode);
    FromExpansion from_words(instructions);
    bool reported = false;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            start_runtime_stage(walk, instruction, from_words);
            reported = false;
        } else if (instruction.keyword == "WORKDIR") {
            walk.state().has_workdir = true;
        } else if (instruction.keyword == "COPY" && !walk.state().has_workdir) {
            const std::vector<std::string_view> arguments = copy_arguments(instruction);
            const bool from_scratch = walk.state().from_scratch;
            if (!arguments.empty() && !is_absolute_container_path(trim_quotes(trim_white_space(arguments.back()))) &&
                (from_scratch || !reported)) {
                const std::string destination(arguments.back());
                findings.push_back(
                    from_scratch
                        ? kDf063.finding_at_line(instruction.line,
                                                 "COPY to relative destination '" + destination +
                                                     "' but no WORKDIR has been set",
                                                 "COPY to '" + destination +
                                                     "' with no WORKDIR set. Set WORKDIR explicitly before using "
                                                     "relative paths.")
                        // Outside a scratch stage the base image may set a
                        // WORKDIR this file cannot see: info, not warning.
                        : kDf063.finding_at_line(Severity::Info, instruction.line,
                                                 "COPY to relative destination '" + destination +
                                                     "' relies on the base image WORKDIR",
                                                 "COPY to '" + destination +
                                                     "' inherits an external base image's working directory. Set "
                                                     "WORKDIR explicitly if that dependency is unintended."));
                reported = !from_scratch;
            }
        }
        walk.record();
    }
    return findings;
}

// DF009: a relative WORKDIR while no absolute one is in effect.
// After an absolute WORKDIR of the stage (or of the earlier stage it is
// built on) a relative one resolves against a directory the file names, so
// only a relative WORKDIR that would lean on the base image is reported.
std::vector<Finding> check_df009(const std::vector<Instruction>& instructions, std::string_view) {
    std::vector<Finding> findings;
    bool any_relative = false;
    for (const Instruction* workdir : instructions_with_keyword(instructions, "WORKDIR")) {
        any_relative = any_relative || is_relative_workdir(*workdir);
    }
    if (!any_relative) return findings;  // the stages only matter to a relative WORKDIR
    StageWalk<StageRuntimeState> walk(AliasCase::Unicode);
    FromExpansion from_words(instructions);
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            start_runtime_stage(walk, instruction, from_words);
        } else if (instruction.keyword == "WORKDIR") {
            const bool relative = is_relative_workdir(instruction);
            if (relative && !walk.state().has_absolute_workdir) {
                findings.push_back(kDf009.finding_at_line(
                    instruction.line,
                    "WORKDIR '" + std::string(trim_white_space(instruction.arguments)) +
                        "' is relative \u2014 use an absolute path",
                    "A relative WORKDIR? You're setting your working directory relative to... what, exactly? Hope? "
                    "Dreams? Use an absolute path like a grown-up."));
            }
            walk.state().has_absolute_workdir = walk.state().has_absolute_workdir || !relative;
        }
        walk.record();
    }
    return findings;
}

// DF008: a cd whose effect is lost or repeated, where WORKDIR would do: the
// RUN's last command is the cd it ends in, or an earlier RUN of the stage
// ended in the same directory. A cd that later commands of its own RUN use
// is how a script builds (`cd /usr/src; curl ...`), and one in a subshell,
// left again or removed sets no working directory at all.
std::vector<Finding> check_df008(const std::vector<Instruction>& instructions, std::string_view) {
    static const Regex cd(R"(\bcd\s+([^\s;|&]+))");
    std::vector<Finding> findings;
    std::vector<DirectoryChange> changes;
    std::vector<std::string> entered;  // the directories earlier RUNs of the stage ended in
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword == "FROM") {
            entered.clear();
        } else if (instruction.keyword == "WORKDIR") {
            // Relative directories now resolve elsewhere.
            std::erase_if(entered, [](const std::string& directory) { return !directory.starts_with('/'); });
        }
        if (instruction.keyword != "RUN") continue;
        const std::string_view script = instruction.arguments;
        // Most RUNs hold no cd at all: only a match is worth its captures.
        if (!contains(script, "cd") || !cd.is_match(script)) continue;
        changes.clear();
        const std::vector<ByteRange> segments = command_segment_ranges(script);
        const std::size_t last_command = last_command_segment(script, segments);
        QuotedTextCursor quoted(script);
        bool last_is_cd = false;
        std::size_t at = 0;  // the segment that may hold the match
        for (const RegexCaptures& match : cd.captures_all(script)) {
            const std::size_t start = match.whole().start;
            while (at < segments.size() && segments[at].end <= start) ++at;
            if (at == segments.size() || segments[at].start > start || quoted.inert_at(start)) continue;
            if (!starts_command(script.substr(segments[at].start, start - segments[at].start))) continue;
            const RegexMatch operand = *match.get(1);
            changes.push_back({start, operand.text, operand.end});
            last_is_cd = at == last_command;
        }
        const std::optional<std::string> directory = changed_directory_at_end(script, changes);
        if (!directory) continue;
        const bool repeated = std::find(entered.begin(), entered.end(), *directory) != entered.end();
        if (!repeated) entered.push_back(*directory);
        if (!repeated && !last_is_cd) continue;
        findings.push_back(kDf008.finding_at_line(
            instruction.line, "Using 'cd' in RUN \u2014 prefer WORKDIR instruction",
            "`cd` in a RUN instruction: not wrong, but every new RUN starts fresh anyway, so you're cosplaying as a "
            "shell script when you should be writing a Dockerfile. WORKDIR is your friend."));
    }
    return findings;
}

// DF032: a Python image without PYTHONDONTWRITEBYTECODE or PYTHONUNBUFFERED, one finding for each.
// Only the first FROM decides whether this is a Python image; any ENV that
// mentions a variable's name counts, whatever its value or stage.
std::vector<Finding> check_df032(const std::vector<Instruction>& instructions, std::string_view) {
    const auto from = std::find_if(instructions.begin(), instructions.end(),
                                   [](const Instruction& instruction) { return instruction.keyword == "FROM"; });
    if (from == instructions.end() || !contains(to_lower_unicode(from->arguments), "python")) return {};
    // Testing each ENV on its own equals testing them joined with blanks:
    // neither name holds a blank.
    bool sets_dont_write_bytecode = false;
    bool sets_unbuffered = false;
    for (const Instruction* env : instructions_with_keyword(instructions, "ENV")) {
        sets_dont_write_bytecode = sets_dont_write_bytecode || contains(env->arguments, "PYTHONDONTWRITEBYTECODE");
        sets_unbuffered = sets_unbuffered || contains(env->arguments, "PYTHONUNBUFFERED");
    }
    std::vector<Finding> findings;
    if (!sets_dont_write_bytecode) {
        findings.push_back(kDf032.finding_for_file(
            "PYTHONDONTWRITEBYTECODE not set \u2014 Python will write .pyc files to the image",
            "Python is quietly writing .pyc bytecode files all over your image. Set PYTHONDONTWRITEBYTECODE=1 and stop "
            "Python from hoarding compiled cache files in your container like a digital hoarder."));
    }
    if (!sets_unbuffered) {
        findings.push_back(kDf032.finding_for_file(
            "PYTHONUNBUFFERED not set \u2014 Python output may not appear in logs",
            "PYTHONUNBUFFERED not set? Your Python app is buffering stdout, meaning logs disappear into the void and "
            "you won't see output until the buffer flushes \u2014 which is never, because your container crashed. Set "
            "PYTHONUNBUFFERED=1."));
    }
    return findings;
}

}  // namespace kilnar
