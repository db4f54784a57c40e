#include "support/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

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

std::string os_error_text(int error_number) { return std::strerror(error_number); }

Result<std::string> read_descriptor_bytes(int fd, std::size_t max_bytes) {
    std::string out;
    char buffer[1 << 16];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return Error(os_error_text(errno));
        }
        if (count == 0) break;
        if (out.size() + static_cast<std::size_t>(count) > max_bytes) {
            return Error(fmt::format("file is larger than {} bytes", max_bytes));
        }
        out.append(buffer, static_cast<std::size_t>(count));
    }
    return out;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error(os_error_text(errno));
    auto bytes = read_descriptor_bytes(fd, max_bytes);
    ::close(fd);
    return bytes;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return Error("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace kilnar
