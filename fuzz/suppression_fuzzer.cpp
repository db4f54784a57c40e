// Inline suppression directives: reads every line of its input as attribute
// text and as an expiry date, then applies the input's directives, as a build
// file, to findings on every line. Asserts that what the attribute and date
// readers accept reads back the same when written again, and that the
// suppression step only removes findings (never a DF072 one, none when
// suppressions are off), keeps the order of the rest and appends DF072
// findings on directive lines only.
//
// The last input byte chooses the suppression policy; today is fixed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../tests/run/report_invariants.hpp"
#include "fuzz_support.hpp"
#include "policy/inline_suppressions.hpp"

namespace {

using namespace kilnar;
using fuzzing::fail;

constexpr CalendarDate kToday{2026, 6, 15};
constexpr std::string_view kRules[] = {"DF001", "DF014", "DF005", "SC2086", "DF072", "DF013"};

LintOptions options_from(std::uint8_t bits) {
    LintOptions options;
    fuzzing::set_suppression_policy(options, bits);
    if (bits & 0x80) options.skip = {"DF072"};
    return options;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The attributes written again, each value in a quote it does not hold;
// none when a value holds both quotes and cannot be written bare.
std::optional<std::string> written_again(const SuppressionAttributes& attributes) {
    std::string out;
    for (const auto& [key, value] : attributes) {
        if (value.find('"') == std::string::npos) out += fmt::format("{}=\"{}\" ", key, value);
        else if (value.find('\'') == std::string::npos) out += fmt::format("{}='{}' ", key, value);
        else return std::nullopt;
    }
    return out;
}

void check_attribute_reading(std::string_view line) {
    auto attributes = parse_suppression_attributes(line);
    if (!attributes) {
        if (attributes.error().message().empty()) fail("attributes", "error without a message");
        return;
    }
    for (const auto& [key, value] : *attributes) {
        const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
        if (!plain) fail("attribute key", key);
    }
    if (const auto text = written_again(*attributes)) {
        auto again = parse_suppression_attributes(*text);
        if (!again || *again != *attributes) fail("attributes read back differently", *text);
    }
}

void check_date_reading(std::string_view line) {
    auto date = parse_expiry_date(line);
    if (!date) return;
    if (make_calendar_date(date->year, date->month, date->day) != *date) fail("expiry date", "out of range");
    const std::string text = fmt::format("{}-{}-{}", date->year, date->month, date->day);
    auto again = parse_expiry_date(text);
    if (!again || *again != *date) fail("expiry date read back differently", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const LintOptions options = options_from(provider.ConsumeIntegral<std::uint8_t>());
    const std::string text = provider.ConsumeRemainingBytesAsString();
    if (!is_valid_utf8(text)) return -1;  // build files are read as UTF-8

    const std::vector<std::string_view> lines = lines_of(text);
    for (const std::string_view line : lines) {
        check_attribute_reading(line);
        check_date_reading(line);
    }

    // One finding without a line, then one on each line of the text.
    std::vector<Finding> findings{Finding::for_file("DF001", Severity::Warning, "whole file", "gribe")};
    for (std::size_t n = 1; n <= lines.size() && n <= 4096; ++n) {
        findings.push_back(Finding::at_line(CompactText::copy(kRules[n % std::size(kRules)]), Severity::Warning, n,
                                            fmt::format("finding {}", n), "gribe"));
    }
    const std::vector<Finding> before = findings;
    apply_inline_suppressions(text, findings, options, kToday);

    // The findings that stay keep their order; DF072 findings follow them.
    std::size_t kept = 0;
    auto next = before.begin();
    for (; kept < findings.size(); ++kept) {
        next = std::find(next, before.end(), findings[kept]);
        if (next == before.end()) break;
        ++next;
    }
    for (const Finding& original : before) {
        const bool removed = std::find(findings.begin(), findings.begin() + kept, original) == findings.begin() + kept;
        if (removed && (original.rule == "DF072" || !options.inline_suppressions)) fail("removed", original.rule);
    }
    for (std::size_t i = kept; i < findings.size(); ++i) {
        const Finding& added = findings[i];
        if (added.rule != "DF072" || added.line == 0 || added.line > lines.size() || added.column != 0) {
            fail("added", testing::describe(added));
        }
        if (!options.skip.empty()) fail("added", "DF072 is skipped");
    }
    if (std::string problem = testing::check_finding_locations(text, findings); !problem.empty()) {
        fail("finding", problem);
    }
    return 0;
}
