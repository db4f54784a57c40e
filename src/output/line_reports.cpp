/*
 * Renders one file's findings as terminal text, GitHub workflow commands, compact lines or a JSON
 * object, and writes the run-level summary lines. Each report goes through a ReportSink: the
 * format_* entry points leave its out stream null and take the whole text, while the print_* ones
 * set a stream so that the text is handed on in 64 KiB pieces as findings are written.
 * TerminalText appends to the sink's string, with colour and control-character escaping.
 * write_report dispatches on the format and returns an error for formats that cover a whole run.
 */
#include "output/line_reports.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "output/json_report.hpp"
#include "output/style.hpp"
#include "support/stream_capture.hpp"

namespace kilnar {

namespace {

constexpr std::string_view indent = "             ";  // 13 blanks, under the label column

// How one severity is shown: the terminal label, the GitHub command level and the terminal colour.
struct SeverityLook {
    std::string_view terminal_label;  // padded to five characters
    std::string_view github_level;
    Style style;
};

// Info and any value outside the listed enumerators fall through to the final return, so every
// severity gets a look.
SeverityLook look_of(Severity severity) {
    switch (severity) {
        case Severity::Error: return {"ERROR", "error", {.color = Color::Red, .bold = true}};
        case Severity::Warning: return {"WARN ", "warning", {.color = Color::Yellow, .bold = true}};
        case Severity::Info: break;
    }
    return {"INFO ", "notice", {.color = Color::Cyan}};
}

constexpr Style dimmed{.dimmed = true};
constexpr Style bold{.bold = true};
constexpr Style italic{.italic = true};

// The override's text for a finding, with its placeholders expanded.
std::string custom_text(const MessageOverride& override, const Finding& finding, std::string_view file) {
    return expand_message_placeholders(override.message, finding.rule, severity_label(finding.severity), file,
                                       finding.line, finding.message);
}

// Terminal and compact reports write texts from build files and findings
// with their control characters and line feeds made visible. The text is
// handed on, not copied, when the stream is held back.
void write_out(std::FILE* out, std::string&& bytes) {
    // A failed write is kept for the run to report (support/stream_capture.hpp).
    write_stream_handing_over(out, std::move(bytes));
}

// Where a report is written: a text, which printing hands to the stream in
// pieces, so a file with a million findings is never held as one text.
struct ReportSink {
    std::string text;
    std::FILE* out = nullptr;  // none: keep the whole text

    static constexpr std::size_t kPieceSize = 64 * 1024;

    // Called after each finding.
    void written_piece() {
        // Without a stream the text only grows. With one, a piece goes out once 64 KiB has
        // gathered, and print_findings writes the remainder at the end.
        if (out != nullptr && text.size() >= kPieceSize) {
            write_out(out, std::move(text));
            text.clear();  // a moved-from string is valid but unspecified
        }
    }
};

// Appends to a caller-owned string. styled and text escape their input and are for texts from
// build files and findings; raw and label append as they stand and are for the report's own
// literals.
class TerminalText {
public:
    TerminalText(std::string& out, bool color) : out_(out), color_(color) {}

