/*
 * Makes a private temporary directory with mkdtemp while the teardown registry is locked, so that
 * a termination signal arriving meanwhile still finds and removes it. The owning object removes
 * the directory and untracks it when it goes. Files are written into it with exclusive creation,
 * and the write is retried until every byte is out.
 */
#include "support/temp_directory.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/files.hpp"
#include "support/teardown.hpp"

namespace kilnar {

Result<TempDirectory> TempDirectory::create(std::string_view prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    // mkdtemp replaces the six trailing X's in place, so after the call `pattern` holds the name
    // it made: prefix "p-" gives something like /tmp/p-a1B2c3.
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    auto made = make_tracked_directory([&]() -> Result<std::filesystem::path> {
        if (::mkdtemp(pattern.data()) == nullptr) return Error(os_error_text(errno));
        return std::filesystem::path(pattern);
    });
    if (!made) return std::move(made).error();
    return TempDirectory(std::move(*made));
}

TempDirectory::~TempDirectory() {
    // A moved-from object has an empty path and owns nothing.
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    untrack_directory(path_);
}

Result<std::filesystem::path> TempDirectory::write_file(std::string_view name, std::string_view content) const {
    std::filesystem::path file = path_ / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Error(os_error_text(errno));
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero would otherwise loop forever, so it is reported as EIO; the
        // descriptor is closed before returning on either failure.
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            return Error(os_error_text(code));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return Error(os_error_text(errno));
    return file;
}

}  // namespace kilnar
