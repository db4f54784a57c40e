/*
 * Fixes one target by repeated rounds. fix_target reads the bytes, splits off a byte order mark
 * and passes the body to fix_text with a lint callback. fix_text lints the body, gathers one round
 * of non-overlapping edits with round_fix_edits, applies them and lints again. It repeats until no
 * edit is left, the text fails to parse, or kMaxFixRounds is reached. fix_applies and
 * settle_report_fixes match rules against the fixable and unfixable lists the same way, ignoring
 * ASCII case. settle_report_fixes prepares fixes for reports: it drops those not selected and
 * gives each edit its line and column.
 */
#include "run/fix_driver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "parser/parser.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace {

// True when any entry of `ids` matches `rule` ignoring ASCII case; an empty list matches nothing,
// so an empty `unfixable` list blocks no rule.
bool names_rule(const std::vector<std::string>& ids, std::string_view rule) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return ascii_iequals(id, rule); });
}

// Parses only to learn whether any diagnostic has `error` set; other diagnostics do not count, and
// the parse result is thrown away.
bool has_syntax_errors(std::string_view text) {
    bool error = false;
    static_cast<void>(parse_dockerfile(text, [&](ParseDiagnostic&& diagnostic) { error = error || diagnostic.error; }));
    return error;
}

}  // namespace

bool fix_applies(const Finding& finding, const LintOptions& options) {
    if (!finding.fix || finding.fix->edits.empty()) return false;
    if (finding.fix->applicability == FixApplicability::Unsafe && !options.unsafe_fixes) return false;
    // An absent `fixable` list allows every rule, but a present one allows only the rules it
    // names, even when it is empty; `unfixable` is checked last and wins over `fixable`.
    if (options.fixable && !names_rule(*options.fixable, finding.rule.view())) return false;
    return !names_rule(options.unfixable, finding.rule.view());
}

void settle_report_fixes(std::string_view text, std::vector<Finding>& findings, const LintOptions& options) {
    std::optional<SpanLocator> locator;
    for (Finding& finding : findings) {
        if (!finding.fix) continue;
        // Same rule selection as fix_applies, except that `unsafe_fixes` is not consulted, so
        // reports still list unsafe fixes.
        const bool selected = (!options.fixable || names_rule(*options.fixable, finding.rule.view())) &&
                              !names_rule(options.unfixable, finding.rule.view());
        // A fix with no edits, or with edits out of order or beyond the text, is cleared, since
        // its edits could not be located.
        if (!selected || finding.fix->edits.empty() || !fix_edits_are_ordered(finding.fix->edits, text.size())) {
            finding.fix = OptionalFix();
            continue;
        }
        // The locator is built on the first fix that survives and reused for the rest, so a report
        // without fixes never builds one.
        if (!locator) locator.emplace(text, Span{0, 1, 1, 0, 1, 1});
        // Positions are filled in on a copy, which then replaces the fix; only the line and column
        // fields change, and the offsets stay as they were.
        Fix located = *finding.fix;
        for (FixEdit& edit : located.edits) {
            const Span span = locator->span(edit.start_offset, edit.end_offset);
            edit.start_line = span.start_line;
            edit.start_column = span.start_column;
            edit.end_line = span.end_line;
            edit.end_column = span.end_column;
        }
        finding.fix = std::move(located);
    }
}

std::vector<FixEdit> round_fix_edits(const std::vector<Finding>& findings, const LintOptions& options,
                                     std::uint64_t size, std::uint64_t* count) {
    std::vector<const Fix*> fixes;
    for (const Finding& finding : findings) {
        // A fix whose own edits are out of order or run past `size` is left out of this round.
        if (fix_applies(finding, options) && fix_edits_are_ordered(finding.fix->edits, size)) {
            fixes.push_back(finding.fix.get());
        }
    }
    // Text order; of two fixes that start together, the one the report lists first.
    std::stable_sort(fixes.begin(), fixes.end(), [](const Fix* a, const Fix* b) {
        // fix_applies has already rejected fixes without edits, so every fix here has a front edit
        // to sort by.
        return a->edits.front().start_offset < b->edits.front().start_offset;
    });
    std::vector<FixEdit> edits;
    std::uint64_t taken = 0;
    for (const Fix* fix : fixes) {
        const std::size_t before = edits.size();
        edits.insert(edits.end(), fix->edits.begin(), fix->edits.end());
        // Only the joint between the two can be out of order.
        const std::size_t from = before == 0 ? 0 : before - 1;
        // For example, with kept edits covering bytes 0 to 5 and a new fix starting at byte 3, the
        // check from the last kept edit fails; resize(before) then removes the whole new fix, and
        // it can apply in a later round after the text is linted again.
        if (!fix_edits_are_ordered({edits.begin() + static_cast<std::ptrdiff_t>(from), edits.end()}, size)) {
            edits.resize(before);
            continue;
        }
        ++taken;
    }
    // `count` may be null when the caller needs only the edits.
    if (count != nullptr) *count = taken;
    return edits;
}

