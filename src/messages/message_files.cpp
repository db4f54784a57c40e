/*
 * Locates, reads and validates `messages.yaml` override files and merges them into a
 * MessageOverrideSet. The text of a file goes through parse_yaml_document and then
 * MessageFileReader, which checks the document's shape, its field names and their types.
 * parse_message_text then checks the version, the rule identifiers, the placeholders and the help
 * URLs. load_message_overrides merges the personal file, then the repository file, then the extra
 * file, and a later file's entries replace the earlier ones. The first error stops the load.
 */
#include "messages/message_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "formats/yaml.hpp"
#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/project_files.hpp"
#include "support/text.hpp"
#include "support/unicode.hpp"

namespace kilnar {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives nothing, while a set but empty one gives an empty string, which
    // is_usable_base later rejects.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// For the base /home/u/.config this gives /home/u/.config/kilnar/messages.yaml.
fs::path in_folder(const fs::path& base) { return base / "kilnar" / "messages.yaml"; }

// An empty or relative value would place the personal file under the
// current directory, so it counts as unset.
bool is_usable_base(const std::optional<std::string>& value) {
    return value && !value->empty() && fs::path(*value).is_absolute();
}

}  // namespace

// The three variables are read once into a value, so user_messages_path itself reads no
// environment.
MessageEnvironment process_message_environment() {
    return {environment_value("APPDATA"), environment_value("XDG_CONFIG_HOME"), environment_value("HOME")};
}

// The order is APPDATA, then XDG_CONFIG_HOME, then HOME. For example, with APPDATA unset,
// XDG_CONFIG_HOME set to "" and HOME set to /home/u, the result is
// /home/u/.config/kilnar/messages.yaml.
std::optional<fs::path> user_messages_path(const MessageEnvironment& environment) {
    if (is_usable_base(environment.appdata)) return in_folder(*environment.appdata);
    if (is_usable_base(environment.xdg_config_home)) return in_folder(*environment.xdg_config_home);
    if (is_usable_base(environment.home)) return in_folder(fs::path(*environment.home) / ".config");
    return std::nullopt;
}

// Unlike find_project_messages_file, this neither walks up the tree nor checks that the file
// exists; it only names the place under the current directory.
Result<fs::path> project_messages_path() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    if (error) return Error(error.message());
    return cwd / ".kilnar" / "messages.yaml";
}

std::optional<fs::path> find_project_messages_file(const fs::path& start) {
    for (fs::path dir = start;; dir = dir.parent_path()) {
        fs::path candidate = dir / ".kilnar" / "messages.yaml";
        // The candidate is checked before the `.git` test, so a file in the repository's top
        // directory is still found.
        if (entry_exists_at(candidate)) return candidate;
        // A file above the repository belongs to no project of it.
        if (holds_git_entry(dir)) return std::nullopt;
        // The parent of the root is the root itself, and the parent of a single relative component
        // is empty. Both cases end the walk after their candidate has been checked, so the start
        // "a" checks "a/.kilnar/messages.yaml" and then ".kilnar/messages.yaml".
        if (dir == dir.parent_path() || dir.empty()) return std::nullopt;
    }
}

std::optional<fs::path> find_project_messages_file() {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    // When the current directory cannot be determined, the result is nothing rather than an error.
    if (error) return std::nullopt;
    return find_project_messages_file(cwd);
}

}  // namespace kilnar

// --- reading one file ---------------------------------------------------------

namespace kilnar {

namespace {

namespace fs = std::filesystem;

// The typed reading of the YAML tree. Each failure is the reader's message
// with the position of the node it is about.
class MessageFileReader {
public:
    // Keys are handled in document order and the first error is returned. `version` is required,
    // while `defaults` and `rules` may be left out; the shared `seen` set rejects a repeated
    // top-level key.
    Result<MessageFile> read(const YamlNode& root) {
        MessageFile file;
        // A Null root means the text holds no document at all, such as an empty file.
        if (root.kind() == YamlKind::Null) return Error("the file holds no YAML document");
        if (!root.is_mapping()) return invalid_type(root, "struct MessageFile");
        std::set<std::string, std::less<>> seen;
        bool has_version = false;
        for (const YamlEntry& entry : root.entries()) {
            auto key = field_name(*entry.key, seen);
            if (!key) return std::move(key).error();
            if (*key == "version") {
                auto version = read_version(*entry.value);
                if (!version) return std::move(version).error();
                file.version = *version;
                has_version = true;
            } else if (*key == "defaults") {
                auto defaults = read_defaults(*entry.value);
                if (!defaults) return std::move(defaults).error();
                file.defaults = *defaults;
            } else if (*key == "rules") {
                // The rules are written straight into file.rules.
                if (Status rules = read_rules(*entry.value, file.rules); !rules) return std::move(rules).error();
            } else {
                return at(
                    fmt::format("unknown field `{}`, expected one of `version`, `defaults`, `rules`", cut_token(*key)),
                    *entry.key);
            }
        }
        if (!has_version) return Error("missing field `version`");
        return file;
    }

private:
    static Error at(std::string_view message, const YamlNode& node) { return Error(yaml_at(message, node)); }
    static Error invalid_type(const YamlNode& node, std::string_view what) {
        return at(yaml_invalid_type(node, what), node);
    }

