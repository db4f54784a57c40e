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

// The Hover of the rules whose published diagnostics (`diagnostics`, as
// sent) cover `position`: each catalogue rule's help page, a ShellCheck
// code's wiki page; null when none does. `markdown`: the client shows
// Markdown, else the pages go as plain text (they read as such).
JsonValue rule_hover(const JsonValue& diagnostics, TextPosition position, bool markdown);

// The code actions for the kilnar diagnostics among `diagnostics` (a code
// action request's context): "Suppress DFnnn on this line" writes
// `# kilnar ignore=DFnnn reason="..."` above the instruction, "Suppress
// DFnnn in this file" the global form above the first instruction (after
// any parser directive). With a policy that requires an expiry date, the
// comment expires after 30 days, or after the policy's limit when that is
// shorter. DF072 and ShellCheck codes cannot be suppressed and get none.
JsonValue suppression_actions(std::string_view uri, std::string_view text, PositionEncoding encoding,
                              const JsonValue& diagnostics, const SuppressionPolicy& policy, const CalendarDate& today);

}  // namespace kilnar
