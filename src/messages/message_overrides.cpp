/*
 * Maps a message mode to its configuration name, finds a rule's custom text by its upper-cased
 * identifier, and fills the placeholders of such a text. The three functions share no state and
 * may be called in any order.
 */
#include "messages/message_overrides.hpp"

#include "support/text.hpp"

namespace kilnar {

std::string_view message_mode_name(MessageMode mode) {
    switch (mode) {
        case MessageMode::Replace: return "replace";
        case MessageMode::Append: return "append";
        // Message leaves the switch and reaches the shared return below, so a value outside the
        // enum also reads as "message".
        case MessageMode::Message: break;
    }
    return "message";
}

const MessageOverride* lookup_message_override(const MessageOverrideSet& set, std::string_view rule) {
    // An empty set returns at once and never builds the upper-cased copy of the rule.
    if (set.rules.empty()) return nullptr;
    const auto found = set.rules.find(ascii_upper(rule));
    return found == set.rules.end() ? nullptr : &found->second;
}

std::string expand_message_placeholders(std::string_view text, std::string_view rule, std::string_view severity,
                                        std::string_view file, std::uint64_t line, std::string_view default_message) {
    std::string expanded = replace_all(text, "{rule}", rule);
    expanded = replace_all(expanded, "{severity}", severity);
    expanded = replace_all(expanded, "{file}", file);
    expanded = replace_all(expanded, "{line}", std::to_string(line));
    return replace_all(expanded, "{default_message}", default_message);
}

}  // namespace kilnar
