#include "policy/inline_suppressions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <variant>

#include "hadolint/hadolint_codes.hpp"
#include "parser/parser.hpp"
#include "rules/analysis/shell_pragmas.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/regex.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

// The catalogue row behind every policy finding here; findings of this rule are exempt from
// suppression and may not be named in a directive.
constexpr const Rule& kDf072 = catalogue_row("DF072");

constexpr std::string_view policy_gribe =
    "A suppression is a policy exception, not an invisibility spell. Make it explicit, valid, and temporary.";
constexpr std::string_view unused_gribe =
    "This exception no longer hides a finding. Remove it before it becomes permanent policy archaeology.";

using LineRange = std::pair<std::uint64_t, std::uint64_t>;

const Regex& directive_pattern() {
    // Capture 1 is "global" when present, capture 2 the rule list up to the first blank, capture 3
    // the rest of the line; `# kilnar ignore=DF001,DF002 reason="x"` gives the list "DF001,DF002"
    // and the attributes `reason="x"`.
    static const Regex pattern(R"(^\s*#\s*kilnar\s+(?:(global)\s+)?ignore=([^\s]+)(?:\s+(.*))?$)");
    return pattern;
}

// Hadolint's pragma: a code list, blanks allowed after its commas, and no
// attributes. `global` covers the file, `stage` the rest of its stage.
const Regex& hadolint_pragma_pattern() {
    // Capture 2 starts at the first non-blank and runs to the line's end, so "DL3008, DL3009 why"
    // is kept whole; hadolint_pragma_rules trims the pieces and cuts the trailing remark.
    static const Regex pattern(R"(^\s*#\s*hadolint\s+(?:(global|stage)\s+)?ignore=(\S.*)$)");
    return pattern;
}

