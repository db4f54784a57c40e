/*
 * Maps Hadolint rule codes to the kilnar DF rules that check the same thing, and turns a code into
 * a one-line answer. Each row of a constant table holds the code, up to two rules, a reason when
 * there is no counterpart, a fourth text such as "warning", and an optional note on a loose match.
 * find_hadolint_code binary-searches the table, and hadolint_code_answer builds on it to give a
 * sentence or, for text that is not a DL code, an empty string; hadolint_hint prefixes that answer
 * for appending to another message.
 */
#include "hadolint/hadolint_codes.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

namespace {

// Shared by the three codes that check whole-system upgrades.
constexpr std::string_view kNoUpgradeRule = "no kilnar rule reports a whole-system package upgrade outside apt";

// clang-format off
constexpr HadolintCode kCodes[] = {
    {"DL1001", {}, "kilnar has no rule against suppressions; inline-suppressions = false forbids them", "ignore"},
    {"DL3000", {"DF009"}, {}, "error"},
    {"DL3001", {"DF060"}, {}, "info"},
    {"DL3002", {"DF002"}, {}, "warning"},
    {"DL3003", {"DF008"}, {}, "warning"},
    {"DL3004", {"DF010"}, {}, "error"},
    {"DL3005", {"DF069"}, {}, "error"},
    {"DL3006", {"DF001"}, {}, "warning"},
    {"DL3007", {"DF001"}, {}, "warning"},
    {"DL3008", {"DF005"}, {}, "warning"},
    {"DL3009", {"DF004"}, {}, "info"},
    {"DL3010", {}, "whether ADD should unpack an archive depends on the context (DF067 is reserved for it)", "info"},
    {"DL3011", {"DF040"}, {}, "error"},
    {"DL3012", {"DF041"}, {}, "error"},
    {"DL3013", {"DF051"}, {}, "warning"},
    {"DL3014", {"DF015"}, {}, "warning"},
    {"DL3015", {"DF016"}, {}, "info"},
    {"DL3016", {"DF031"}, {}, "warning", "DF031 reports npm install without ci or --production, not unpinned versions"},
    {"DL3017", {}, kNoUpgradeRule, "error"},
    {"DL3018", {"DF052"}, {}, "warning"},
    {"DL3019", {"DF029"}, {}, "info"},
    {"DL3020", {"DF006"}, {}, "error"},
    {"DL3021", {"DF048"}, {}, "error"},
    {"DL3022", {"DF049"}, {}, "warning"},
    {"DL3023", {"DF050"}, {}, "error"},
    {"DL3024", {"DF042"}, {}, "error"},
    {"DL3025", {"DF018", "DF025"}, {}, "warning"},
    {"DL3026", {"DF065"}, {}, "error"},
    {"DL3027", {"DF059"}, {}, "warning"},
    {"DL3028", {"DF053"}, {}, "warning"},
    {"DL3029", {"DF061"}, {}, "warning"},
    {"DL3030", {"DF027"}, {}, "warning"},
    {"DL3031", {}, kNoUpgradeRule, "error"},
    {"DL3032", {"DF047"}, {}, "warning"},
    {"DL3033", {"DF005"}, {}, "warning"},
    {"DL3034", {"DF043"}, {}, "warning"},
    {"DL3035", {"DF044"}, {}, "warning"},
    {"DL3036", {"DF045"}, {}, "warning"},
    {"DL3037", {"DF005"}, {}, "warning"},
    {"DL3038", {"DF027"}, {}, "warning"},
    {"DL3039", {}, kNoUpgradeRule, "error"},
    {"DL3040", {"DF046"}, {}, "warning"},
    {"DL3041", {"DF005"}, {}, "warning"},
    {"DL3042", {"DF030"}, {}, "warning"},
    {"DL3043", {"DF068"}, {}, "error"},
    {"DL3044", {"DF091"}, {}, "error"},
    {"DL3045", {"DF063"}, {}, "warning"},
    {"DL3046", {"DF064"}, {}, "warning"},
    {"DL3047", {"DF056"}, {}, "info"},
    {"DL3048", {"DF088"}, {}, "style"},
    // Hadolint's label-schema checks are one policy rule here.
    {"DL3049", {"DF074"}, {}, "info"},
    {"DL3050", {"DF074"}, {}, "info"},
    {"DL3051", {"DF074"}, {}, "warning"},
    {"DL3052", {"DF074"}, {}, "warning"},
    {"DL3053", {"DF074"}, {}, "warning"},
    {"DL3054", {"DF074"}, {}, "warning"},
    {"DL3055", {"DF074"}, {}, "warning"},
    {"DL3056", {"DF074"}, {}, "warning"},
    {"DL3057", {"DF012"}, {}, "ignore"},
    {"DL3058", {"DF074"}, {}, "warning"},
    {"DL3059", {"DF003"}, {}, "info"},
    {"DL3060", {"DF055"}, {}, "info"},
    {"DL3061", {"DF037"}, {}, "error"},
    {"DL3062", {"DF054"}, {}, "warning"},
    {"DL3063", {"DF084"}, {}, ""},
    {"DL3064", {"DF014"}, {}, ""},
    {"DL3065", {"DF083"}, {}, ""},
    {"DL3066", {}, "no kilnar rule reports what it checks"},
    {"DL3067", {"DF089"}, {}, ""},
    {"DL4000", {"DF019"}, {}, "error"},
    {"DL4001", {"DF058"}, {}, "warning"},
    {"DL4003", {"DF038"}, {}, "warning"},
    {"DL4004", {"DF039"}, {}, "error"},
    {"DL4005", {"DF090"}, {}, "warning"},
    {"DL4006", {"DF057"}, {}, "warning"},
};
// clang-format on

}  // namespace