    // A key of a struct: a plain text, given once.
    static Result<std::string> field_name(const YamlNode& key, std::set<std::string, std::less<>>& seen) {
        const auto name = yaml_string(key);
        if (!name) return invalid_type(key, "field identifier");
        // When emplace reports the name as already present, the error points at the second
        // occurrence of the key.
        if (!seen.emplace(*name).second) return at(fmt::format("duplicate field `{}`", cut_token(*name)), key);
        return std::string(*name);
    }

    static Result<std::uint8_t> read_version(const YamlNode& node) {
        const auto value = yaml_integer(node);
        if (!value) return invalid_type(node, "u8");
        // yaml_integer returns the sign and the magnitude separately, so -1 gives "invalid value:
        // integer `-1`, expected u8" and 300 gives "integer `300`". The range is checked before
        // the narrowing cast.
        if (value->negative || value->magnitude > 255) {
            return at(
                fmt::format("invalid value: integer `{}{}`, expected u8", value->negative ? "-" : "", value->magnitude),
                node);
        }
        return static_cast<std::uint8_t>(value->magnitude);
    }

    static Result<MessageDefaults> read_defaults(const YamlNode& node) {
        MessageDefaults defaults;
        // A null `defaults` leaves every default unset.
        if (is_yaml_null(node)) return defaults;
        if (!node.is_mapping()) return invalid_type(node, "struct MessageDefaults");
        std::set<std::string, std::less<>> seen;
        for (const YamlEntry& entry : node.entries()) {
            auto key = field_name(*entry.key, seen);
            if (!key) return std::move(key).error();
            if (*key != "mode")
                return at(fmt::format("unknown field `{}`, expected `mode`", cut_token(*key)), *entry.key);
            // A null `mode` also leaves the mode unset, so merging keeps the mode of an earlier
            // file.
            if (is_yaml_null(*entry.value)) continue;
            const auto mode = yaml_string(*entry.value);
            if (!mode) return invalid_type(*entry.value, "variant identifier");
            if (*mode == "message") defaults.mode = MessageMode::Message;
            else if (*mode == "replace") defaults.mode = MessageMode::Replace;
            else if (*mode == "append") defaults.mode = MessageMode::Append;
            else {
                return at(fmt::format("unknown variant `{}`, expected one of `message`, `replace`, `append`",
                                      cut_token(*mode)),
                          *entry.value);
            }
        }
        return defaults;
    }

    static Status read_rules(const YamlNode& node, std::map<std::string, MessageOverride>& rules) {
        if (is_yaml_null(node)) return {};
        if (!node.is_mapping()) return invalid_type(node, "a map");
        // Rule keys do not go through field_name; a repeated key is caught when emplace into the
        // map fails. The keys are kept as written here and are upper-cased later.
        for (const YamlEntry& entry : node.entries()) {
            const auto key = yaml_string(*entry.key);
            if (!key) return invalid_type(*entry.key, "a string");
            auto override = read_override(*entry.value);
            if (!override) return std::move(override).error();
            if (!rules.emplace(std::string(*key), std::move(*override)).second) {
                return at(fmt::format("duplicate entry with key \"{}\"", cut_token(*key)), *entry.key);
            }
        }
        return {};
    }

    static Result<MessageOverride> read_override(const YamlNode& node) {
        if (!node.is_mapping()) return invalid_type(node, "struct MessageOverride");
        MessageOverride override;
        // `message` is required and `help` is optional.
        bool has_message = false;
        std::set<std::string, std::less<>> seen;
        for (const YamlEntry& entry : node.entries()) {
            auto key = field_name(*entry.key, seen);
            if (!key) return std::move(key).error();
            if (*key == "message") {
                const auto text = yaml_string(*entry.value);
                if (!text) return invalid_type(*entry.value, "a string");
                override.message = *text;
                has_message = true;
            } else if (*key == "help") {
                // Null (an empty value, "~", "null") reads as absent.
                if (is_yaml_null(*entry.value)) continue;
                const auto text = yaml_string(*entry.value);
                if (!text) return invalid_type(*entry.value, "a string");
                override.help = std::string(*text);
            } else {
                return at(fmt::format("unknown field `{}`, expected `message` or `help`", cut_token(*key)), *entry.key);
            }
        }
        // The missing-field error points at the override's mapping node as a whole.
        if (!has_message) return at("missing field `message`", node);
        return override;
    }
};

// The first problem of a custom text's placeholders, or nothing.
std::optional<std::string> placeholder_problem(std::string_view message) {
    static constexpr std::string_view kNames[] = {"rule", "severity", "file", "line", "default_message"};
    std::size_t pos = 0;
    // Each '{' is paired with the next '}', and the text between them must be one of the five
    // names. For example, "{rule} at {line}" passes, "x {rule" is unclosed, and "{ rule}" names "
    // rule". A '}' that has no '{' before it is not checked.
    while ((pos = message.find('{', pos)) != std::string_view::npos) {
        const std::size_t close = message.find('}', pos + 1);
        if (close == std::string_view::npos) return std::string("has an unclosed placeholder");
        const std::string_view name = message.substr(pos + 1, close - pos - 1);
        if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
            // The doubled braces print literal braces, which gives "uses unknown placeholder
            // '{foo}'".
            return fmt::format("uses unknown placeholder '{{{}}}'", name);
        }
        pos = close + 1;
    }
    return std::nullopt;
}

// "http" or "https", "://", then a non-empty rest that does not start with
// "/" and holds no white space.
bool is_http_url(std::string_view help) {
    const std::size_t separator = help.find("://");
    if (separator == std::string_view::npos) return false;
    const std::string_view scheme = help.substr(0, separator);
    const std::string_view rest = help.substr(separator + 3);
    if (scheme != "http" && scheme != "https") return false;
    if (rest.empty() || rest.front() == '/') return false;
    const auto words = split_white_space(rest);
    // A single word as long as the whole rest means there is no white space anywhere in it,
    // leading and trailing white space included.
    return words.size() == 1 && words.front().size() == rest.size();
}

}  // namespace