// Lines split at line feeds, one carriage return before each removed; a final
// line feed opens no further line.
std::vector<std::string_view> split_text_lines(std::string_view text) {
    // Splitting "a\r\nb\n" gives "a" and "b"; an empty text gives no lines.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The carriage return is removed only when a line feed follows it, so a final "x\r" with
        // no line feed keeps its "\r".
        if (next != end && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

bool is_content_line(std::string_view line) {
    // Content means non-blank after trimming and not starting with '#'.
    const std::string_view trimmed = trim_white_space(line);
    return !trimmed.empty() && trimmed.front() != '#';
}

// The first line after `line` (1-based) that is neither blank nor a comment.
// Directives come in ascending line order, so the answer is cached.
class ContentLineFinder {
public:
    explicit ContentLineFinder(const std::vector<std::string_view>& lines) : lines_(lines) {}

    std::optional<std::uint64_t> after(std::uint64_t line) {
        // Rescans on the first call, for a line before the last search start, or when the cached
        // answer is not after `line`. Otherwise the cache still holds: lines searched_from_+1 up
        // to found_-1 were not content. Example: a search from 3 finds 7, so after(5) returns 7
        // without scanning, while after(7) rescans from 8. A cached "none found" likewise holds
        // for any later line.
        if (!searched_ || line < searched_from_ || (found_ && *found_ <= line)) {
            searched_ = true;
            searched_from_ = line;
            found_.reset();
            // Line numbers are 1-based, so line n is at index n - 1; scanning starts on the line
            // after `line`.
            for (std::uint64_t n = line + 1; n <= lines_.size(); ++n) {
                if (is_content_line(lines_[n - 1])) {
                    found_ = n;
                    break;
                }
            }
        }
        return found_;
    }

    std::uint64_t line_count() const { return lines_.size(); }

private:
    const std::vector<std::string_view>& lines_;
    bool searched_ = false;
    std::uint64_t searched_from_ = 0;
    std::optional<std::uint64_t> found_;
};

std::optional<LineRange> next_instruction_span_in(ContentLineFinder& content, std::uint64_t line,
                                                  const std::vector<Instruction>& instructions) {
    // Needs instructions sorted by `line`; picks the first instruction that starts after the
    // directive.
    const auto next = std::upper_bound(instructions.begin(), instructions.end(), line,
                                       [](std::uint64_t n, const Instruction& i) { return n < i.line; });
    if (next != instructions.end()) return LineRange{next->span.start_line, next->span.end_line};
    // With no instruction after the directive, the next content line stands in as a one-line
    // range; with none at all, there is no target.
    if (auto following = content.after(line)) return LineRange{*following, *following};
    return std::nullopt;
}

// Instructions are in file order and do not overlap.
bool inside_instruction(std::uint64_t line, const std::vector<Instruction>& instructions) {
    const auto after = std::upper_bound(instructions.begin(), instructions.end(), line,
                                        [](std::uint64_t n, const Instruction& i) { return n < i.span.start_line; });
    return after != instructions.begin() && std::prev(after)->span.end_line >= line;
}

// The upper-cased identifiers of a rule list; empty pieces are dropped.
std::vector<std::string> split_rule_list(std::string_view list) {
    // Example: " df001, ,DL3008" gives {"DF001", "DL3008"}.
    std::vector<std::string> rules;
    for (std::string_view piece : split(list, ',')) {
        piece = trim_white_space(piece);
        if (!piece.empty()) rules.push_back(ascii_upper(piece));
    }
    return rules;
}

const std::set<std::string_view>& collect_rule_ids() {
    // Built once, on first use; the views point into the catalogue's rows.
    static const std::set<std::string_view> ids = [] {
        std::set<std::string_view> result;
        for (const Rule& rule : rule_catalogue()) result.insert(rule.id);
        return result;
    }();
    return ids;
}

// One hyphen-separated piece of an expiry date: a signed 32-bit decimal.
std::optional<std::int32_t> next_expiry_part(std::string_view piece) {
    // An optional sign, then digits only; "+05" gives 5, and "", "-" or "1a" give nothing.
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), is_ascii_digit)) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : piece) {
        magnitude = magnitude * 10 + (c - '0');
        // Stopping once the magnitude passes 2^31 keeps long digit strings from overflowing; 2^31
        // itself survives here only so that "-2147483648" can reach INT32_MIN.
        if (magnitude > std::int64_t{1} << 31) return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // "2147483648" passes the loop but fails here, because a positive value tops out at INT32_MAX.
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

struct Directive {
    // The 1-based line of the comment; `rule_list` and `attributes` view into that line's text, so
    // they live only as long as the text.
    std::uint64_t line = 0;
    bool global = false;
    std::string_view rule_list;
    std::string_view attributes{};
    // A Hadolint pragma: `rule_list` holds Hadolint and ShellCheck codes,
    // mapped into `mapped_rules`.
    bool hadolint = false;
    bool stage = false;  // Hadolint's `stage ignore=`: from the next instruction to the stage's end
    std::vector<std::string> mapped_rules{};
};

// The configured reason pattern, compiled when a directive first needs it
// and then kept for the file's other directives.
class ReasonPattern {
public:
    // Keeps a reference to the configured string, so the options must outlive this object.
    explicit ReasonPattern(const std::string& configured) : configured_(configured) {}

    // A search that hits the regular-expression limits does not match
    // (support/regex.hpp). The pattern was validated with the configuration;
    // one that still does not compile can never be satisfied.
    bool accepts(std::string_view reason) {
        // Compiles at most once; a failed compile is cached as well, and every later reason is
        // then rejected without retrying.
        if (!compiled_) compiled_ = UserPattern::compile(configured_);
        return compiled_->ok() && (*compiled_)->is_match(reason);
    }

private:
    const std::string& configured_;
    std::optional<Result<UserPattern>> compiled_;
};

// Holds references to state owned by apply_inline_suppressions; the reason pattern is reached
// through a reference so that its lazy compile is shared by all directives of one text.
struct DirectiveContext {
    const LintOptions& options;
    const std::vector<Instruction>& instructions;
    ContentLineFinder& content;
    std::optional<ReasonPattern>& reason_pattern;  // none when not configured
    CalendarDate today;
};

using Verdict = std::variant<std::string, Suppression>;  // the policy message, or the registration

// The last line of the stage that holds `line`: the line before the next
// FROM, or the text's last line.
std::uint64_t stage_end_line(std::uint64_t line, const DirectiveContext& context) {
    // Scans in file order for the first FROM after `line`. Example: a target starting at 4 with
    // the next FROM at 10 gives 9.
    for (const Instruction& instruction : context.instructions) {
        if (instruction.line > line && instruction.keyword == "FROM") return instruction.span.start_line - 1;
    }
    // Taking the maximum keeps the end from falling before `line` when the text has fewer lines
    // than that number.
    return std::max<std::uint64_t>(line, context.content.line_count());
}

// DF003 reports a streak of RUN instructions at its first RUN; Hadolint's
// DL3059 at each later one, where its waivers stand. A registered waiver of
// DF003 on a later RUN of a streak moves, for DF003, to the streak's first.
std::optional<Suppression> streak_waiver(Suppression& suppression, const std::vector<Instruction>& instructions) {
    // Only a next-instruction suppression that names DF003 qualifies.
    if (suppression.global || suppression.stage || !suppression.target) return std::nullopt;
    const auto df003 = std::find(suppression.rules.begin(), suppression.rules.end(), "DF003");
    if (df003 == suppression.rules.end()) return std::nullopt;
    auto target = std::find_if(instructions.begin(), instructions.end(),
                               [&](const Instruction& i) { return i.span.start_line == suppression.target->first; });
    if (target == instructions.end() || target->keyword != "RUN") return std::nullopt;
    auto first = target;
    while (first != instructions.begin() && std::prev(first)->keyword == "RUN") --first;
    if (first == target) return std::nullopt;
    Suppression moved{.line = suppression.line,
                      .global = false,
                      .rules = {"DF003"},
                      .target = LineRange{first->span.start_line, first->span.end_line}};
    // The original may be left with no rules; the caller then drops it.
    suppression.rules.erase(df003);
    return moved;
}

std::optional<std::string> rule_list_problem(const Directive& directive, const std::vector<std::string>& rules) {
    const auto& known = collect_rule_ids();
    // ShellCheck codes are accepted as they stand, besides catalogue IDs.
    const bool all_known = std::all_of(rules.begin(), rules.end(), [&](const std::string& id) {
        return known.contains(id) || is_shellcheck_code(id);
    });
    // The message quotes the list as written and adds a hint for each ID, whether it is unknown or
    // not.
    if (rules.empty() || !all_known) {
        std::string message = fmt::format("Suppression contains an unknown rule ID: {}", directive.rule_list);
        for (const std::string& id : rules) message += hadolint_hint(id);
        return message;
    }
    // Refusing DF072 keeps a directive from hiding the policy findings about itself.
    if (std::find(rules.begin(), rules.end(), kDf072.id) != rules.end()) {
        return std::string("DF072 suppression-policy findings cannot be suppressed");
    }
    return std::nullopt;
}

std::optional<std::string> reason_problem(const SuppressionAttributes& attributes, const DirectiveContext& context) {
    const auto found = attributes.find("reason");
    // A missing reason and a blank one are treated alike, as empty.
    const std::string_view reason = found == attributes.end() ? std::string_view() : trim_white_space(found->second);
    if (context.options.require_suppression_reason && reason.empty()) {
        return std::string("Suppression reason is required by policy");
    }
    // A configured pattern is checked even against an empty reason, so
    // `require_suppression_reason` is not needed for the pattern to reject a missing reason.
    if (context.reason_pattern && !context.reason_pattern->accepts(reason)) {
        return std::string("Suppression reason does not match suppression-reason-pattern");
    }
    return std::nullopt;
}

std::optional<std::string> expiry_problem(const SuppressionAttributes& attributes, const LintOptions& options,
                                          const CalendarDate& today) {
    const auto found = attributes.find("expires");
    if (found == attributes.end()) {
        // Setting a day limit also makes an expiry date mandatory.
        if (options.require_suppression_expiration || options.max_suppression_days) {
            return std::string("Suppression expiration is required by policy");
        }
        return std::nullopt;
    }
    const Result<CalendarDate> date = parse_expiry_date(found->second);
    if (!date.ok()) return date.error().message();
    // A date equal to today still passes; only earlier dates have expired.
    if (*date < today) return fmt::format("Suppression expired on {}", found->second);
    // The date is not before today here, so the difference is never negative. With a 30-day limit,
    // 30 days ahead passes and 31 fails.
    const auto ahead = static_cast<std::uint64_t>(days_since_epoch(*date) - days_since_epoch(today));
    if (options.max_suppression_days && ahead > *options.max_suppression_days) {
        return fmt::format("Suppression expiration exceeds the {}-day policy limit", *options.max_suppression_days);
    }
    return std::nullopt;
}

// A Hadolint pragma has no attributes, so it can never give the reason or
// expiry date a policy asks for: its message says what it is and the two
// ways out.
std::string policy_problem(const Directive& directive, const std::vector<std::string>& rules, std::string problem) {
    // Only the reason and expiry problems are passed through here; the rules quoted in the
    // suggested replacement are the mapped kilnar IDs, not the Hadolint codes.
    if (!directive.hadolint) return problem;
    return fmt::format(
        "{} (a Hadolint pragma cannot give a reason or an expiry date): replace it with "
        "`# kilnar {}ignore={} reason=\"...\"`, or set `hadolint-pragmas = false` in kilnar.toml to leave "
        "Hadolint pragmas to Hadolint",
        problem, directive.global ? "global " : "", join(rules, ","));
}

// The checks run in a fixed order, and the first failing one supplies the message: policy off,
// global placement, rule list, attributes, reason, expiry, then target.
Verdict check_directive(const Directive& directive, const DirectiveContext& context) {
    const LintOptions& options = context.options;
    if (!options.inline_suppressions) return std::string("Inline suppressions are disabled by policy");
    // A global directive must come before the first instruction's line; a text without
    // instructions accepts it anywhere.
    if (directive.global && !context.instructions.empty() && directive.line > context.instructions.front().line) {
        return std::string("Global suppressions must appear before the first Dockerfile instruction");
    }
    std::vector<std::string> rules = directive.hadolint ? directive.mapped_rules : split_rule_list(directive.rule_list);
    if (auto problem = rule_list_problem(directive, rules)) return *problem;

    Result<SuppressionAttributes> attributes = parse_suppression_attributes(directive.attributes);
    if (!attributes.ok()) return attributes.error().message();
    for (const auto& [key, value] : *attributes) {
        if (key != "reason" && key != "expires") {
            return std::string("Suppression supports only reason and expires attributes");
        }
    }
    if (auto problem = reason_problem(*attributes, context)) return policy_problem(directive, rules, *problem);
    if (auto problem = expiry_problem(*attributes, options, context.today)) {
        return policy_problem(directive, rules, *problem);
    }

    Suppression suppression{.line = directive.line, .global = directive.global, .rules = std::move(rules)};
    // A global suppression gets no target and applies to every line.
    if (!directive.global) {
        suppression.target = next_instruction_span_in(context.content, directive.line, context.instructions);
        if (!suppression.target) return std::string("Suppression has no following Dockerfile instruction");
        if (directive.stage) {
            suppression.stage = true;
            suppression.target->second = stage_end_line(suppression.target->first, context);
        }
    }
    return suppression;
}

// The kilnar rules a Hadolint pragma's codes stand for: each DL code's
// counterparts, ShellCheck codes as they are. A code without a counterpart
// suppresses nothing; one kilnar does not know joins `unknown`.
std::vector<std::string> hadolint_pragma_rules(std::string_view list, std::set<std::string>* unknown) {
    // Example: "DL3008 pin later, SC2086" reads "DL3008" (its counterparts) and "SC2086" (as
    // written); empty counterpart IDs in a row are skipped.
    std::vector<std::string> rules;
    for (std::string_view piece : split(list, ',')) {
        piece = trim_white_space(piece);
        // Text after the code (a remark) is no part of it.
        piece = piece.substr(0, piece.find_first_of(" \t"));
        if (piece.empty()) continue;
        const std::string code = ascii_upper(piece);
        if (is_shellcheck_code(code)) {
            rules.push_back(code);
        } else if (const HadolintCode* row = find_hadolint_code(code)) {
            for (std::string_view id : row->rules)
                if (!id.empty()) rules.emplace_back(id);
        } else if (unknown != nullptr) {
            // `unknown` may be null, in which case unknown codes are simply dropped.
            unknown->insert(code);
        }
    }
    return rules;
}

std::optional<Directive> read_hadolint_pragma(std::string_view line, std::uint64_t number,
                                              std::set<std::string>* unknown) {
    // A cheap substring test spares the regex on most lines.
    if (line.find("hadolint") == std::string_view::npos) return std::nullopt;
    const auto captures = hadolint_pragma_pattern().captures(line);
    if (!captures) return std::nullopt;
    const auto scope = captures->get(1);
    Directive directive{
        .line = number, .global = scope && scope->text == "global", .rule_list = captures->get(2)->text};
    directive.stage = scope && scope->text == "stage";
    directive.hadolint = true;
    directive.mapped_rules = hadolint_pragma_rules(directive.rule_list, unknown);
    // Only codes without a kilnar counterpart: nothing to suppress, and
    // nothing wrong with the pragma.
    if (directive.mapped_rules.empty()) return std::nullopt;
    return directive;
}

std::optional<Directive> read_directive(std::string_view line, std::uint64_t number, bool hadolint_pragmas,
                                        std::set<std::string>* unknown) {
    // Cheap tests first: most lines are no directive.
    if (line.find('#') == std::string_view::npos) return std::nullopt;
    if (hadolint_pragmas) {
        if (auto pragma = read_hadolint_pragma(line, number, unknown)) return pragma;
    }
    if (line.find("kilnar") == std::string_view::npos) return std::nullopt;
    const auto captures = directive_pattern().captures(line);
    if (!captures) return std::nullopt;
    // Capture 1 exists only when the directive says "global".
    Directive directive{.line = number, .global = captures->get(1).has_value(), .rule_list = captures->get(2)->text};
    if (auto attributes = captures->get(3)) directive.attributes = attributes->text;
    return directive;
}

// Whether `text` may hold a directive at all.
bool may_hold_directives(std::string_view text, const LintOptions& options) {
    // A quick prefilter of the whole text; false makes apply_inline_suppressions return before
    // parsing, so no policy or unused-suppression findings appear either.
    if (text.find('#') == std::string_view::npos) return false;
    const bool governs_shellcheck = options.shellcheck_mode != ShellcheckMode::Off &&
                                    (options.require_suppression_reason || options.suppression_reason_pattern);
    return text.find("kilnar") != std::string_view::npos ||
           ((options.hadolint_pragmas || governs_shellcheck) && text.find("hadolint") != std::string_view::npos) ||
           (governs_shellcheck && text.find("shellcheck") != std::string_view::npos);
}

bool matches_rule(const Suppression& suppression, const Finding& finding) {
    // Rule IDs compare ignoring ASCII case.
    return std::any_of(suppression.rules.begin(), suppression.rules.end(),
                       [&](const std::string& rule) { return ascii_iequals(rule, finding.rule); });
}

// Next-instruction suppressions grouped by target; distinct targets never
// overlap, so one lookup finds every suppression that covers a line.
class TargetIndex {
public:
    // The index keeps pointers into `suppressions`, so that vector must not grow or shrink while
    // the index lives. A suppression with neither global scope nor a target is not indexed.
    explicit TargetIndex(std::vector<Suppression>& suppressions) {
        for (Suppression& suppression : suppressions) {
            if (suppression.global) {
                globals_.push_back(&suppression);
            } else if (suppression.stage) {
                // A stage's range holds other targets: looked at one by one.
                stages_.push_back(&suppression);
            } else if (suppression.target) {
                targeted_.push_back(&suppression);
            }
        }
        // A stable sort keeps suppressions that share a target in file order.
        std::stable_sort(targeted_.begin(), targeted_.end(), [](const Suppression* a, const Suppression* b) {
            return a->target->first < b->target->first;
        });
    }

    // Marks every matching suppression used; true when there was one.
    bool suppresses(const Finding& finding) const {
        // Every matching suppression is marked, not just the first, so none is later reported as
        // unused.
        bool matched = false;
        for (Suppression* suppression : globals_) matched |= mark_if_matching(*suppression, finding);
        if (finding.line == 0) return matched;
        for (Suppression* suppression : stages_) {
            if (suppression->target->first <= finding.line && finding.line <= suppression->target->second)
                matched |= mark_if_matching(*suppression, finding);
        }
        if (targeted_.empty()) return matched;
        // Finds the first target starting after the finding; all targets with the greatest start
        // at or before it share one span, since targets do not overlap.
        const auto end =
            std::upper_bound(targeted_.begin(), targeted_.end(), finding.line,
                             [](std::uint64_t line, const Suppression* s) { return line < s->target->first; });
        if (end == targeted_.begin()) return matched;
        const std::uint64_t first = (*std::prev(end))->target->first;
        for (auto it = end; it != targeted_.begin() && (*std::prev(it))->target->first == first;) {
            Suppression* suppression = *--it;
            if (finding.line <= suppression->target->second) matched |= mark_if_matching(*suppression, finding);
        }
        return matched;
    }

private:
    static bool mark_if_matching(Suppression& suppression, const Finding& finding) {
        if (!matches_rule(suppression, finding)) return false;
        suppression.used = true;
        return true;
    }

    std::vector<Suppression*> globals_;
    std::vector<Suppression*> stages_;
    std::vector<Suppression*> targeted_;
};

// A ShellCheck directive that switches checks off, anywhere in a line of a
// script: ShellCheck reads it from the script kilnar hands over.
const Regex& shellcheck_disable_pattern() {
    // Unanchored, and other words may come before `disable=`, so "# shellcheck source=x
    // disable=SC2086" also counts.
    static const Regex pattern(R"(#\s*shellcheck\s+(?:\S+\s+)*disable=)");
    return pattern;
}

// Whether ShellCheck runs the RUN instructions after a shell pragma naming
// `program`: only for the shells it reads.
bool shellcheck_reads_shell(std::string_view program) {
    // Takes the base name after the last slash or backslash (with neither, find_last_of gives npos
    // and npos + 1 is 0, so the whole text); "/bin/BASH" gives "bash".
    const std::string name = ascii_lower(program.substr(program.find_last_of("/\\") + 1));
    return name == "sh" || name == "ash" || name == "bash" || name == "dash" || name == "ksh";
}

// The lines on which the file hides ShellCheck findings without a word on
// why: a disable directive in a RUN's script, or a shell pragma that stops
// ShellCheck for a stage. Under a policy that wants a reason they are
// rejected as a reasonless kilnar directive would be; they carry none.
void govern_shellcheck_switches(const std::vector<std::string_view>& lines,
                                const std::vector<Instruction>& instructions, const DirectiveContext& context,
                                std::vector<Finding>& policy_findings) {
    const LintOptions& options = context.options;
    // Nothing to do when ShellCheck does not run, or when the policy accepts an empty reason
    // (reason_problem finds no problem); the one message found is reused for every line.
    if (options.shellcheck_mode == ShellcheckMode::Off || !runs_shellcheck(options)) return;
    const auto problem = reason_problem(SuppressionAttributes{}, context);
    if (!problem) return;
    for (const Instruction& instruction : instructions) {
        if (instruction.keyword != "RUN") continue;
        // Clamped so that a span past the text's end never indexes outside `lines`.
        const std::uint64_t last = std::min<std::uint64_t>(instruction.span.end_line, lines.size());
        for (std::uint64_t number = instruction.span.start_line; number <= last; ++number) {
            const std::string_view line = lines[number - 1];
            if (line.find("shellcheck") == std::string_view::npos) continue;
            // Comment lines between continuation lines never reach ShellCheck;
            // a here-document's lines all do.
            const bool in_body =
                std::any_of(instruction.heredocs.begin(), instruction.heredocs.end(), [&](const Heredoc& heredoc) {
                    // A body line lies at or after the body's start and before its end line; the
                    // end line itself is not counted.
                    return heredoc.body_span.start_line <= number && number < heredoc.body_span.end_line;
                });
            // The RUN's first line is always examined; later comment lines count only inside a
            // here-document body.
            if (!in_body && number != instruction.span.start_line && trim_white_space_start(line).starts_with('#')) {
                continue;
            }
            if (shellcheck_disable_pattern().is_match(line))
                policy_findings.push_back(suppression_policy_finding(number, *problem));
        }
    }
    for (std::uint64_t number = 1; number <= lines.size(); ++number) {
        const std::string_view line = lines[number - 1];
        if (line.find("hadolint") == std::string_view::npos || inside_instruction(number, instructions)) continue;
        const auto program = shell_pragma_program(line);
        if (program && !shellcheck_reads_shell(*program)) {
            policy_findings.push_back(suppression_policy_finding(number, *problem));
        }
    }
}

}  // namespace

