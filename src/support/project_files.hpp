#pragma once
// Reading the files a repository under lint provides and the run reads on
// its own initiative: configuration, message and ignore files, `.env`,
// build definitions, ShellCheck's configuration. A hostile repository must
// not make such a read print another file's content (a committed link to
// ~/.git-credentials) or block the run (a link to /proc/self/fd/0, a FIFO).
//
// Typical use:
//     ProjectFileRefusal refused = ProjectFileRefusal::None;
//     auto text = read_project_text(path, project_boundary(path), &refused);
//     if (refused != ProjectFileRefusal::None) warn(project_file_refusal_text(path, refused));
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/error.hpp"
#include "support/files.hpp"

namespace kilnar {

// Why a project file was not read.
enum class ProjectFileRefusal {
    None,
    LeavesRepository,  // symbolic links lead from inside the boundary to outside it
    NotRegular,        // a directory, FIFO, socket or device, links followed
};

// The folder a project file's links must stay in: the nearest directory at
// or above the file's holding `.git`; outside any repository the current
// directory when the file lies below it, else the root (no bound).
std::filesystem::path project_boundary(const std::filesystem::path& file);

// The bytes of the file at `path` when, links resolved, it is a regular file
// and, when `path` lies inside `boundary`, stays inside it. The file is
// opened without blocking, so a FIFO or device is refused, never waited
// for. A refusal is an error naming `path`, never what it points at, and is
// also told through `refusal`; other failures carry the operating system's
// message ("No such file or directory").
Result<std::string> read_project_file(const std::filesystem::path& path, const std::filesystem::path& boundary,
                                      ProjectFileRefusal* refusal = nullptr, std::size_t max_bytes = kMaxReadBytes);
// The same, for text that must be UTF-8 (read_text_file's check).
Result<std::string> read_project_text(const std::filesystem::path& path, const std::filesystem::path& boundary,
                                      ProjectFileRefusal* refusal = nullptr);

// A token of a file that is not a build file, as an error message may quote
// it: its first 40 characters, then "..." when it goes on. Such a file may
// be a link to a secret; no message prints more of it than this.
inline constexpr std::size_t kShownTokenCharacters = 40;
std::string_view shown_token(std::string_view token);
// shown_token, then "..." when it was cut.
std::string cut_token(std::string_view token);
// quoted_form (support/text.hpp) of shown_token, with "..." after the
// closing quote when it was cut.
std::string quoted_token(std::string_view token);

// The reason of a refusal: "is a symbolic link leading outside the
// repository" or "is not a regular file".
std::string_view project_file_refusal_reason(ProjectFileRefusal refusal);
// "'{path}' {reason}; it is not read", the warning of a refused file.
std::string project_file_refusal_text(const std::filesystem::path& path, ProjectFileRefusal refusal);

}  // namespace kilnar
