/*
 * Answers two editor requests from the diagnostics already published for a document: a hover that
 * shows rule help for the findings under the cursor, and quick-fix code actions that insert kilnar
 * suppression comments. Both read only diagnostics whose source is "kilnar" and take their code
 * from kilnar_code, so error diagnostics, which carry no code, get neither. Hover ranks the
 * covering findings and joins a full help page for the first with one line per other rule.
 * Suppression actions parse the linted text again to find instructions and directives, then insert
 * at positions converted back to the editor's encoding through FindingPlaces.
 */
#include "server/document_actions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "parser/parser.hpp"
#include "rules/catalogue.hpp"
#include "rules/rule_help.hpp"
#include "rules/selection.hpp"

namespace kilnar {

namespace {

// A ShellCheck code is appended to this prefix to name the page that explains it.
constexpr std::string_view kShellcheckWiki = "https://www.shellcheck.net/wiki/";
// A suppression that must expire is written to expire after this many
// days, or at the policy's limit when that is sooner.
constexpr std::uint64_t kSuppressionDays = 30;
// Inline suppressions cannot name it: a policy finding stays visible.
constexpr std::string_view kSuppressionPolicyRule = "DF072";

// Reads an LSP position object; a missing field or a value that is not an unsigned integer
// (negative or fractional) gives nullopt, and the caller then skips the diagnostic.
std::optional<TextPosition> json_position(const JsonValue& value) {
    if (!value.is_object() || !value.contains("line") || !value.contains("character")) return std::nullopt;
    const JsonValue& line = value["line"];
    const JsonValue& character = value["character"];
    if (!line.is_number_unsigned() || !character.is_number_unsigned()) return std::nullopt;
    return TextPosition{line.get<std::uint64_t>(), character.get<std::uint64_t>()};
}

// Inclusive ordering, so a position equal to a range's start or end counts as inside the range.
bool before_or_at(const TextPosition& a, const TextPosition& b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
}

// The diagnostic's code when kilnar sent it; empty otherwise.
std::string kilnar_code(const JsonValue& diagnostic) {
    // A diagnostic with no "source", or any other source, yields an empty code, which every caller
    // treats as "not ours".
    if (!diagnostic.is_object() || diagnostic.value("source", std::string()) != "kilnar") return {};
    const auto code = diagnostic.find("code");
    return code != diagnostic.end() && code->is_string() ? code->get<std::string>() : std::string();
}

// Linear scan of the whole catalogue on every call; it holds no cache.
bool is_catalogue_rule(std::string_view id) {
    const auto rows = rule_catalogue();
    return std::any_of(rows.begin(), rows.end(), [&](const Rule& row) { return row.id == id; });
}

// SC0000 says ShellCheck failed: a comment would hide the failure, not a finding.
bool is_suppressible(std::string_view code) {
    // Catalogue rules and ShellCheck codes may be suppressed. Any other code a kilnar diagnostic
    // carries gets no action.
    return is_catalogue_rule(code) || (is_shellcheck_code(code) && code != "SC0000");
}

// Only the explicit flag set by finding_diagnostic counts; a missing or non-object "data" reads as
// false.
bool marked_whole_file(const JsonValue& diagnostic) {
    const auto data = diagnostic.find("data");
    return data != diagnostic.end() && data->is_object() && data->value("wholeFile", false);
}

// Whether the diagnostic stands for a finding of the whole file: so marked,
// or a published one of the same code and range is (a client need not send
// the data back).
bool is_whole_file(const JsonValue& diagnostic, const JsonValue& published) {
    // The diagnostic in the request's context may have lost its "data"; in that case a published
    // whole-file diagnostic with the same code and an identical range is taken as its twin.
    if (marked_whole_file(diagnostic)) return true;
    if (!published.is_array() || !diagnostic.contains("range")) return false;
    const std::string code = kilnar_code(diagnostic);
    return std::any_of(published.begin(), published.end(), [&](const JsonValue& sent) {
        return marked_whole_file(sent) && kilnar_code(sent) == code && sent.contains("range") &&
               sent["range"] == diagnostic["range"];
    });
}

std::string rule_page(std::string_view code) {
    // A catalogue help page wins; a ShellCheck code without one gets a sentence pointing to its
    // page, and an empty result tells rule_hover to skip the entry.
    if (const std::string_view page = rule_help_page(code); !page.empty()) return rule_help_text(page);
    if (is_shellcheck_code(code) && code != "SC0000") {
        return fmt::format("ShellCheck check {}: {}{} explains what it reports and how to fix it.", code,
                           kShellcheckWiki, code);
    }
    return {};
}

// One line for a rule that also covers the place: its code and title.
std::string rule_line(std::string_view code) {
    const auto rows = rule_catalogue();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Rule& rule) { return rule.id == code; });
    // E.g. a catalogue rule gives "CODE: title"; a ShellCheck code gives its code and its page
    // address instead.
    if (row != rows.end()) return fmt::format("{}: {}", code, row->title);
    if (is_shellcheck_code(code) && code != "SC0000")
        return fmt::format("{}: ShellCheck, {}{}", code, kShellcheckWiki, code);
    return {};
}

