#pragma once
// Two didChange notifications of one document folded into one: what the
// server's incoming queue does when it is full and the client goes on
// typing, so that a burst of edits holds one message and never loses one.
#include <optional>
#include <string>
#include <string_view>

namespace kilnar {

// The body of a didChange notification that stands for `earlier` followed
// by `later`: the content changes of both in order and the later document
// version. Nothing when either body is not a well-formed didChange
// notification (every change a text, with a range of two positions or
// none) or they name different documents: handled one by one, a malformed
// change would stop only the changes after it in its own message.
std::optional<std::string> merged_did_change(std::string_view earlier, std::string_view later);

}  // namespace kilnar
