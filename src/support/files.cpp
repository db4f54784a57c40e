#include "support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "support/paths.hpp"
#include "support/teardown.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace kilnar {

bool is_regular_file_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool is_directory_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// strerror_r: texts are made on worker threads too. (The GNU form returns
// the text, in the buffer or a static one.)
std::string os_error_text(int error_number) {
    char buffer[256];
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

namespace {

// Appends what is left to read on `fd` to `out`, which holds at most
// `max_bytes` in the end.
Status read_rest(int fd, std::size_t max_bytes, std::string& out) {
    char buffer[1 << 16];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return Error(os_error_text(errno));
        }
        if (count == 0) break;
        if (out.size() + static_cast<std::size_t>(count) > max_bytes) {
            return Error(fmt::format("file is larger than {}", byte_count_text(max_bytes)));
        }
        out.append(buffer, static_cast<std::size_t>(count));
    }
    return {};
}

// One read of one byte more than `size` into `out`: true when it returned
// exactly `size` bytes, the end of a file that size. Otherwise `out` keeps
// what was read, for the caller to go on.
Result<bool> read_expected_size(int fd, std::size_t size, std::string& out) {
    out.resize(size + 1);
    ssize_t count = 0;
    do {
        count = ::read(fd, out.data(), out.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) return Error(os_error_text(errno));
    out.resize(static_cast<std::size_t>(count));
    return out.size() == size;
}

}  // namespace

Result<std::string> read_descriptor_bytes(int fd, std::size_t max_bytes) {
    std::string out;
    if (Status read = read_rest(fd, max_bytes, out); !read) return std::move(read).error();
    return out;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes,
                                    std::optional<std::uint64_t> expected_size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error(os_error_text(errno));
    std::string out;
    Status read;
    if (expected_size && *expected_size < max_bytes) {
        Result<bool> at_end = read_expected_size(fd, static_cast<std::size_t>(*expected_size), out);
        if (!at_end) read = std::move(at_end).error();
        else if (!*at_end) read = read_rest(fd, max_bytes, out);
    } else {
        read = read_rest(fd, max_bytes, out);
    }
    ::close(fd);
    if (!read) return std::move(read).error();
    return out;
}

bool entry_exists_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

Status write_new_file(const std::filesystem::path& path, std::string_view text, int* error_number) {
    const auto fail = [&](int code) -> Status {
        if (error_number != nullptr) *error_number = code;
        return Error(os_error_text(code));
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return fail(errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(fd) != 0) return fail(errno);
    return {};
}

Status check_utf8_text(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return {};
    // Editors on Windows save "Unicode" text as UTF-16 with a mark.
    if (bytes.starts_with("\xff\xfe") || bytes.starts_with("\xfe\xff")) {
        return Error("stream did not contain valid UTF-8 (it starts with a UTF-16 byte-order mark)");
    }
    return Error("stream did not contain valid UTF-8");
}

Result<std::string> read_text_file(const std::filesystem::path& path, std::optional<std::uint64_t> expected_size) {
    auto bytes = read_file_bytes(path, kMaxReadBytes, expected_size);
    if (!bytes) return bytes;
    if (Status text = check_utf8_text(*bytes); !text) return std::move(text).error();
    return bytes;
}

Result<EntryKind> entry_kind_at(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return EntryKind::Missing;
        return Error(os_error_text(errno));
    }
    return S_ISREG(info.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

namespace {

// Writes everything, retrying short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// The directory refuses a new file (or a rename into it) to this user.
bool is_refused_by_directory(int error_number) { return error_number == EACCES || error_number == EPERM; }

}  // namespace

namespace {

// Why the entry at `path` (not followed) may not be written, or nothing:
// missing or a regular file. `existing` receives its status when present.
std::optional<std::string> refusal_to_write(const std::filesystem::path& path, struct stat& existing, bool& present,
                                            int& error_number) {
    present = false;
    error_number = 0;
    if (::lstat(path.c_str(), &existing) != 0) {
        if (errno != ENOENT) error_number = errno;
        return std::nullopt;
    }
    present = true;
    if (S_ISLNK(existing.st_mode))
        return fmt::format("'{}' is a symbolic link; it was left unchanged", path_text(path));
    if (!S_ISREG(existing.st_mode))
        return fmt::format("'{}' is not a regular file; it was left unchanged", path_text(path));
    return std::nullopt;
}

// Rewrites the regular file `expected` names in place, when the folder
// refuses a new file: opened without following a link or blocking, and
// only when it is still that file.
Status rewrite_in_place(const std::filesystem::path& path, std::string_view bytes, const struct stat& expected) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Error(os_error_text(errno));
    struct stat info {};
    int error_number = 0;
    if (::fstat(fd, &info) != 0) error_number = errno;
    else if (!S_ISREG(info.st_mode) || info.st_ino != expected.st_ino || info.st_dev != expected.st_dev) {
        ::close(fd);
        return Error(fmt::format("'{}' changed while it was written; it was left unchanged", path_text(path)));
    }
    if (error_number == 0 && !write_all(fd, bytes)) error_number = errno;
    // A longer old content must not survive past the new end.
    if (error_number == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error_number = errno;
    if (::close(fd) != 0 && error_number == 0) error_number = errno;
    if (error_number != 0) return Error(os_error_text(error_number));
    return {};
}

}  // namespace

Status write_regular_file(const std::filesystem::path& path, std::string_view bytes, const RegularFileWrite& options) {
    struct stat old {};
    bool present = false;
    int inspect_error = 0;
    if (auto refused = refusal_to_write(path, old, present, inspect_error)) return Error(std::move(*refused));
    if (inspect_error != 0) return Error(os_error_text(inspect_error));
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // O_EXCL with the default mode: the new file gets what the umask allows,
    // as a plainly created file would, and never reuses a stray one.
    // The temporary file is tracked from its creation on: a signal that
    // ends the run removes it rather than leaving it beside the target.
    std::filesystem::path temporary;
    int fd = -1;
    int refused = 0;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = dir / fmt::format(".{}.{}-{}.tmp", path.filename().native(), ::getpid(), attempt);
        static_cast<void>(make_tracked_directory([&]() -> Result<std::filesystem::path> {
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0) {
                refused = errno;
                return Error(os_error_text(refused));
            }
            return temporary;
        }));
        if (fd >= 0 || (refused == EEXIST && attempt < 100)) continue;
        if (is_refused_by_directory(refused) && present) return rewrite_in_place(path, bytes, old);
        return Error(os_error_text(refused));
    }
    struct Untrack {
        const std::filesystem::path& path;
        ~Untrack() { untrack_directory(path); }
    } untrack{temporary};
    int error_number = 0;
    struct stat made {};
    if (present && options.keep_owner &&
        (::fstat(fd, &made) != 0 || made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) error_number = errno;
    }
    if (error_number == 0 && present && options.keep_mode && ::fchmod(fd, old.st_mode & 07777) != 0) {
        error_number = errno;
    }
    if (error_number == 0 && !write_all(fd, bytes)) error_number = errno;
    if (error_number == 0 && ::fsync(fd) != 0) error_number = errno;
    if (::close(fd) != 0 && error_number == 0) error_number = errno;
    bool rename_refused = false;
    if (error_number == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error_number = errno;
        rename_refused = is_refused_by_directory(error_number);
    }
    if (error_number != 0) {
        ::unlink(temporary.c_str());
        if (rename_refused && present) return rewrite_in_place(path, bytes, old);
        return Error(os_error_text(error_number));
    }
    return {};
}

}  // namespace kilnar