std::string expiry_text(const SuppressionPolicy& policy, const CalendarDate& today) {
    // With no expiry requirement and no day limit the comment gets no expires field at all; a day
    // limit alone still adds one.
    if (!policy.requires_expiry && !policy.max_days) return {};
    // E.g. max_days 7 gives 7 days and max_days 90 gives 30; with only requires_expiry set the
    // default of 30 is used.
    const std::uint64_t days = std::min(kSuppressionDays, policy.max_days.value_or(kSuppressionDays));
    const CalendarDate date = date_from_days_since_epoch(days_since_epoch(today) + static_cast<std::int64_t>(days));
    // Leading space so the text can be placed right after the ignore list; zero-padded ISO date.
    return fmt::format(" expires={:04}-{:02}-{:02}", date.year, date.month, date.day);
}

// The blanks that start a line, and its line end ("\r\n" or "\n").
std::pair<std::string, std::string> line_shape(std::string_view text, std::size_t start) {
    // Counts only spaces and tabs from `start`, giving the indent a comment inserted above this
    // line should copy.
    std::size_t blank_end = start;
    while (blank_end < text.size() && (text[blank_end] == ' ' || text[blank_end] == '\t')) ++blank_end;
    const std::size_t feed = text.find('\n', start);
    // The carriage return must sit just before the feed and inside this line; a last line with no
    // feed gets "\n".
    const bool crlf = feed != std::string_view::npos && feed > start && text[feed - 1] == '\r';
    return {std::string(text.substr(start, blank_end - start)), crlf ? "\r\n" : "\n"};
}

// The byte offset of 1-based line `line` of `text`, counted at line feeds.
std::size_t line_offset(std::string_view text, std::uint64_t line) {
    std::size_t offset = 0;
    for (std::uint64_t n = 1; n < line; ++n) {
        const std::size_t feed = text.find('\n', offset);
        if (feed == std::string_view::npos) return text.size();
        offset = feed + 1;
    }
    return offset;
}

// One zero-width edit (start equals end) inserts `text` at `at` without replacing anything; the
// action lists the diagnostic so the client can tie the fix to it.
JsonValue insertion_action(std::string title, std::string_view uri, const JsonValue& diagnostic, const TextPosition& at,
                           std::string text) {
    const JsonValue position = {{"line", at.line}, {"character", at.character}};
    JsonValue edit = {{"range", {{"start", position}, {"end", position}}}, {"newText", std::move(text)}};
    JsonValue changes = JsonValue::object();
    changes[std::string(uri)] = JsonValue::array({std::move(edit)});
    return {{"title", std::move(title)},
            {"kind", "quickfix"},
            {"diagnostics", JsonValue::array({diagnostic})},
            {"edit", {{"changes", std::move(changes)}}}};
}

}  // namespace

JsonValue rule_hover(const JsonValue& diagnostics, TextPosition position, bool markdown) {
    // The diagnostic pointer refers into `diagnostics`, which outlives this function's use of it.
    struct Covering {
        std::string code;
        const JsonValue* diagnostic;
        TextPosition start;
        TextPosition end;
        int severity;
    };
    std::vector<Covering> covering;
    for (const JsonValue& diagnostic : diagnostics) {
        const std::string code = kilnar_code(diagnostic);
        if (code.empty() || !diagnostic.contains("range")) continue;
        const auto start = json_position(diagnostic["range"].value("start", JsonValue()));
        const auto end = json_position(diagnostic["range"].value("end", JsonValue()));
        // Only diagnostics whose inclusive range holds `position` stay; a malformed range drops
        // the entry instead of failing the hover.
        if (!start || !end || !before_or_at(*start, position) || !before_or_at(position, *end)) continue;
        // A missing severity counts as 3, the protocol's Information.
        covering.push_back({code, &diagnostic, *start, *end, diagnostic.value("severity", 3)});
    }
    // The finding under the cursor is the narrowest that covers it (a word
    // before its whole instruction); among equals the most severe.
    std::stable_sort(covering.begin(), covering.end(), [](const Covering& a, const Covering& b) {
        // A later start sorts first, so inside an instruction spanning 3:0 to 4:10, a word at 3:5
        // to 3:9 comes before the instruction; then the earlier end; then the lower severity
        // number, 1 being Error.
        if (a.start != b.start) return before_or_at(b.start, a.start);
        if (a.end != b.end) return before_or_at(a.end, b.end);
        return a.severity < b.severity;
    });
    std::string value;
    std::vector<std::string> shown;
    const JsonValue* first = nullptr;
    for (const Covering& entry : covering) {
        // Each code is shown once, even when several findings of it cover the cursor.
        if (std::find(shown.begin(), shown.end(), entry.code) != shown.end()) continue;
        if (first == nullptr) {
            const std::string page = rule_page(entry.code);
            // Until some entry has a help page, entries without one are passed over, so the first
            // shown entry always carries a page.
            if (page.empty()) continue;
            value = page;
            first = entry.diagnostic;
        } else {
            const std::string line = rule_line(entry.code);
            if (line.empty()) continue;
            // Before the second shown entry a separator goes in (a horizontal rule in Markdown, a
            // blank line in plain text); later entries are only newline-separated.
            value += markdown ? fmt::format("{}- {}", shown.size() == 1 ? "\n---\n\n" : "\n", line)
                              : fmt::format("{}{}", shown.size() == 1 ? "\n\n" : "\n", line);
        }
        shown.push_back(entry.code);
    }
    // Null is the protocol's "no hover".
    if (first == nullptr) return nullptr;
    // The hover's range is that of the finding whose page is shown, not a union of all covering
    // ranges.
    return {{"contents", {{"kind", markdown ? "markdown" : "plaintext"}, {"value", value}}},
            {"range", (*first)["range"]}};
}

