#include "hadolint/hadolint_codes.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/text.hpp"

namespace kilnar {

namespace {

constexpr std::string_view kNoUpgradeRule = "no kilnar rule reports a whole-system package upgrade outside apt";

// clang-format off
constexpr HadolintCode kCodes[] = {
    {"DL1001", {}, "kilnar has no rule against suppressions; inline-suppressions = false forbids them"},
    {"DL3000", {"DF009"}, {}},
    {"DL3001", {"DF060"}, {}},
    {"DL3002", {"DF002"}, {}},
    {"DL3003", {"DF008"}, {}},
    {"DL3004", {"DF010"}, {}},
    {"DL3005", {"DF069"}, {}},
    {"DL3006", {"DF001"}, {}},
    {"DL3007", {"DF001"}, {}},
    {"DL3008", {"DF005"}, {}},
    {"DL3009", {"DF004"}, {}},
    {"DL3010", {}, "whether ADD should unpack an archive depends on the context (DF067 is reserved for it)"},
    {"DL3011", {"DF040"}, {}},
    {"DL3012", {"DF041"}, {}},
    {"DL3013", {"DF051"}, {}},
    {"DL3014", {"DF015"}, {}},
    {"DL3015", {"DF016"}, {}},
    {"DL3016", {"DF031"}, {}},
    {"DL3017", {}, kNoUpgradeRule},
    {"DL3018", {"DF052"}, {}},
    {"DL3019", {"DF029"}, {}},
    {"DL3020", {"DF006"}, {}},
    {"DL3021", {"DF048"}, {}},
    {"DL3022", {"DF049"}, {}},
    {"DL3023", {"DF050"}, {}},
    {"DL3024", {"DF042"}, {}},
    {"DL3025", {"DF018", "DF025"}, {}},
    {"DL3026", {"DF065"}, {}},
    {"DL3027", {"DF059"}, {}},
    {"DL3028", {"DF053"}, {}},
    {"DL3029", {"DF061"}, {}},
    {"DL3030", {"DF027"}, {}},
    {"DL3031", {}, kNoUpgradeRule},
    {"DL3032", {"DF047"}, {}},
    {"DL3033", {"DF005"}, {}},
    {"DL3034", {"DF043"}, {}},
    {"DL3035", {"DF044"}, {}},
    {"DL3036", {"DF045"}, {}},
    {"DL3037", {"DF005"}, {}},
    {"DL3038", {"DF027"}, {}},
    {"DL3039", {}, kNoUpgradeRule},
    {"DL3040", {"DF046"}, {}},
    {"DL3041", {"DF005"}, {}},
    {"DL3042", {"DF030"}, {}},
    {"DL3043", {"DF068"}, {}},
    {"DL3044", {"DF062"}, {}},
    {"DL3045", {"DF063"}, {}},
    {"DL3046", {"DF064"}, {}},
    {"DL3047", {"DF056"}, {}},
    {"DL3048", {"DF088"}, {}},
    // Hadolint's label-schema checks are one policy rule here.
    {"DL3049", {"DF074"}, {}},
    {"DL3050", {"DF074"}, {}},
    {"DL3051", {"DF074"}, {}},
    {"DL3052", {"DF074"}, {}},
    {"DL3053", {"DF074"}, {}},
    {"DL3054", {"DF074"}, {}},
    {"DL3055", {"DF074"}, {}},
    {"DL3056", {"DF074"}, {}},
    {"DL3057", {"DF012"}, {}},
    {"DL3058", {"DF074"}, {}},
    {"DL3059", {"DF003"}, {}},
    {"DL3060", {"DF055"}, {}},
    {"DL3061", {"DF037"}, {}},
    {"DL3062", {"DF054"}, {}},
    {"DL3063", {"DF084"}, {}},
    {"DL3064", {"DF014"}, {}},
    {"DL3065", {"DF083"}, {}},
    {"DL3067", {"DF089"}, {}},
    {"DL4000", {"DF019"}, {}},
    {"DL4001", {"DF058"}, {}},
    {"DL4003", {"DF038"}, {}},
    {"DL4004", {"DF039"}, {}},
    {"DL4005", {"DF090"}, {}},
    {"DL4006", {"DF057"}, {}},
};
// clang-format on

}  // namespace

std::span<const HadolintCode> hadolint_codes() { return kCodes; }

const HadolintCode* find_hadolint_code(std::string_view code) {
    const auto* found = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                                         [](const HadolintCode& row, std::string_view c) { return row.code < c; });
    return found != std::end(kCodes) && found->code == code ? found : nullptr;
}

std::string hadolint_rules_text(const HadolintCode& row) {
    if (row.rules[1].empty()) return std::string(row.rules[0]);
    return fmt::format("{} and {}", row.rules[0], row.rules[1]);
}

std::string hadolint_code_answer(std::string_view code) {
    const std::string upper = ascii_upper(code);
    const HadolintCode* row = find_hadolint_code(upper);
    if (row == nullptr) return {};
    if (!row->has_counterpart())
        return fmt::format("{} has no counterpart in kilnar: {}", upper, row->no_counterpart_reason);
    return fmt::format("{} is {} in kilnar", upper, hadolint_rules_text(*row));
}

std::string hadolint_hint(std::string_view code) {
    std::string answer = hadolint_code_answer(code);
    return answer.empty() ? answer : "; " + answer;
}

}  // namespace kilnar
