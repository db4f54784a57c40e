#pragma once
// Message override files (`messages.yaml`): where they live, reading and
// validating one file, and merging the personal, repository and
// `--messages` files into the run's MessageOverrideSet.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "messages/message_overrides.hpp"
#include "support/error.hpp"

namespace kilnar {

struct MessageDefaults {
    std::optional<MessageMode> mode;
};

// One validated file: rule keys upper-cased, in byte order.
struct MessageFile {
    std::uint8_t version = 0;
    MessageDefaults defaults;
    std::map<std::string, MessageOverride> rules;
};

// The rule identifiers a message file may name: the catalogue's, upper case.
using KnownRuleIds = std::set<std::string, std::less<>>;

// Reads and validates one file. Errors: "Failed to read message overrides
// from {path}" and "Invalid message YAML in {path}", each with the cause;
// then the validation messages, which start with the path.
Result<MessageFile> parse_message_file(const std::filesystem::path& path, const KnownRuleIds& known);

// The file's mode, when it has one, replaces the set's; each entry replaces
// the set's entry for its rule as a whole.
void merge_message_file(MessageOverrideSet& set, const MessageFile& file);

// One file merged into an empty set (`messages validate`).
Result<MessageOverrideSet> load_message_file(const std::filesystem::path& path, const KnownRuleIds& known);

// The environment variables that place the personal file; unset ones are empty.
struct MessageEnvironment {
    std::optional<std::string> appdata;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;
};
MessageEnvironment process_message_environment();

// The personal file: `kilnar/messages.yaml` under APPDATA when it is set,
// else under XDG_CONFIG_HOME when it is set, else under $HOME/.config;
// nothing when none of them is. Empty and relative values count as unset:
// the file is never looked up under the current directory, so that a
// checkout cannot pass its own file off as personal.
std::optional<std::filesystem::path> user_messages_path(const MessageEnvironment& environment);

// `.kilnar/messages.yaml` under the current directory; fails with the
// operating system's error when that cannot be determined.
Result<std::filesystem::path> project_messages_path();

// The first `.kilnar/messages.yaml` in `start` or one of its ancestors,
// nearest first, up to the directory that holds `.git` (the repository's
// top) or else the file system root.
std::optional<std::filesystem::path> find_project_messages_file(const std::filesystem::path& start);
// The same from the current directory; nothing when it cannot be determined.
std::optional<std::filesystem::path> find_project_messages_file();

// The run's overrides: the personal file, the repository file (found from
// `project_start`, else from the current directory), then `extra` (which
// must exist), each merged over the ones before; the first error ends the
// load.
Result<MessageOverrideSet> load_message_overrides(const std::optional<std::filesystem::path>& extra,
                                                  const KnownRuleIds& known, const MessageEnvironment& environment,
                                                  const std::optional<std::filesystem::path>& project_start = {});

}  // namespace kilnar
