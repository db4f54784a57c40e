#pragma once
// Fixing one target: its findings' fixes applied, the text linted again, and
// so on until nothing is left to fix.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/file_report.hpp"
#include "records/lint_options.hpp"
#include "repository/discovery.hpp"
#include "run/lint_driver.hpp"
#include "support/error.hpp"

namespace kilnar {

// Fixes can enable one another (a fix moves text that another edits); a
// text still fixable after this many rounds is left as the last round made it.
inline constexpr int kMaxFixRounds = 10;

struct FixedTarget {
    FileReport report;  // of the fixed text: what remains
    // Of the text as read, when fixes changed it: what remains if the
    // fixed text cannot be written.
    std::optional<FileReport> unfixed_report;
    std::string original;       // the bytes read, a byte order mark included
    std::string fixed;          // the bytes to write instead; `original` when nothing changed
    std::uint64_t applied = 0;  // fixes applied over all rounds
    bool settled = true;        // false: still fixable after kMaxFixRounds rounds
    bool unparsable = false;    // had fixes, but the text has syntax errors: left as it was
};

// Whether the target's options let `finding`'s fix apply: it has one, it is
// safe or unsafe fixes are on, and its rule is fixable and not unfixable.
bool fix_applies(const Finding& finding, const LintOptions& options);

// The fixes of a target's post-processed findings as reports show them: a
// fix of a rule that is not fixable here is dropped (so is one whose edits
// do not fit the text), and every edit is located in `text`.
void settle_report_fixes(std::string_view text, std::vector<Finding>& findings, const LintOptions& options);

// The edits of the fixes that apply, in text order: a fix that overlaps one
// taken before it (or has edits out of order or beyond `size`) waits for the
// next round. `count` receives the number of fixes taken.
std::vector<FixEdit> round_fix_edits(const std::vector<Finding>& findings, const LintOptions& options,
                                     std::uint64_t size, std::uint64_t* count = nullptr);

// A text linted by `lint`, fixed, linted again, and so on until nothing
// more applies; `text` without its byte order mark. In the result `fixed`
// holds the fixed text (no mark) and `original` is left empty.
using TextLint = std::function<Result<FileReport>(std::string_view text)>;
Result<FixedTarget> fix_text(std::string_view text, const LintOptions& options, const TextLint& lint);

// Reads the target (standard input for "-"), then fixes and lints it until
// nothing more applies. Writes nothing. Fails as lint_target does;
// `stdin_name` names standard input in the report.
Result<FixedTarget> fix_target(const LintTarget& target, const LintOptions& options,
                               const TargetServices& services = {}, std::string_view stdin_name = kStdinName);

}  // namespace kilnar