Finding suppression_policy_finding(std::uint64_t line, std::string message) {
    // Every policy finding carries the same explanatory text.
    return kDf072.finding_at_line(line, message, policy_gribe);
}

Result<SuppressionAttributes> parse_suppression_attributes(std::string_view text) {
    // The grammar: keys of ASCII letters, digits and '-', lower-cased, then '=', then a value
    // quoted with ' or " (no escapes, it ends at the next identical quote) or running up to the
    // next blank. Example: `Reason='a b' expires=x` gives {reason: "a b", expires: "x"}; an empty
    // text gives an empty map.
    SuppressionAttributes attributes;
    std::size_t pos = 0;
    while (true) {
        while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
        if (pos == text.size()) return attributes;
        const std::size_t key_start = pos;
        while (pos < text.size() && (is_ascii_alphanumeric(text[pos]) || text[pos] == '-')) ++pos;
        // A key with no '=' after it, including one that ends the text, is malformed; "key=" at
        // the end gives an empty value.
        if (pos == key_start || pos == text.size() || text[pos] != '=') {
            return Error("Malformed suppression attribute; expected key=value");
        }
        std::string key = ascii_lower(text.substr(key_start, pos - key_start));
        ++pos;
        std::string value;
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const std::size_t close = text.find(text[pos], pos + 1);
            if (close == std::string_view::npos) return Error(fmt::format("Unterminated quoted value for {}", key));
            value = std::string(text.substr(pos + 1, close - pos - 1));
            pos = close + 1;
        } else {
            const std::size_t value_start = pos;
            while (pos < text.size() && !is_ascii_white_space(text[pos])) ++pos;
            value = std::string(text.substr(value_start, pos - value_start));
        }
        // Keys are compared after lower-casing, so "Reason" and "reason" together are duplicates.
        if (attributes.contains(key)) return Error(fmt::format("Duplicate suppression attribute '{}'", key));
        attributes.emplace(std::move(key), std::move(value));
    }
}

