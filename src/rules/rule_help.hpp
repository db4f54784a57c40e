#pragma once
// The help pages of the catalogue rules: docs/rules/DFnnn.md, compiled into
// the program. A page is Markdown: "# DFnnn: <title>", a first paragraph
// that says what the rule reports, then why it matters, how to fix it and a
// bad and a good example. `kilnar rule` prints pages; the SARIF log carries
// them as rule help.
#include <span>
#include <string>
#include <string_view>

namespace kilnar {

struct RuleHelpPage {
    std::string_view id;    // "DF021"
    std::string_view text;  // the file as written
};

// Every compiled page, in identifier order (generated from docs/rules/).
std::span<const RuleHelpPage> rule_help_pages();

// The page of `id` as written (identifiers matched exactly); empty when the
// rule has none.
std::string_view rule_help_page(std::string_view id);

// A page as readers see it: without the comment lines that only direct the
// example test ("<!-- example: ... -->", "<!-- example-file: ... -->").
std::string rule_help_text(std::string_view page);

// The page's first paragraph after its title, its lines joined by single
// blanks; empty when there is none.
std::string rule_help_summary(std::string_view page);

}  // namespace kilnar
