#pragma once
// Hadolint's rule codes and what each is in kilnar: the catalogue rules that
// report the same, a narrower or a broader condition, or why there is none.
// The configuration import, Hadolint's inline pragmas and the answers to a
// Hadolint code where kilnar expects its own all read this one table.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace kilnar {

struct HadolintCode {
    std::string_view code;                   // "DL3008", upper case
    std::array<std::string_view, 2> rules;   // catalogue identifiers; the second is usually empty
    std::string_view no_counterpart_reason;  // set exactly when `rules` is empty
    // Hadolint's default severity: "error", "warning", "info", "style" or
    // "ignore" (off unless configured); empty where the table does not know it.
    std::string_view severity{};
    // How the counterpart differs from the code, where it is not the same check.
    std::string_view note{};
    bool has_counterpart() const { return !rules[0].empty(); }
};

// Every Hadolint code kilnar knows, in code order.
std::span<const HadolintCode> hadolint_codes();

// The row of an upper-cased code, or none for a text that is no Hadolint code
// kilnar knows.
const HadolintCode* find_hadolint_code(std::string_view code);

// "DL" and four digits, any case: the form of every Hadolint rule code.
bool is_hadolint_code_form(std::string_view code);

// The rule identifiers of `row` joined for people: "DF005", "DF018 and DF025".
std::string hadolint_rules_text(const HadolintCode& row);

// "DL3008 is DF005 in kilnar" for a Hadolint code (any case) with a
// counterpart, "DL3010 has no counterpart in kilnar: ..." for one without or
// one the table does not hold; empty for any other text. Appended to unknown-rule errors.
std::string hadolint_code_answer(std::string_view code);

// "; DL3008 is DF005 in kilnar" for a Hadolint code, empty for any other
// text: the tail of an unknown-rule error.
std::string hadolint_hint(std::string_view code);

}  // namespace kilnar