std::span<const HadolintCode> hadolint_codes() { return kCodes; }

const HadolintCode* find_hadolint_code(std::string_view code) {
    // An exact, case-sensitive match: "DL3999" lands on the DL4000 row, which differs, so nothing
    // is found; callers pass upper-case codes.
    const auto* found = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                                         [](const HadolintCode& row, std::string_view c) { return row.code < c; });
    return found != std::end(kCodes) && found->code == code ? found : nullptr;
}

std::string hadolint_rules_text(const HadolintCode& row) {
    // An empty second slot means one rule: DL3007 gives "DF001", while DL3025 gives "DF018 and
    // DF025".
    if (row.rules[1].empty()) return std::string(row.rules[0]);
    return fmt::format("{} and {}", row.rules[0], row.rules[1]);
}

bool is_hadolint_code_form(std::string_view code) {
    // Only the prefix is case-folded and exactly four digits must follow, so "dl1234" passes while
    // "DL12345" and "DLabcd" fail.
    return code.size() == 6 && ascii_upper(code.substr(0, 2)) == "DL" &&
           std::all_of(code.begin() + 2, code.end(), is_ascii_digit);
}

std::string hadolint_code_answer(std::string_view code) {
    const std::string upper = ascii_upper(code);
    const HadolintCode* row = find_hadolint_code(upper);
    if (row == nullptr) {
        // Text that is not in DL code form, such as "foo", gives an empty answer, while a
        // well-formed unknown code such as "DL9999" gets a sentence.
        if (!is_hadolint_code_form(upper)) return {};
        return fmt::format("{} has no counterpart in kilnar: not a Hadolint rule kilnar knows", upper);
    }
    if (!row->has_counterpart())
        return fmt::format("{} has no counterpart in kilnar: {}", upper, row->no_counterpart_reason);
    // A loosely matching row adds its note, as DL3016 does.
    if (!row->note.empty())
        return fmt::format("{} is {} in kilnar, loosely: {}", upper, hadolint_rules_text(*row), row->note);
    return fmt::format("{} is {} in kilnar", upper, hadolint_rules_text(*row));
}

std::string hadolint_hint(std::string_view code) {
    std::string answer = hadolint_code_answer(code);
    // An empty answer stays empty, so a caller can append the hint whether or not the code is
    // known.
    return answer.empty() ? answer : "; " + answer;
}

}  // namespace kilnar