    void raw(std::string_view text) { out_ += text; }
    // A line feed in a text from a build file, a file name or a message file
    // is shown escaped too: a line it started could be read as a workflow
    // command by a CI runner.
    void text(std::string_view text) { append_visible_controls(out_, text, LineFeeds::Visible); }
    // Escaping comes before painting, so the colour codes themselves are never escaped.
    void styled(std::string_view text, Style style) {
        if (color_) out_ += paint(visible_controls(text, LineFeeds::Visible), style, true);
        else append_visible_controls(out_, text, LineFeeds::Visible);
    }
    // Literal text of the report itself, styled.
    void label(std::string_view text, Style style) {
        if (color_) out_ += paint(text, style, true);
        else out_ += text;
    }
    // The finding's ":line" or ":line:column", when it has a line.
    void position(const Finding& finding) {
        if (finding.line == 0) return;
        // format_int formats into its own buffer, so no temporary string is built per finding.
        const fmt::format_int line(finding.line);
        out_ += ':';
        out_.append(line.data(), line.size());
        if (finding.column == 0) return;
        const fmt::format_int column(finding.column);
        out_ += ':';
        out_.append(column.data(), column.size());
    }

private:
    std::string& out_;
    bool color_;
};

std::string position_suffix(const Finding& finding) {
    if (finding.line == 0) return "";
    if (finding.column == 0) return fmt::format(":{}", finding.line);
    return fmt::format(":{}:{}", finding.line, finding.column);
}

void write_balloon(TerminalText& out, std::string_view text) {
    out.raw(indent);
    out.label("\U0001F4AC", dimmed);
    out.raw(" ");
    // The quotes are added before escaping, so a quote inside the text is not told apart from
    // them.
    out.styled(fmt::format("\"{}\"", text), {.dimmed = true, .italic = true});
    out.raw("\n");
}

void write_plain(TerminalText& out, std::string_view text) {
    out.raw(indent);
    out.styled(text, italic);
    out.raw("\n");
}

// Writes the plain text, then each quoted text, then a "Help:" line, each one only when
// finding_commentary supplies it.
void write_commentary(TerminalText& out, const Finding& finding, std::string_view file, bool no_gribe,
                      const MessageOverrideSet& overrides) {
    const FindingCommentary commentary = finding_commentary(finding, file, no_gribe, overrides);
    if (commentary.plain) write_plain(out, *commentary.plain);
    for (const std::string& text : commentary.quoted) write_balloon(out, text);
    if (commentary.help) {
        out.raw(indent);
        out.label("Help:", dimmed);
        out.raw(" ");
        out.styled(*commentary.help, dimmed);
        out.raw("\n");
    }
}

// Whether `--fix` repairs the finding: it has a fix that is safe, or the
// run applies unsafe ones too.
bool is_fixable(const Finding& finding, bool unsafe_fixes) {
    return finding.fix && (unsafe_fixes || finding.fix->applicability == FixApplicability::Safe);
}

void write_terminal_finding(TerminalText& out, const Finding& finding, std::string_view file, bool no_gribe,
                            const MessageOverrideSet& overrides, bool unsafe_fixes) {
    const SeverityLook look = look_of(finding.severity);
    out.raw("  ");
    out.label(look.terminal_label, look.style);
    out.raw(" [");
    out.styled(finding.rule, dimmed);
    out.raw("]  ");
    if (is_fixable(finding, unsafe_fixes)) {
        // The same "[*]" marker is used in the file summary, so the count there matches the marked
        // findings.
        out.label("[*]", {.color = Color::Green, .bold = true});
        out.raw(" ");
    }
    out.styled(finding.message, bold);
    out.raw("\n");
    out.raw(indent);
    out.raw("at ");
    // The file and position go through styled together, so a control character in the file name is
    // escaped here too.
    out.styled(fmt::format("{}{}", file, position_suffix(finding)), dimmed);
    out.raw("\n");
    write_commentary(out, finding, file, no_gribe, overrides);
    out.raw("\n");
}

struct Quip {
    std::string_view emoji;
    std::string_view text;
};

// The quip of a file whose findings all lie in the baseline.
constexpr Quip kNothingNewQuip{"\U0001F4DD", "Nothing new since the baseline. The old debts are still on the books."};

Quip quip_for(Severity worst) {
    switch (worst) {
        case Severity::Error: return {"\U0001F480", "This Dockerfile is a liability. Fix the errors."};
        case Severity::Warning: return {"\U0001F914", "Could be worse. Could also be much better."};
        case Severity::Info: break;
    }
    return {"\U0001F4DD", "Only informational findings. You're almost competent."};
}

// "N fixable with `--fix`", and the fixes that --unsafe-fixes would add;
// nothing when there are none.
void write_fixable_count(TerminalText& out, std::span<const Finding> findings, bool unsafe_fixes) {
    // A fix that is counted as not fixable must be unsafe in a run without --unsafe-fixes, so it
    // goes in the second count.
    std::size_t fixable = 0;
    std::size_t unsafe = 0;
    for (const Finding& finding : findings) {
        if (is_fixable(finding, unsafe_fixes)) ++fixable;
        else if (finding.fix) ++unsafe;
    }
    if (fixable + unsafe == 0) return;
    out.raw("  ");
    out.label("[*]", {.color = Color::Green, .bold = true});
    // With 2 fixable and 1 unsafe this writes " 2 fixable with `--fix`; 1 more with `--fix
    // --unsafe-fixes`". With 0 and 3 it writes " 3 fixable with `--fix --unsafe-fixes`".
    if (fixable > 0) out.raw(fmt::format(" {} fixable with `--fix`", fixable));
    if (unsafe > 0) {
        out.raw(fmt::format("{} {}{} with `--fix --unsafe-fixes`", fixable > 0 ? ";" : "", unsafe,
                            fixable > 0 ? " more" : " fixable"));
    }
    out.raw("\n");
}

void write_file_summary(TerminalText& out, std::span<const Finding> findings, bool no_gribe, const BaselineTally* tally,
                        bool unsafe_fixes) {
    std::array<std::size_t, 3> counts{};  // by severity value
    Severity worst = Severity::Info;
    for (const Finding& finding : findings) {
        // The summary reads index 2 as errors, 1 as warnings and 0 as infos. std::max uses the
        // same Info < Warning < Error order to find the worst severity.
        ++counts[static_cast<std::size_t>(finding.severity)];
        worst = std::max(worst, finding.severity);
    }
    out.raw("  ");
    out.label("Summary:", bold);
    out.raw(" ");
    out.label(std::to_string(counts[2]), look_of(Severity::Error).style);
    out.raw(" error(s), ");
    out.label(std::to_string(counts[1]), look_of(Severity::Warning).style);
    out.raw(" warning(s), ");
    out.label(std::to_string(counts[0]), look_of(Severity::Info).style);
    out.raw(" info(s)");
    if (tally != nullptr) out.raw(fmt::format("; {} new, {} accepted", tally->fresh, tally->accepted));
    out.raw("\n");
    write_fixable_count(out, findings, unsafe_fixes);
    if (!no_gribe) {
        // Accepted findings are known debts: the verdict is on the new ones.
        Quip quip = quip_for(worst);
        // With a tally, the worst severity over all findings is replaced by the worst new one.
        // When nothing is new, the baseline quip is used.
        if (tally != nullptr) quip = tally->worst_new ? quip_for(*tally->worst_new) : kNothingNewQuip;
        out.raw("\n  ");
        out.label(quip.emoji, bold);
        out.raw(" ");
        out.raw(quip.text);
        out.raw("\n");
    }
    out.raw("\n");
}

// A "✓" note between empty lines, as the terminal report closes a clean file.
std::string success_note(std::string_view file, std::string_view text, bool color) {
    // Starts with a line feed and ends with two, so the note stands between empty lines.
    std::string out = "\n  ";
    TerminalText note(out, color);
    note.label("\u2713", {.color = Color::Green, .bold = true});
    note.raw(" ");
    note.styled(fmt::format("{}{}", file, text), {.color = Color::Green});
    note.raw("\n\n");
    return out;
}

void terminal_report(ReportSink& sink, std::string_view file, std::span<const Finding> findings, bool no_gribe,
                     const MessageOverrideSet& overrides, bool color, const BaselineTally* tally, bool unsafe_fixes) {
    // A clean file gets only the success note: no summary and no quip.
    if (findings.empty()) {
        sink.text += success_note(file, " passed with no issues. Impressive restraint.", color);
        return;
    }
    TerminalText text(sink.text, color);
    for (const Finding& finding : findings) {
        write_terminal_finding(text, finding, file, no_gribe, overrides, unsafe_fixes);
        // The sink may hand its text to the stream here. TerminalText keeps a reference to
        // sink.text, which the sink clears after the move, so later appends still land in the live
        // string.
        sink.written_piece();
    }
    write_file_summary(text, findings, no_gribe, tally, unsafe_fixes);
}

// Workflow-command escaping: data escapes "%", CR and LF; property values
// also ":" and ",". The other control characters, which the format passes
// through to the log, are made visible as in the terminal report.
std::string github_escape(std::string_view text, bool property) {
    // Property values also escape ':' and ','. In the property "a:b,c" this gives "a%3Ab%2Cc".
    const std::string_view escaped = property ? "%\r\n:," : "%\r\n";
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    while (true) {
        // find_first_of gives npos when nothing special is left. Clamping it to the size lets the
        // same substr call copy the tail, and the next check then returns.
        const std::size_t special = std::min(text.find_first_of(escaped, done), text.size());
        append_visible_controls(out, text.substr(done, special - done));
        if (special == text.size()) return out;
        switch (text[special]) {
            case '%': out += "%25"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            case ':': out += "%3A"; break;
            // Only ',' reaches the default case, since it is the one character in the set not
            // matched above.
            default: out += "%2C"; break;
        }
        done = special + 1;
    }
}

void github_report(ReportSink& sink, std::string_view file, std::span<const Finding> findings, bool no_gribe) {
    std::string& out = sink.text;
    for (const Finding& finding : findings) {
        // The file, the line, the column and the end positions become comma-separated properties,
        // and a zero position is left out. The title is "[rule] message", and the data after "::"
        // is the gribe, or the message again under no-gribe.
        out += fmt::format("::{} file={}", look_of(finding.severity).github_level, github_escape(file, true));
        if (finding.line != 0) out += fmt::format(",line={}", finding.line);
        if (finding.column != 0) out += fmt::format(",col={}", finding.column);
        if (finding.end_line != 0) out += fmt::format(",endLine={}", finding.end_line);
        if (finding.end_column != 0) out += fmt::format(",endColumn={}", finding.end_column);
        out += fmt::format(",title={}::{}\n",
                           github_escape(fmt::format("[{}] {}", finding.rule, finding.message), true),
                           github_escape(no_gribe ? finding.message : finding.gribe, false));
        sink.written_piece();
    }
}

// The message of a finding that has an override.
std::string compact_text(const MessageOverride& override, const Finding& finding, std::string_view file,
                         MessageMode mode) {
    // In Replace mode the override's text stands alone. Otherwise it follows the finding's message
    // after an em dash.
    std::string custom = custom_text(override, finding, file);
    if (mode == MessageMode::Replace) return custom;
    return fmt::format("{} \u2014 {}", finding.message, custom);
}

void compact_report(ReportSink& sink, std::string_view file, std::span<const Finding> findings,
                    const MessageOverrideSet& overrides, bool color) {
    // Room for the plain lines at once (up to the size at which the sink
    // hands its text on), not a doubling per few findings.
    std::size_t size = 0;
    for (const Finding& finding : findings) {
        // The 40 bytes cover the position, the severity label and the separators. The sum stops at
        // the piece size because the sink hands its text on past that, so reserving more would not
        // be used.
        size += file.size() + finding.rule.size() + finding.message.size() + 40;
        if (size >= ReportSink::kPieceSize) break;
    }
    sink.text.reserve(sink.text.size() + size);
    TerminalText text(sink.text, color);
    // Once, not per finding; a line break in it would forge further lines.
    const std::string shown_file = visible_controls(file, LineFeeds::Visible);
    for (const Finding& finding : findings) {
        const SeverityLook look = look_of(finding.severity);
        text.raw(shown_file);
        text.position(finding);
        text.raw(":");
        text.label(severity_label(finding.severity), look.style);
        text.raw(" [");
        text.text(finding.rule);
        text.raw("] ");
        const MessageOverride* override = lookup_message_override(overrides, finding.rule);
        if (override == nullptr) text.text(finding.message);
        else text.text(compact_text(*override, finding, file, overrides.mode));
        text.raw("\n");
        sink.written_piece();
    }
}

Status write_report(ReportSink& sink, const ReportView& report, OutputFormat format, bool no_gribe,
                    const MessageOverrideSet& overrides, bool color, const BaselineTally* tally) {
    const std::string_view file = report.file;
    const std::span<const Finding> findings = report.findings;
    switch (format) {
        case OutputFormat::Terminal:
            terminal_report(sink, file, findings, no_gribe, overrides, color, tally, report.unsafe_fixes);
            return {};
        case OutputFormat::Github: github_report(sink, file, findings, no_gribe); return {};
        case OutputFormat::Compact: compact_report(sink, file, findings, overrides, color); return {};
        // The JSON object is appended whole. It is not split into pieces by written_piece.
        case OutputFormat::Json: sink.text += render_json_report(report); return {};
        case OutputFormat::Sarif: return Error("The SARIF report covers a whole run, not one file");
        case OutputFormat::Gitlab:
        case OutputFormat::Junit:
        case OutputFormat::Checkstyle: return Error("This report covers a whole run, not one file");
    }
    // Reached only for a value outside the listed enumerators.
    return Error("Unknown output format");
}

}  // namespace

FindingCommentary finding_commentary(const Finding& finding, std::string_view file, bool no_gribe,
                                     const MessageOverrideSet& overrides) {
    FindingCommentary commentary;
    const MessageOverride* override = lookup_message_override(overrides, finding.rule);
    if (override == nullptr) {
        // Without an override, the only commentary is the gribe, and under no-gribe there is none.
        if (!no_gribe) commentary.quoted.push_back(finding.gribe.str());
        return commentary;
    }
    std::string custom = custom_text(*override, finding, file);
    // Under no-gribe or Replace mode, the override's text is shown unquoted and alone. In Append
    // mode it comes after the gribe as a second quote. In any other mode it is the only quote.
    if (no_gribe || overrides.mode == MessageMode::Replace) {
        commentary.plain = std::move(custom);
    } else {
        if (overrides.mode == MessageMode::Append) commentary.quoted.push_back(finding.gribe.str());
        commentary.quoted.push_back(std::move(custom));
    }
    // The help is copied only when an override exists.
    commentary.help = override->help;
    return commentary;
}

Result<std::string> format_findings(const ReportView& report, OutputFormat format, bool no_gribe,
                                    const MessageOverrideSet& overrides, bool color, const BaselineTally* tally) {
    ReportSink sink;
    Status status = write_report(sink, report, format, no_gribe, overrides, color, tally);
    // On error, no partial text is returned.
    if (!status.ok()) return std::move(status).error();
    return std::move(sink.text);
}

Status print_findings(const ReportView& report, OutputFormat format, bool no_gribe, const MessageOverrideSet& overrides,
                      const BaselineTally* tally, std::FILE* out) {
    // GitHub annotations are never painted, whatever the terminal colour decision.
    const bool color = format != OutputFormat::Github && color_enabled();
    ReportSink sink;
    sink.out = out;
    Status status = write_report(sink, report, format, no_gribe, overrides, color, tally);
    // Every error from write_report is returned before any byte is written, so a failing format
    // prints nothing.
    if (!status.ok()) return status;
    // This writes whatever is left after the last 64 KiB piece, or the whole report when it never
    // reached that size.
    write_out(out, std::move(sink.text));
    return {};
}

std::string format_no_new_findings(std::size_t files, bool color) {
    return success_note(fmt::format("{} file(s)", files), " have no new findings since the baseline.", color);
}

void print_no_new_findings(std::size_t files, std::FILE* out) {
    write_out(out, format_no_new_findings(files, color_enabled()));
}

std::string format_run_summary(std::size_t targets, std::size_t findings, bool color, const BaselineTally* tally,
                               const SeverityCounts* severities) {
    if (tally != nullptr) {
        // With a baseline, the total is fresh plus accepted, and `findings` and `severities` are
        // not used.
        return fmt::format("  {} Linted {} file(s), {} finding(s): {} new, {} accepted\n\n", paint("-", dimmed, color),
                           targets, tally->fresh + tally->accepted, tally->fresh, tally->accepted);
    }
    std::string split;
    if (severities != nullptr) {
        // Each count is painted in its severity's colour. Only the numbers are painted, not the
        // words.
        split = fmt::format(": {} error(s), {} warning(s), {} info(s)",
                            paint(std::to_string(severities->errors), look_of(Severity::Error).style, color),
                            paint(std::to_string(severities->warnings), look_of(Severity::Warning).style, color),
                            paint(std::to_string(severities->infos), look_of(Severity::Info).style, color));
    }
    return fmt::format("  {} Linted {} file(s), {} total finding(s){}\n\n", paint("-", dimmed, color), targets,
                       findings, split);
}

void print_run_summary(std::size_t targets, std::size_t findings, const BaselineTally* tally, std::FILE* out,
                       const SeverityCounts* severities) {
    write_out(out, format_run_summary(targets, findings, color_enabled(), tally, severities));
}

}  // namespace kilnar
