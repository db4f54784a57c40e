#pragma once
// The relations every lint result keeps, whatever the input: findings located
// inside the text and on character boundaries, post-processed findings in
// their final order, and report lines that carry no control character of the
// input. Shared by the tests and the fuzzers; each check returns a
// description of the first broken relation, or an empty text.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "records/finding.hpp"
#include "support/utf8.hpp"

namespace kilnar::testing {

// Positions as findings give them: line k starts after the (k-1)-th line
// feed, and a column may run up to just past the line's own line feed, the
// form an instruction span that ends with its line feed takes.
class FindingPositions {
public:
    explicit FindingPositions(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') starts_.push_back(i + 1);
        }
    }

    std::uint64_t lines() const { return starts_.size(); }

    // The byte offset of (line, column), or none when it lies outside the
    // text, past its line or inside a character.
    std::optional<std::uint64_t> offset(std::uint64_t line, std::uint64_t column) const {
        if (line == 0 || column == 0 || line > starts_.size()) return std::nullopt;
        const std::uint64_t start = starts_[line - 1];
        const std::uint64_t limit = line < starts_.size() ? starts_[line] : text_.size();
        if (column - 1 > limit - start) return std::nullopt;
        const std::uint64_t at = start + column - 1;
        if (!is_char_boundary(text_, at)) return std::nullopt;
        return at;
    }

private:
    std::string_view text_;
    std::vector<std::uint64_t> starts_;
};

inline std::string describe(const Finding& finding) {
    return fmt::format("{} at {}:{}-{}:{} \"{}\"", finding.rule, finding.line, finding.column, finding.end_line,
                       finding.end_column, finding.message);
}

// Every finding is unlocated (all zero), located by line only, or located by
// a start and an end inside `text`, on character boundaries, end not before
// start; its rule and message are set.
inline std::string check_finding_locations(std::string_view text, const std::vector<Finding>& findings) {
    const FindingPositions positions(text);
    for (const Finding& finding : findings) {
        if (finding.rule.empty() || finding.message.empty()) return "rule or message empty: " + describe(finding);
        if (finding.line == 0 || finding.column == 0) {
            if (finding.column != 0 || finding.end_line != 0 || finding.end_column != 0) {
                return "column or end without a line and column: " + describe(finding);
            }
            if (finding.line > positions.lines()) return "line past the end: " + describe(finding);
            continue;
        }
        const auto start = positions.offset(finding.line, finding.column);
        const auto end = positions.offset(finding.end_line, finding.end_column);
        if (!start || !end) return "position outside the text or inside a character: " + describe(finding);
        if (*end < *start) return "end before start: " + describe(finding);
    }
    return {};
}

// Post-processed findings: by line ascending, then severity descending.
inline std::string check_finding_order(const std::vector<Finding>& findings) {
    const auto misplaced = std::adjacent_find(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return a.line > b.line || (a.line == b.line && a.severity < b.severity);
    });
    if (misplaced == findings.end()) return {};
    return fmt::format("out of order: {} before {}", describe(*misplaced), describe(*std::next(misplaced)));
}

// A line report (terminal, GitHub or compact) after its own SGR sequences are
// removed: valid UTF-8 without C0 controls other than tab and line feed,
// without DEL and without C1 controls.
inline std::string check_report_text(std::string_view report) {
    std::string plain;
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\x1b' && i + 1 < report.size() && report[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < report.size() && (report[end] == ';' || (report[end] >= '0' && report[end] <= '9'))) ++end;
            if (end < report.size() && report[end] == 'm') {
                i = end;
                continue;
            }
        }
        plain += report[i];
    }
    if (!is_valid_utf8(plain)) return "report is not valid UTF-8";
    for (std::size_t i = 0; i < plain.size();) {
        const DecodedChar decoded = decode_utf8(plain, i);
        const char32_t c = decoded.code_point;
        if ((c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7f && c <= 0x9f)) {
            return fmt::format("control character U+{:04X} at byte {} of the report", static_cast<std::uint32_t>(c), i);
        }
        i += decoded.length;
    }
    return {};
}

}  // namespace kilnar::testing
