#include "support/paths.hpp"

#include <string_view>
#include <vector>

#include "support/path_components.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

CurrentDir current_dir() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::current_path(error);
    if (error) return Error(error.message());
    return path;
}

Result<std::filesystem::path> absolute_config_path(const std::filesystem::path& path, const CurrentDir& cwd) {
    if (path.is_absolute()) return path;
    if (!cwd) return cwd.error().context("Cannot resolve the current directory");
    return *cwd / path;
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos) return Error("file name contains a NUL byte");
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) return Error(error.message());
    return resolved;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8_lossy(path.native()); }

std::string slash_path(const std::filesystem::path& path) { return replace_all(path_text(path), "\\", "/"); }

std::optional<std::string> relative_path_text(const std::filesystem::path& path, const std::filesystem::path& dir) {
    const auto path_parts = path_components(path.native());
    const auto dir_parts = path_components(dir.native());
    if (dir_parts.size() > path_parts.size()) return std::nullopt;
    for (std::size_t i = 0; i < dir_parts.size(); ++i) {
        if (path_parts[i] != dir_parts[i]) return std::nullopt;
    }
    std::vector<std::string_view> rest(path_parts.begin() + static_cast<std::ptrdiff_t>(dir_parts.size()),
                                       path_parts.end());
    return join(rest, "/");
}

}  // namespace kilnar