Result<CalendarDate> parse_expiry_date(std::string_view value) {
    const std::vector<std::string_view> pieces = split(value, '-');
    std::int32_t numbers[3] = {};
    // Needs exactly three hyphen-separated pieces, each a signed 32-bit number; make_calendar_date
    // then decides whether they form a real date.
    bool well_formed = pieces.size() == 3;
    // Stops at the first piece that does not parse.
    for (std::size_t i = 0; well_formed && i < 3; ++i) {
        const auto number = next_expiry_part(pieces[i]);
        well_formed = number.has_value();
        if (number) numbers[i] = *number;
    }
    if (!well_formed) return Error(fmt::format("Invalid suppression expiration '{}'; expected YYYY-MM-DD", value));
    const auto date = make_calendar_date(numbers[0], numbers[1], numbers[2]);
    if (!date) return Error(fmt::format("Invalid suppression expiration '{}'", value));
    return *date;
}

std::optional<LineRange> next_instruction_span(std::string_view text, std::uint64_t line,
                                               const std::vector<Instruction>& instructions) {
    // Builds a fresh line finder for one lookup, so there is no ordering requirement on `line`
    // here.
    const std::vector<std::string_view> lines = split_text_lines(text);
    ContentLineFinder content(lines);
    return next_instruction_span_in(content, line, instructions);
}

