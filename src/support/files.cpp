#include "support/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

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

Status write_in_place(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Error(os_error_text(errno));
    int error_number = 0;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!write_all(fd, bytes)) error_number = errno;
    // A longer old content must not survive past the new end.
    if (error_number == 0 && regular && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) error_number = errno;
    if (::close(fd) != 0 && error_number == 0) error_number = errno;
    if (error_number != 0) return Error(os_error_text(error_number));
    return {};
}

Status replace_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path target = path;
    std::error_code ignored;
    if (std::filesystem::is_symlink(path, ignored)) {
        std::error_code error;
        std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
        if (!error) target = std::move(resolved);
    }
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // O_EXCL with the default mode: the new file gets what the umask allows,
    // as a plainly created file would, and never reuses a stray one.
    // The temporary file is tracked from its creation on: a signal that
    // ends the run removes it rather than leaving it beside the target.
    std::filesystem::path temporary;
    int fd = -1;
    int refused = 0;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = dir / fmt::format(".{}.{}-{}.tmp", target.filename().native(), ::getpid(), attempt);
        static_cast<void>(make_tracked_directory([&]() -> Result<std::filesystem::path> {
            fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                refused = errno;
                return Error(os_error_text(refused));
            }
            return temporary;
        }));
        if (fd >= 0 || (refused == EEXIST && attempt < 100)) continue;
        if (is_refused_by_directory(refused) && is_regular_file_at(target)) return write_in_place(target, bytes);
        return Error(os_error_text(refused));
    }
    struct Untrack {
        const std::filesystem::path& path;
        ~Untrack() { untrack_directory(path); }
    } untrack{temporary};
    struct stat old {};
    int error_number = 0;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0) {
        error_number = errno;
    }
    if (error_number == 0 && !write_all(fd, bytes)) error_number = errno;
    if (error_number == 0 && ::fsync(fd) != 0) error_number = errno;
    if (::close(fd) != 0 && error_number == 0) error_number = errno;
    if (error_number == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error_number = errno;
    if (error_number != 0) {
        ::unlink(temporary.c_str());
        if (is_refused_by_directory(error_number) && is_regular_file_at(target)) return write_in_place(target, bytes);
        return Error(os_error_text(error_number));
    }
    return {};
}

}  // namespace kilnar
