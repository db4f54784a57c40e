#include "messages/message_files.hpp"

#include <cstdlib>

#include "support/files.hpp"

namespace kilnar {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

fs::path in_folder(const fs::path& base) { return base / "kilnar" / "messages.yaml"; }

// An empty or relative value would place the personal file under the
// current directory, so it counts as unset.
bool is_usable_base(const std::optional<std::string>& value) {
    return value && !value->empty() && fs::path(*value).is_absolute();
}

}  // namespace

MessageEnvironment process_message_environment() {
    return {environment_value("APPDATA"), environment_value("XDG_CONFIG_HOME"), environment_value("HOME")};
}

std::optional<fs::path> user_messages_path(const MessageEnvironment& environment) {
    if (is_usable_base(environment.appdata)) return in_folder(*environment.appdata);
    if (is_usable_base(environment.xdg_config_home)) return in_folder(*environment.xdg_config_home);
    if (is_usable_base(environment.home)) return in_folder(fs::path(*environment.home) / ".config");
    return std::nullopt;
}

Result<fs::path> project_messages_path() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    if (error) return Error(error.message());
    return cwd / ".kilnar" / "messages.yaml";
}

std::optional<fs::path> find_project_messages_file(const fs::path& start) {
    for (fs::path dir = start;; dir = dir.parent_path()) {
        fs::path candidate = dir / ".kilnar" / "messages.yaml";
        if (entry_exists_at(candidate)) return candidate;
        if (dir == dir.parent_path() || dir.empty()) return std::nullopt;
    }
}

std::optional<fs::path> find_project_messages_file() {
    std::error_code error;
    const fs::path cwd = fs::current_path(error);
    if (error) return std::nullopt;
    return find_project_messages_file(cwd);
}

}  // namespace kilnar
