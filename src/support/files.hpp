#pragma once
// Reading and replacing whole files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace kilnar {

// Whether an existing regular file or directory is at `path`, symbolic links
// followed; false when the path cannot be inspected.
bool is_regular_file_at(const std::filesystem::path& path);
bool is_directory_at(const std::filesystem::path& path);

// The operating system's description of an error number.
std::string os_error_text(int error_number);

// The most a whole-file read takes in: a device such as /dev/zero cannot
// make a read run without end.
inline constexpr std::size_t kMaxReadBytes = std::size_t{1} << 28;

// The whole file as bytes. Fails with the operating system's message ("No
// such file or directory", "Is a directory", "Too many levels of symbolic
// links"), or when the file holds more than `max_bytes` ("file is larger
// than 256 MiB").
// `expected_size`, the size a stat of the file saw before, spares the read
// that would find the end: one read that returns exactly that many bytes
// of the one more asked for has reached it.
Result<std::string> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes = kMaxReadBytes,
                                    std::optional<std::uint64_t> expected_size = std::nullopt);

// Everything left to read on an open descriptor (standard input, a pipe),
// with the same limit; the descriptor stays open.
Result<std::string> read_descriptor_bytes(int fd, std::size_t max_bytes = kMaxReadBytes);

// The whole file as UTF-8 text; bytes that are not valid UTF-8 are an error
// ("stream did not contain valid UTF-8", which names a UTF-16 byte-order
// mark when the file starts with one).
Result<std::string> read_text_file(const std::filesystem::path& path,
                                   std::optional<std::uint64_t> expected_size = std::nullopt);
// The UTF-8 check of read_text_file, for bytes read otherwise.
Status check_utf8_text(std::string_view bytes);

// What is at a path, symbolic links followed: nothing (a dangling link
// included), a regular file, or another entry (a directory, a FIFO, a device).
enum class EntryKind { Missing, RegularFile, Other };
// Fails with the operating system's message when the path cannot be
// inspected (a component that is no directory, a symbolic-link loop).
Result<EntryKind> entry_kind_at(const std::filesystem::path& path);

// How write_regular_file treats the file it replaces.
struct RegularFileWrite {
    bool keep_mode = true;    // the old file's permission bits (a new file: 0666 less the umask)
    bool keep_owner = false;  // the old file's owner and group; failing that, nothing is written
};

// Writes `bytes` as the whole content of the regular file at `path`,
// creating it when missing, for files kilnar writes on its own initiative
// (a baseline, a report, a rewritten Dockerfile). Only a regular file is
// ever written: when `path` is a symbolic link (dangling or not), a FIFO, a
// device, a socket or a directory, the call fails with "'{path}' is a
// symbolic link; it was left unchanged" or "'{path}' is not a regular file;
// it was left unchanged" and nothing is opened through it. The bytes go to
// a new file in the same folder, which is synced and renamed over `path`,
// so a reader sees the old content or the new, never a part. Where the
// folder allows no new file but the old file is there, that regular file
// (opened without following a link, without blocking) is rewritten in
// place instead. Other failures carry the operating system's message and
// leave the old file untouched and no temporary file behind.
Status write_regular_file(const std::filesystem::path& path, std::string_view bytes,
                          const RegularFileWrite& options = {});

// Whether any file system entry is at `path`, a dangling symbolic link
// included; false when the path cannot be inspected.
bool entry_exists_at(const std::filesystem::path& path);

// Creates the file `path` and writes `text` to it. Whatever is already at
// `path`, a symbolic link included, is neither followed nor replaced: that
// fails with EEXIST. Fails with the operating system's message; `error_number`,
// when given, receives its code.
Status write_new_file(const std::filesystem::path& path, std::string_view text, int* error_number = nullptr);

}  // namespace kilnar
