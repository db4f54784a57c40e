#pragma once
// Message overrides: per-rule custom texts that the terminal and compact
// reports show, and the placeholders inside them. An empty set (no rules,
// mode `message`) changes nothing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kilnar {

enum class MessageMode : std::uint8_t { Message = 0, Replace = 1, Append = 2 };

struct MessageOverride {
    std::string message;              // custom text, may hold placeholders
    std::optional<std::string> help;  // http or https URL
};

struct MessageOverrideSet {
    std::map<std::string, MessageOverride> rules;  // upper-case catalogue rule id
    MessageMode mode = MessageMode::Message;
};

// "message", "replace" or "append".
std::string_view message_mode_name(MessageMode mode);

// The override of `rule`, compared after ASCII upper-casing; null when none.
const MessageOverride* lookup_message_override(const MessageOverrideSet& set, std::string_view rule);

// Replaces {rule}, {severity}, {file}, {line} and {default_message}, in that
// order, each over the result of the one before.
std::string expand_message_placeholders(std::string_view text, std::string_view rule, std::string_view severity,
                                        std::string_view file, std::uint64_t line, std::string_view default_message);

}  // namespace kilnar
