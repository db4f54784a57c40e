/*
 * Reads files a project names, refusing a path inside the boundary whose real location is outside
 * it, and refusing anything that is not a regular file. It also shortens tokens for messages.
 * project_boundary chooses the limit: the nearest directory holding .git, else the current
 * directory when the file lies below it, else "/". read_project_file checks the canonical location
 * against that boundary, then opens the file and checks its type on the open descriptor.
 * read_project_text adds a UTF-8 check on top. Refusals are reported both in the error text and
 * through the optional `refusal` out-parameter.
 */
#include "support/project_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "support/files.hpp"
#include "support/paths.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

namespace fs = std::filesystem;

namespace {

fs::path absolute_normal(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // When the absolute form cannot be had, the path as given is normalised instead.
    return (error ? path : absolute).lexically_normal();
}

// Keeps the out-parameter and the message in agreement for every refusal.
Error refused(const fs::path& path, ProjectFileRefusal why, ProjectFileRefusal* refusal) {
    if (refusal != nullptr) *refusal = why;
    return Error(project_file_refusal_text(path, why));
}

}  // namespace

fs::path project_boundary(const fs::path& file) {
    const fs::path absolute = absolute_normal(file);
    const fs::path dir = absolute.parent_path();
    for (fs::path at = dir;; at = at.parent_path()) {
        if (holds_git_entry(at)) return at;
        // Stops after checking the root, whose parent is itself.
        if (!at.has_relative_path()) break;
    }
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    // A non-empty result means `absolute` starts with all of cwd's components.
    if (!error && relative_path_text(absolute, cwd)) return cwd;
    // A file outside every repository and outside the tree linted here.
    return fs::path("/");
}

Result<std::string> read_project_file(const fs::path& path, const fs::path& boundary, ProjectFileRefusal* refusal,
                                      std::size_t max_bytes) {
    // Reset first, so that success and non-refusal errors leave None.
    if (refusal != nullptr) *refusal = ProjectFileRefusal::None;
    const fs::path absolute = absolute_normal(path);
    const fs::path inside = absolute_normal(boundary);
    // Only a path that starts inside the boundary is held to it: a file
    // named outside it was named so on purpose.
    if (relative_path_text(absolute, inside)) {
        std::error_code error;
        const fs::path real = fs::canonical(absolute, error);
        std::error_code boundary_error;
        const fs::path real_inside = fs::canonical(inside, boundary_error);
        // If either canonical call fails, the containment check is skipped and the open below
        // decides.
        if (!error && !boundary_error && !relative_path_text(real, real_inside)) {
            return refused(path, ProjectFileRefusal::LeavesRepository, refusal);
        }
    }
    // O_NONBLOCK: opening a FIFO with no writer, or a device, returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Error(os_error_text(errno));
    struct stat info {};
    // fstat examines the object actually opened, so the type check cannot be skipped by swapping
    // the name after the check.
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return Error(os_error_text(code));
    }
    // FIFOs, devices and directories are refused with NotRegular.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refused(path, ProjectFileRefusal::NotRegular, refusal);
    }
    auto bytes = read_descriptor_bytes(fd, max_bytes);
    ::close(fd);
    return bytes;
}

Result<std::string> read_project_text(const fs::path& path, const fs::path& boundary, ProjectFileRefusal* refusal) {
    auto bytes = read_project_file(path, boundary, refusal);
    if (!bytes) return bytes;
    if (Status text = check_utf8_text(*bytes); !text) return std::move(text).error();
    return bytes;
}

std::string_view shown_token(std::string_view token) {
    std::size_t end = 0;
    // Counts characters, not bytes, advancing at least one byte per step so the loop always
    // progresses.
    for (std::size_t count = 0; count < kShownTokenCharacters && end < token.size(); ++count) {
        end += std::max<std::size_t>(1, utf8_char_length(token, end));
    }
    return token.substr(0, end);
}

std::string cut_token(std::string_view token) {
    const std::string_view shown = shown_token(token);
    // "..." is added only when the token was actually shortened.
    return shown.size() < token.size() ? std::string(shown) + "..." : std::string(token);
}

std::string quoted_token(std::string_view token) {
    const std::string_view shown = shown_token(token);
    // Only the shown part is quoted; the "..." marker stays outside the quotes.
    std::string out = quoted_form(shown);
    if (shown.size() < token.size()) out += "...";
    return out;
}

std::string_view project_file_refusal_reason(ProjectFileRefusal refusal) {
    switch (refusal) {
        case ProjectFileRefusal::LeavesRepository: return "is a symbolic link leading outside the repository";
        case ProjectFileRefusal::NotRegular: return "is not a regular file";
        // None has no reason, so the function returns an empty text.
        case ProjectFileRefusal::None: break;
    }
    return "";
}

std::string project_file_refusal_text(const fs::path& path, ProjectFileRefusal refusal) {
    return fmt::format("'{}' {}; it is not read", path_text(path), project_file_refusal_reason(refusal));
}

}  // namespace kilnar