namespace {

// `text`: the file's content as read, or the read error.
Result<MessageFile> parse_message_text(const fs::path& path, Result<std::string> text, const KnownRuleIds& known) {
    const std::string shown = path.string();
    if (!text) return std::move(text).error().context(fmt::format("Failed to read message overrides from {}", shown));
    auto document = parse_yaml_document(*text);
    if (!document) return std::move(document).error().context(fmt::format("Invalid message YAML in {}", shown));
    auto read = MessageFileReader().read(document->root());
    if (!read) return std::move(read).error().context(fmt::format("Invalid message YAML in {}", shown));
    // The version is always present at this point because the reader requires it, so this rejects
    // any value other than 1, such as 0 or 2.
    if (read->version != 1) return Error(fmt::format("{}: expected version: 1", shown));

    MessageFile file;
    file.version = read->version;
    file.defaults = read->defaults;
    for (auto& [key, override] : read->rules) {
        // Keys are upper-cased before the lookup, so "df001" is matched against the catalogue's
        // "DF001".
        std::string rule = ascii_upper(key);
        if (!known.contains(rule)) return Error(fmt::format("{}: unknown rule ID '{}'", shown, rule));
        // A message made only of white space counts as empty.
        if (trim_white_space(override.message).empty()) {
            return Error(fmt::format("{}: {} has an empty message", shown, rule));
        }
        if (auto problem = placeholder_problem(override.message)) {
            return Error(fmt::format("{}: {} {}", shown, rule, *problem));
        }
        if (override.help && !is_http_url(*override.help)) {
            return Error(fmt::format("{}: {} help URL must use http or https", shown, rule));
        }
        file.rules.insert_or_assign(std::move(rule), std::move(override));
    }
    return file;
}

}  // namespace

Result<MessageFile> parse_message_file(const fs::path& path, const KnownRuleIds& known) {
    return parse_message_text(path, read_text_file(path), known);
}

// The set's mode is kept when the file has none. Each rule entry replaces the earlier entry whole:
// if the personal file gives DF001 a help and the project's DF001 has none, the result has no
// help.
void merge_message_file(MessageOverrideSet& set, const MessageFile& file) {
    if (file.defaults.mode) set.mode = *file.defaults.mode;
    for (const auto& [rule, override] : file.rules) set.rules.insert_or_assign(rule, override);
}

// The merge starts from a fresh set, so the mode stays at the set's default unless the file gives
// one.
Result<MessageOverrideSet> load_message_file(const fs::path& path, const KnownRuleIds& known) {
    auto file = parse_message_file(path, known);
    if (!file) return std::move(file).error();
    MessageOverrideSet set;
    merge_message_file(set, *file);
    return set;
}

Result<MessageOverrideSet> load_message_overrides(const std::optional<fs::path>& extra, const KnownRuleIds& known,
                                                  const MessageEnvironment& environment,
                                                  const std::optional<fs::path>& project_start) {
    MessageOverrideSet set;
    const auto merge = [&](const fs::path& path) -> Status {
        auto file = parse_message_file(path, known);
        if (!file) return std::move(file).error();
        merge_message_file(set, *file);
        return {};
    };
    // The personal file is read only when a path can be derived and something exists there;
    // otherwise it is passed over without an error.
    if (const auto personal = user_messages_path(environment); personal && entry_exists_at(*personal)) {
        if (Status merged = merge(*personal); !merged) return std::move(merged).error();
    }
    if (const auto project = project_start ? find_project_messages_file(*project_start)
                                           : find_project_messages_file()) {
        // The repository's file: a link out of the repository or a special
        // file is refused, not quoted or waited for.
        auto file = parse_message_text(*project, read_project_text(*project, project_boundary(*project)), known);
        if (!file) return std::move(file).error();
        merge_message_file(set, *file);
    }
    // The extra file is merged last and its existence is not checked first, so a missing file
    // fails with its read error.
    if (extra) {
        if (Status merged = merge(*extra); !merged) return std::move(merged).error();
    }
    return set;
}

}  // namespace kilnar
