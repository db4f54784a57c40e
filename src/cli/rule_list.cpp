/*
 * Renders the rule catalogue for `--list-rules`, either as an aligned text table or as a JSON
 * array. Both walk rule_catalogue() in its own order, one row or object per rule. The table pads
 * each plain cell before painting it, so colour codes never count toward a column's width, and
 * `paint` adds styling only when `color` is set. Rows with a fix or a reserved flag get trailing
 * marks, and the footer explains those marks, naming the first reserved rule's id as an example.
 */
#include "cli/rule_list.hpp"

#include <fmt/format.h>

#include "formats/json_reader.hpp"
#include "output/style.hpp"
#include "rules/catalogue.hpp"
#include "rules/selection.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// Pads to `width` characters and never cuts.
std::string pad(std::string_view text, std::size_t width) {
    std::string out(text);
    // Widths count bytes: pad("ID", 8) adds six blanks, while a 10-byte text stays 10 and pushes
    // the later columns right.
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

// After the title of a row that never reports.
constexpr std::string_view kReservedMark = "(reserved)";
// After the title of a row whose findings carry fixes.
constexpr std::string_view kSafeFixMark = "(fix)";
// After the title of a row whose fix applicability is anything other than Safe.
constexpr std::string_view kUnsafeFixMark = "(unsafe fix)";

// Used only by the JSON output; a rule without a fix reads "none".
std::string_view fix_name(const Rule& rule) {
    return rule.traits.fix ? fix_applicability_name(*rule.traits.fix) : "none";
}

Style severity_style(Severity severity) {
    switch (severity) {
        case Severity::Error: return {.color = Color::Red, .bold = true};
        case Severity::Warning: return {.color = Color::Yellow, .bold = true};
        // Info, like any severity not named above, falls through to plain cyan.
        case Severity::Info: break;
    }
    return {.color = Color::Cyan};
}

std::string categories_text(const Rule& rule) {
    // Joined with bare commas, such as "a,b", to keep the 34-column cell narrow.
    const auto categories = rule_categories_for(rule);
    return join(std::vector<std::string_view>(categories.begin(), categories.end()), ",");
}

}  // namespace

std::string format_rule_table(bool color) {
    const Style bold{.bold = true};
    std::string out = "\n  " + paint("Available Rules", {.bold = true, .underline = true}, color) + "\n\n";
    out += fmt::format("  {} {} {} {}\n", paint(pad("ID", 8), bold, color), paint(pad("SEVERITY", 8), bold, color),
                       paint(pad("CATEGORIES", 34), bold, color), paint("DESCRIPTION", bold, color));
    out += "  ";
    // A fixed 118-character rule that does not follow the width of the longest title.
    for (int i = 0; i < 118; ++i) out += "\u2500";
    out += '\n';
    // Stays empty until a reserved row is met, so the footer names a rule only if the catalogue
    // has one.
    std::string_view first_reserved;
    for (const Rule& rule : rule_catalogue()) {
        out += fmt::format("  {} {} {} {}", paint(pad(rule.id, 8), {.color = Color::Cyan}, color),
                           paint(pad(severity_label(rule.severity), 8), severity_style(rule.severity), color),
                           pad(categories_text(rule), 34), rule.title);
        if (rule.traits.fix) {
            out += ' ';
            // Safe gets "(fix)"; every other applicability gets "(unsafe fix)", matching the
            // footer's two flags.
            out += paint(*rule.traits.fix == FixApplicability::Safe ? kSafeFixMark : kUnsafeFixMark,
                         {.color = Color::Green}, color);
        }
        if (rule.traits.reserved) {
            out += ' ';
            out += paint(kReservedMark, {.dimmed = true}, color);
            if (first_reserved.empty()) first_reserved = rule.id;
        }
        out += '\n';
    }
    out +=
        "\n"
        "  Use --skip DF001,DF002 to suppress specific rules.\n"
        "  Use --only DF001,DF002 to run only specific rules.\n"
        "  Use --min-severity warning to hide INFO findings.\n";
    out += fmt::format("  Rules marked {} repair their findings with --fix; {} with --fix --unsafe-fixes.\n",
                       kSafeFixMark, kUnsafeFixMark);
    if (!first_reserved.empty()) {
        out += fmt::format("  Rules marked {} never report; `kilnar rule {}` says why they are kept.\n", kReservedMark,
                           first_reserved);
    }
    out += "\n";
    return out;
}

std::string format_rule_json() {
    JsonValue rules = JsonValue::array();
    for (const Rule& rule : rule_catalogue()) {
        JsonValue categories = JsonValue::array();
        for (std::string_view category : rule_categories_for(rule)) categories.push_back(category);
        rules.push_back({{"categories", categories},
                         {"description", rule.title},
                         {"fix", fix_name(rule)},
                         {"id", rule.id},
                         {"severity", severity_label(rule.severity)}});
    }
    // Indented by two spaces, with a final newline so the output ends its line.
    return rules.dump(2) + "\n";
}

}  // namespace kilnar