void remove_suppressed_findings(std::vector<Finding>& findings, std::vector<Suppression>& suppressions) {
    if (suppressions.empty()) return;
    const TargetIndex index(suppressions);
    // DF072 findings are never removed; every suppression that covers a finding is marked used
    // through the index's pointers.
    std::erase_if(findings,
                  [&](const Finding& finding) { return finding.rule != kDf072.id && index.suppresses(finding); });
}

void apply_inline_suppressions(std::string_view text, std::vector<Finding>& findings, const LintOptions& options) {
    // Uses the current UTC date as "today" for expiry checks.
    apply_inline_suppressions(text, findings, options, today_utc());
}

void apply_inline_suppressions(std::string_view text, std::vector<Finding>& findings, const LintOptions& options,
                               const CalendarDate& today) {
    // The prefilter runs before the instructions are parsed, sparing that work for texts with no
    // directive.
    if (!may_hold_directives(text, options)) return;
    apply_inline_suppressions(text, parse_dockerfile_instructions(text), findings, options, today);
}

void apply_inline_suppressions(std::string_view text, const std::vector<Instruction>& instructions,
                               std::vector<Finding>& findings, const LintOptions& options, const CalendarDate& today,
                               std::set<std::string>* unknown_pragma_codes) {
    // Repeated so that callers supplying their own instructions also skip texts without
    // directives.
    if (!may_hold_directives(text, options)) return;

    const std::vector<std::string_view> lines = split_text_lines(text);
    ContentLineFinder content(lines);
    std::optional<ReasonPattern> reason_pattern;
    // Present only when a pattern is configured; the context refers to this optional, so it must
    // stay in scope.
    if (options.suppression_reason_pattern) reason_pattern.emplace(*options.suppression_reason_pattern);
    const DirectiveContext context{options, instructions, content, reason_pattern, today};

    std::vector<Suppression> suppressions;
    std::vector<Finding> policy_findings;
    for (std::uint64_t number = 1; number <= lines.size(); ++number) {
        // A comment between continuation lines belongs to its instruction.
        const std::string_view line = lines[number - 1];
        // Comment lines between continuation lines belong to their instruction and are never read
        // as directives.
        if (line.find('#') == std::string_view::npos || inside_instruction(number, instructions)) continue;
        const auto directive = read_directive(line, number, options.hadolint_pragmas, unknown_pragma_codes);
        if (!directive) continue;
        Verdict verdict = check_directive(*directive, context);
        if (auto* message = std::get_if<std::string>(&verdict)) {
            policy_findings.push_back(suppression_policy_finding(number, std::move(*message)));
        } else {
            Suppression& registered = std::get<Suppression>(verdict);
            std::optional<Suppression> moved;
            if (directive->hadolint) moved = streak_waiver(registered, instructions);
            if (!registered.rules.empty()) suppressions.push_back(std::move(registered));
            if (moved) suppressions.push_back(std::move(*moved));
        }
    }
    // Runs after the directive loop, so one stable sort orders both kinds of policy findings by
    // line and keeps same-line findings in the order they were found.
    govern_shellcheck_switches(lines, instructions, context, policy_findings);
    std::stable_sort(policy_findings.begin(), policy_findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });

    // Suppressions are applied even when DF072 itself is disabled.
    if (options.inline_suppressions) remove_suppressed_findings(findings, suppressions);
    // With DF072 disabled, policy messages and unused-suppression warnings are all dropped.
    if (!is_rule_id_enabled(options, kDf072.id)) return;
    findings.insert(findings.end(), std::make_move_iterator(policy_findings.begin()),
                    std::make_move_iterator(policy_findings.end()));
    // Unused warnings rely on the `used` marks set during removal above, so they must come after
    // it.
    if (!options.inline_suppressions || !options.report_unused_suppressions) return;
    for (const Suppression& suppression : suppressions) {
        if (suppression.used) continue;
        // An unused suppression hides nothing: stale, not a breach of the
        // policy, so a warning.
        findings.push_back(kDf072.finding_at_line(
            Severity::Warning, suppression.line, fmt::format("Unused suppression for {}", join(suppression.rules, ",")),
            unused_gribe));
    }
}

}  // namespace kilnar