Result<FixedTarget> fix_text(std::string_view body, const LintOptions& options, const TextLint& lint) {
    FixedTarget fixed;
    // This first report stays the result if no round changes the text.
    auto report = lint(body);
    if (!report) return std::move(report).error();
    std::string text(body);
    for (int round = 0;; ++round) {
        std::uint64_t count = 0;
        const std::vector<FixEdit> edits = round_fix_edits(report->findings, options, text.size(), &count);
        // No applicable edits means the text has settled; this is the normal way out of the loop.
        if (edits.empty()) break;
        // A text that does not parse may not be what its author meant: its
        // fixes could land anywhere.
        if (round == 0 && has_syntax_errors(text)) {
            fixed.unparsable = true;
            break;
        }
        // The check comes before applying, so at most kMaxFixRounds rounds are applied; rounds 0
        // to 9 apply, and a text that still has edits at round 10 is marked unsettled.
        if (round == kMaxFixRounds) {
            fixed.settled = false;
            break;
        }
        std::string next = apply_fix_edits(text, edits);
        // A fix that breaks the text is a fault of its rule: its round is dropped.
        if (next == text || !is_valid_utf8(next) || has_syntax_errors(next)) break;
        // The new text is adopted only after it lints; a lint failure ends the whole fix with that
        // error.
        auto again = lint(next);
        if (!again) return std::move(again).error();
        text = std::move(next);
        // Set only on the first applied round, so it keeps the report of the text as read.
        if (!fixed.unfixed_report) fixed.unfixed_report = std::move(*report);
        report = std::move(again);
        // Counts fixes, not edits, and only for rounds whose text was kept; a round dropped above
        // adds nothing.
        fixed.applied += count;
    }
    fixed.report = std::move(*report);
    fixed.fixed = std::move(text);
    return fixed;
}

Result<FixedTarget> fix_target(const LintTarget& target, const LintOptions& options, const TargetServices& services,
                               std::string_view stdin_name) {
    const bool from_stdin = is_stdin_path(target.path);
    FixedTarget fixed;
    if (from_stdin) {
        auto text = read_stdin_text();
        if (!text) return std::move(text).error();
        fixed.original = std::move(*text);
    } else {
        auto read = read_text_file(target.path, target.size);
        if (!read) return std::move(read).error().context(fmt::format("Failed to read '{}'", target.path));
        fixed.original = std::move(*read);
    }
    // Fixes and lints see only the body; `mark` is exactly the prefix that was split off, and it
    // is empty when there is none.
    const std::string_view body = without_byte_order_mark(fixed.original);
    const std::string_view mark = std::string_view(fixed.original).substr(0, fixed.original.size() - body.size());
    // Standard input is wrapped in guard_internal_errors here because lint_stdin returns a plain
    // report, while lint_file_text already guards itself.
    auto lint = [&](std::string_view text) -> Result<FileReport> {
        if (!from_stdin) return lint_file_text(text, target.path, target.context, options, services);
        return guard_internal_errors(
            stdin_name, [&]() -> Result<FileReport> { return lint_stdin(text, stdin_name, options, services); });
    };
    auto done = fix_text(body, options, lint);
    if (!done) return std::move(done).error();
    // When nothing was applied, the original bytes, mark included, are written back unchanged;
    // otherwise the mark is put back in front of the fixed body.
    if (done->applied == 0) done->fixed = fixed.original;
    else done->fixed.insert(0, mark);
    // `original` is moved in last: fix_text leaves it empty, and the line above may have just
    // copied `fixed` from it.
    done->original = std::move(fixed.original);
    return done;
}

}  // namespace kilnar
