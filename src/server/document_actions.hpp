#pragma once
// What the language server offers on a linted document besides its
// diagnostics: the help of the rules found under the cursor, and code
// actions that write suppression comments for them.
#include <optional>
#include <string>
#include <string_view>

#include "formats/json_reader.hpp"
#include "policy/calendar_date.hpp"
#include "server/document_lint.hpp"
#include "server/text_document.hpp"

namespace kilnar {

// The Hover of the published diagnostics (`diagnostics`, as sent) that
// cover `position`: the help page of the finding under the cursor (the
// narrowest, then the most severe; a ShellCheck code's points to its wiki),
// then one line per other rule; null when none does. `markdown`: the client shows
// Markdown, else the pages go as plain text (they read as such).
JsonValue rule_hover(const JsonValue& diagnostics, TextPosition position, bool markdown);

// The code actions for the kilnar diagnostics among `diagnostics` (a code
// action request's context): "Suppress CODE on this line" writes
// `# kilnar ignore=CODE reason="..."` above the instruction, "Suppress CODE
// in this file" the global form above the first instruction (after any
// parser directive). A finding of the whole file (marked so in `published`,
// the diagnostics last sent) gets only the file form. With a policy that
// requires an expiry date, the comment expires after 30 days, or after the
// policy's limit when that is shorter. DF072 and SC0000 cannot be
// suppressed and get none; with inline suppressions off nothing is offered.
JsonValue suppression_actions(std::string_view uri, std::string_view text, PositionEncoding encoding,
                              const JsonValue& diagnostics, const JsonValue& published, const SuppressionPolicy& policy,
                              const CalendarDate& today);

}  // namespace kilnar
