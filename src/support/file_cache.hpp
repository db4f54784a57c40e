#pragma once
// A directory of cached values kept between runs: one file per entry, named
// by its key, written atomically and checked before use, and trimmed to a
// size bound.
//
// The directory may be shared by concurrent runs, by other users or be
// plain hostile: entries are written to a temporary file and renamed into
// place, so a reader sees a whole entry or none; every access goes through
// the opened directory and never follows a symbolic link or opens anything
// but a regular file of bounded size; an entry that is unreadable,
// truncated, corrupted or written for another key or by another layout is
// a miss (the next write replaces it). Nothing here fails a run: a write
// that cannot be made is dropped.
//
// Typical use:
//     auto cache = FileCache::open(root, "results");
//     if (cache) {
//         if (auto value = cache->read(key)) use(*value);
//         else cache->write(key, compute());
//         cache->trim();  // once, when the run is done
//     }
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace kilnar {

inline constexpr std::uint64_t kDefaultFileCacheLimit = 100'000'000;

// The largest value an entry holds.
inline constexpr std::size_t kMaxFileCacheValue = std::size_t{64} << 20;

// Whether `key` names an entry: 64 lowercase hexadecimal digits (a SHA-256
// digest).
bool is_file_cache_key(std::string_view key);

// The fewest bytes a cache key may hold.
inline constexpr std::size_t kMinCacheKeyBytes = 32;

// The secret key of the user's caches: KILNAR_CACHE_KEY's value when set
// and not empty (refused when shorter than kMinCacheKeyBytes) (a masked CI variable, for caches kept in a CI job's
// workspace), else the random key in the file "key" of `dir` (the user's
// own cache directory), created on first use with mode 0600. The file must
// be a regular file of this user that no one else may read or write.
// Fails with the reason no key can be had.
Result<std::string> user_cache_key(const std::optional<std::filesystem::path>& dir);

class FileCache {
public:
    // The folder `section` of `root`, both created (mode 0700, with `root`'s
    // missing parents) when missing. `root` is the user's choice and may
    // pass through symbolic links; `section` itself must be a directory.
    // Both must belong to this user and be writable by no one else (as ssh
    // wants a key's folder): a folder that others can write to may hold
    // their entries.
    // `limit`: the bound in bytes that trim keeps, entries counted by their
    // size rounded up to whole 4 KiB blocks. Fails with the reason the
    // folder cannot be used.
    static Result<FileCache> open(const std::filesystem::path& root, std::string_view section,
                                  std::uint64_t limit = kDefaultFileCacheLimit);

    FileCache(FileCache&& other) noexcept;
    FileCache& operator=(FileCache&&) = delete;
    FileCache(const FileCache&) = delete;
    FileCache& operator=(const FileCache&) = delete;
    ~FileCache();

    // From now on entries are signed and checked with HMAC-SHA-256 under
    // `secret` instead of a plain SHA-256 checksum: an entry written by
    // anyone without the secret (one committed to a repository, one from
    // another machine) is a miss.
    void authenticate(std::string secret) { secret_ = std::move(secret); }

    // The value stored under `key`, or nothing. An entry read now is marked
    // as used, so trimming removes it after entries unused for longer. An
    // entry of another user, or one that others may write, is a miss.
    std::optional<std::string> read(std::string_view key) const;

    // Stores `value` under `key`, replacing what is there; false when it
    // could not (a value over kMaxFileCacheValue is not stored).
    bool write(std::string_view key, std::string_view value) const;

    // When this object wrote entries: brings the folder within the limit,
    // removing the least recently used entries first (down to nine tenths
    // of it, so that the next runs need not trim again), and leftover
    // temporary files of runs that were stopped. Safe beside other runs;
    // skipped when another run is trimming.
    void trim() const;

    const std::filesystem::path& path() const { return path_; }

private:
    FileCache(int dir, std::filesystem::path path, std::uint64_t limit);
    // The last field of an entry whose text before it is `body`.
    std::string digest_text(std::string_view body) const;

    int dir_ = -1;
    std::filesystem::path path_;
    std::uint64_t limit_ = 0;
    std::string secret_;                                           // empty: entries carry a plain checksum
    std::string temp_prefix_;                                      // unique to this object, for its temporary files
    mutable std::unique_ptr<std::atomic<std::uint64_t>> written_;  // bytes written, not yet counted
    mutable std::unique_ptr<std::atomic<std::uint64_t>> temp_count_;
};

}  // namespace kilnar