JsonValue suppression_actions(std::string_view uri, std::string_view text, PositionEncoding encoding,
                              const JsonValue& diagnostics, const JsonValue& published, const SuppressionPolicy& policy,
                              const CalendarDate& today) {
    JsonValue actions = JsonValue::array();
    // With inline suppressions disabled no comment would take effect, so an empty list is
    // returned.
    if (!diagnostics.is_array() || !policy.enabled) return actions;
    const FindingPlaces places(text, encoding);
    const std::string_view linted = places.linted_text();
    const ParsedDockerfile parsed = parse_dockerfile(linted);
    const std::string expiry = expiry_text(policy, today);
    // Where a file-wide comment goes: above the first instruction, below
    // the parser directives, which only count before any other comment.
    std::uint64_t file_line = 1;
    if (!parsed.instructions.empty()) file_line = parsed.instructions.front().span.start_line;
    else if (!parsed.directives.empty()) file_line = parsed.directives.back().span.end_line + 1;

    // Each line action is keyed by code and instruction start line, each file action by code, so
    // several findings of one code in one instruction give one action of each kind.
    std::set<std::pair<std::string, std::uint64_t>> offered_lines;
    std::set<std::string> offered_files;
    for (const JsonValue& diagnostic : diagnostics) {
        const std::string code = kilnar_code(diagnostic);
        // The policy rule itself is never offered, so its finding cannot be hidden by a comment it
        // reports on.
        if (code.empty() || code == kSuppressionPolicyRule || !is_suppressible(code)) continue;
        const auto start = diagnostic.contains("range") ? json_position(diagnostic["range"].value("start", JsonValue()))
                                                        : std::nullopt;
        if (!start) continue;
        // Converts the protocol start to a 1-based finding line, matching the parser's span lines.
        const std::uint64_t line = places.line_at(*start);
        // A finding of the whole file has no line a comment could name.
        const auto instruction = is_whole_file(diagnostic, published)
                                     ? parsed.instructions.end()
                                     : std::find_if(parsed.instructions.begin(), parsed.instructions.end(),
                                                    [&](const Instruction& candidate) {
                                                        // A finding on a continuation line still maps to its
                                                        // instruction, and the comment goes above the
                                                        // instruction's first line.
                                                        return candidate.span.start_line <= line &&
                                                               line <= candidate.span.end_line;
                                                    });
        if (instruction != parsed.instructions.end() &&
            offered_lines.emplace(code, instruction->span.start_line).second) {
            // The comment copies the instruction line's indent and line ending, so a CRLF file
            // stays CRLF.
            const auto [indent, line_end] = line_shape(linted, line_offset(linted, instruction->span.start_line));
            actions.push_back(insertion_action(
                fmt::format("Suppress {} on this line", code), uri, diagnostic,
                places.line_start(instruction->span.start_line),
                fmt::format("{}# kilnar ignore={} reason=\"...\"{}{}", indent, code, expiry, line_end)));
        }
        // Also reached for a finding outside any instruction, e.g. on a comment line, which then
        // gets only the file form.
        if (offered_files.insert(code).second) {
            // The global comment has no indent, but it takes the line ending of the line it is
            // inserted above.
            const auto [indent, line_end] = line_shape(linted, line_offset(linted, file_line));
            actions.push_back(insertion_action(
                fmt::format("Suppress {} in this file", code), uri, diagnostic, places.line_start(file_line),
                fmt::format("# kilnar global ignore={} reason=\"...\"{}{}", code, expiry, line_end)));
        }
    }
    return actions;
}

}  // namespace kilnar
