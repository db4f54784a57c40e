/*
 * Keeps a size-bounded folder of cache entries: one file per 64-character key, checked on read
 * against a digest, or an HMAC-based one when a secret is set. FileCache::open creates and vets
 * the folder and holds its descriptor. read and write address entries relative to that descriptor,
 * and write publishes each entry by renaming a uniquely named temporary file over the key. Writes
 * add their block-rounded sizes to a shared counter, which trim folds into a locked ledger file;
 * when the ledger passes the limit, trim removes the least recently modified entries.
 * user_cache_key supplies the secret from an environment variable or from a private key file that
 * is created on first use.
 */
#include "support/file_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/hmac.hpp"
#include "support/paths.hpp"
#include "support/sha256.hpp"
#include "support/text.hpp"

namespace kilnar {

namespace {

// An entry: this header, the key and a line feed, the value, then the
// SHA-256 digest of everything before it and a line feed. A signed entry
// has its own header and the HMAC-SHA-256 in place of the digest.
constexpr std::string_view kHeader = "kilnar cache 1\n";
constexpr std::string_view kSignedHeader = "kilnar cache 2\n";
// read slices key and value at kHeader.size() whichever header it expects, which this equality
// makes correct for signed entries too.
static_assert(kHeader.size() == kSignedHeader.size());
constexpr std::size_t kKeyLength = 64;
constexpr std::size_t kDigestLength = 64;
// Bytes an entry takes besides its value: 15 + 64 + 1 + 64 + 1 = 145.
constexpr std::size_t kEntryOverhead = kHeader.size() + kKeyLength + 1 + kDigestLength + 1;

// Where the running total of the folder's size is kept, and locked while
// it is updated.
constexpr const char* kLedger = "size";
// scan_entries tells temporaries from entries by this prefix; each cache adds a random tag and its
// process id after it.
constexpr std::string_view kTempPrefix = ".tmp-";

constexpr std::uint64_t kBlock = 4096;
// A used entry's time is renewed at most this often: most reads then cost
// no write.
constexpr auto kTouchInterval = std::chrono::hours(24);
// A temporary file this old belongs to a run that was stopped.
constexpr auto kStaleTemp = std::chrono::hours(1);
// How long trimming waits for another run's trim before leaving it to that run.
constexpr int kLockAttempts = 20;
constexpr auto kLockPause = std::chrono::milliseconds(10);

// Rounds up to whole 4096-byte blocks to approximate disk use: 1 byte counts as 4096, and 4097
// counts as 8192.
std::uint64_t footprint(std::uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

// Closes the descriptor it holds unless release handed it off; copying is deleted, so it is closed
// at most once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Loops because write may store fewer bytes than asked; EINTR retries, and a zero-byte write
// counts as failure so the loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads the open regular file whole, at most `max` bytes; nothing when it
// is larger or a read fails.
std::optional<std::string> read_all(int fd, std::uint64_t size, std::uint64_t max) {
    // Checked before allocating, so an oversized file costs no memory.
    if (size > max) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread at offset done leaves the descriptor's position untouched.
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;  // shrunk meanwhile, or failed
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Creates `path` and its missing parents, each new one with mode 0700.
Status make_private_directories(const std::filesystem::path& path) {
    // Each prefix of the path is tried in turn from the root down, so every missing level gets
    // mode 0700 and existing ones are left as they are.
    std::filesystem::path partial;
    for (const auto& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
        // Kept: the test below sets errno again ("No such file or directory").
        const int failure = errno;
        // A parent that exists but cannot be created (a read-only mount
        // point, a folder of another user): only the last failure counts.
        if (failure == EACCES || failure == EROFS || failure == EPERM) {
            if (is_directory_at(partial)) continue;
        }
        return Error(fmt::format("cannot create '{}': {}", path_text(partial), os_error_text(failure)));
    }
    return {};
}

// Whether an entry or folder is this user's alone to write.
bool is_own_and_private(const struct stat& info) { return info.st_uid == ::geteuid() && (info.st_mode & 022) == 0; }

// Why the open folder cannot be trusted, or nothing.
std::optional<std::string> untrusted_folder(int dir, const std::filesystem::path& path) {
    // Checked through the open descriptor, so the verdict concerns the folder actually opened and
    // not whatever the path names later.
    struct stat info {};
    if (::fstat(dir, &info) != 0) return fmt::format("cannot inspect '{}': {}", path_text(path), os_error_text(errno));
    if (info.st_uid != ::geteuid()) return fmt::format("'{}' belongs to another user", path_text(path));
    if ((info.st_mode & 022) != 0) return fmt::format("'{}' is writable by other users", path_text(path));
    return std::nullopt;
}

// Joins the seconds and nanoseconds of the modification time into a system_clock point, so it can
// be compared with now().
std::chrono::system_clock::time_point modified_time(const struct stat& info) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// One entry as eviction needs it: name, last modification and block-rounded size.
struct EntryFile {
    std::string name;
    std::chrono::system_clock::time_point modified;
    std::uint64_t size = 0;
};

// The entries of the folder; stale temporary files and whatever else sits
// under an entry's name (a symbolic link, a device) are removed on the way.
std::vector<EntryFile> scan_entries(int dir) {
    std::vector<EntryFile> entries;
    // fdopendir takes ownership of the descriptor it gets and closedir closes it, so a duplicate
    // is passed to keep dir_ open.
    const int copy = ::dup(dir);
    if (copy < 0) return entries;
    // The duplicate shares its directory position with dir_, which is why the stream is rewound
    // before reading.
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        ::close(copy);
        return entries;
    }
    ::rewinddir(stream);
    const auto now = std::chrono::system_clock::now();
    while (const dirent* item = ::readdir(stream)) {
        const std::string_view name = item->d_name;
        // Only temporaries and key-shaped names are examined; the ledger, the dot entries and
        // anything else are left alone.
        const bool temp = name.starts_with(kTempPrefix);
        if (!temp && !is_file_cache_key(name)) continue;
        struct stat info {};
        // Without following links, a symbolic link is seen as itself and removed below as a
        // non-regular file.
        if (::fstatat(dir, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) continue;
        if (temp) {
            // A temporary older than an hour is removed; a younger one may still be in use by a
            // live run.
            if (now - modified_time(info) > kStaleTemp) ::unlinkat(dir, item->d_name, 0);
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            ::unlinkat(dir, item->d_name, 0);
            continue;
        }
        entries.push_back(
            {std::string(name), modified_time(info), footprint(static_cast<std::uint64_t>(info.st_size))});
    }
    ::closedir(stream);
    return entries;
}

// Removes the least recently used entries until the rest fit in `target`;
// the size of what is left.
std::uint64_t evict(int dir, std::vector<EntryFile> entries, std::uint64_t target) {
    std::uint64_t total = 0;
    for (const EntryFile& entry : entries) total += entry.size;
    // Oldest first, with ties broken by name so the order is deterministic.
    std::sort(entries.begin(), entries.end(), [](const EntryFile& a, const EntryFile& b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    });
    for (const EntryFile& entry : entries) {
        if (total <= target) break;
        // An entry that is already gone (ENOENT) still counts as freed; any other failure keeps
        // its size in the total.
        if (::unlinkat(dir, entry.name.c_str(), 0) == 0 || errno == ENOENT) total -= entry.size;
    }
    return total;
}

std::optional<std::uint64_t> parse_total(std::string_view text) {
    // The ledger must be digits followed by a line feed, so a write cut short, such as "12"
    // without its line feed or an empty file, is rejected and the total is recounted.
    if (!text.ends_with('\n')) return std::nullopt;
    text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool lock_within_attempts(int fd) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // Twenty non-blocking tries 10 ms apart bound the wait to about 200 ms; any error other
        // than contention or interruption gives up at once.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        std::this_thread::sleep_for(kLockPause);
    }
    return false;
}

std::string random_tag() {
    std::random_device device;
    // Two random numbers in hex and the process id keep this instance's temporary names apart from
    // those of other instances and processes.
    return fmt::format("{:08x}{:08x}-{}", device(), device(), ::getpid());
}

}  // namespace

// Exactly 64 characters from 0-9 and lowercase a-f, which also keeps a key from naming the ledger,
// a temporary or a path with '/'.
bool is_file_cache_key(std::string_view key) {
    return key.size() == kKeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); });
}

// The counters sit behind unique_ptr so the object stays movable despite holding atomics, and
// const methods such as write and trim can still update them.
FileCache::FileCache(int dir, std::filesystem::path path, std::uint64_t limit)
    : dir_(dir),
      path_(std::move(path)),
      limit_(limit),
      temp_prefix_(std::string(kTempPrefix) + random_tag() + "-"),
      written_(std::make_unique<std::atomic<std::uint64_t>>(0)),
      temp_count_(std::make_unique<std::atomic<std::uint64_t>>(0)) {}

// The source's descriptor becomes -1 so that only the new object closes it.
FileCache::FileCache(FileCache&& other) noexcept
    : dir_(std::exchange(other.dir_, -1)),
      path_(std::move(other.path_)),
      limit_(other.limit_),
      secret_(std::move(other.secret_)),
      temp_prefix_(std::move(other.temp_prefix_)),
      written_(std::move(other.written_)),
      temp_count_(std::move(other.temp_count_)) {}

FileCache::~FileCache() {
    if (dir_ >= 0) ::close(dir_);
}

// The root is created with private modes, then the section is made and opened through the root's
// descriptor; both folders must be owned by this user and not writable by others, and O_NOFOLLOW
// refuses a section that is a symbolic link.
Result<FileCache> FileCache::open(const std::filesystem::path& root, std::string_view section, std::uint64_t limit) {
    if (Status made = make_private_directories(root); !made) return std::move(made).error();
    Descriptor root_dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root_dir.get() < 0) return Error(fmt::format("cannot open '{}': {}", path_text(root), os_error_text(errno)));
    const std::string name(section);
    const std::filesystem::path path = root / name;
    // EEXIST is accepted because the section persists between runs.
    if (::mkdirat(root_dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        return Error(fmt::format("cannot create '{}': {}", path_text(path), os_error_text(errno)));
    }
    if (auto untrusted = untrusted_folder(root_dir.get(), root)) return Error(std::move(*untrusted));
    const int dir = ::openat(root_dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Error(fmt::format("cannot open '{}': {}", path_text(path), os_error_text(errno)));
    if (auto untrusted = untrusted_folder(dir, path)) {
        ::close(dir);
        return Error(std::move(*untrusted));
    }
    return FileCache(dir, path, limit);
}

std::optional<std::string> FileCache::read(std::string_view key) const {
    if (!is_file_cache_key(key)) return std::nullopt;
    const std::string name(key);
    // Non-blocking: a FIFO planted under the name must not stall the run.
    Descriptor fd(::openat(dir_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    // Only a regular file owned by this user and not writable by group or others is read; anything
    // else is a miss, not an error.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !is_own_and_private(info)) return std::nullopt;
    // The cap is the largest size a valid entry can have, so bigger files are rejected before any
    // reading.
    auto bytes = read_all(fd.get(), static_cast<std::uint64_t>(info.st_size), kEntryOverhead + kMaxFileCacheValue);
    if (!bytes || bytes->size() < kEntryOverhead) return std::nullopt;
    const std::string_view entry = *bytes;
    // Everything before the trailing digest and line feed; with the 145-byte minimum it is at
    // least 80 bytes.
    const std::size_t body = entry.size() - kDigestLength - 1;
    // The header must match the cache's current mode, so unsigned entries miss once a secret is
    // set and signed ones miss without it; the embedded key must equal the requested one, so a
    // file renamed to another key fails.
    if (!entry.starts_with(secret_.empty() ? kHeader : kSignedHeader) ||
        entry.substr(kHeader.size(), kKeyLength) != key || entry[kHeader.size() + kKeyLength] != '\n' ||
        entry.back() != '\n' || entry.substr(body, kDigestLength) != digest_text(entry.substr(0, body))) {
        return std::nullopt;
    }
    // Renews the modification time that eviction sorts by, at most once a day per entry; a failure
    // is ignored.
    if (std::chrono::system_clock::now() - modified_time(info) > kTouchInterval) ::futimens(fd.get(), nullptr);
    // The value runs from just after the key's line feed up to body: a 150-byte entry has body 85
    // and a 5-byte value at offsets 80 to 84.
    return std::string(entry.substr(kHeader.size() + kKeyLength + 1, body - (kHeader.size() + kKeyLength + 1)));
}

bool FileCache::write(std::string_view key, std::string_view value) const {
    // Larger values are refused so that every entry stays within the cap read applies.
    if (!is_file_cache_key(key) || value.size() > kMaxFileCacheValue) return false;
    std::string entry;
    entry.reserve(kEntryOverhead + value.size());
    entry += secret_.empty() ? kHeader : kSignedHeader;
    entry += key;
    entry += '\n';
    entry += value;
    // Covers header, key, line feed and value, exactly the span read recomputes over.
    entry += digest_text(entry);
    entry += '\n';

    // The random prefix plus a per-cache counter gives each write its own temporary name, even
    // across threads.
    const std::string temp = temp_prefix_ + std::to_string((*temp_count_)++);
    // O_EXCL fails instead of reusing a file that already has that name.
    Descriptor fd(::openat(dir_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return false;
    const bool complete = write_all(fd.get(), entry);
    const bool closed = ::close(fd.release()) == 0;
    const std::string name(key);
    // renameat replaces any existing entry in one step, so readers see either the old file or the
    // complete new one; on any failure the temporary is removed, and only a published entry's size
    // is counted for trim.
    if (!complete || !closed || ::renameat(dir_, temp.c_str(), dir_, name.c_str()) != 0) {
        ::unlinkat(dir_, temp.c_str(), 0);
        return false;
    }
    *written_ += footprint(entry.size());
    return true;
}

std::string FileCache::digest_text(std::string_view body) const {
    // Either branch yields the text compared with read's kDigestLength slice; in signed mode the
    // body's HMAC under the secret is passed through sha256_hex.
    return secret_.empty() ? sha256_hex(body) : sha256_hex(hmac_sha256(secret_, body));
}

Result<std::string> user_cache_key(const std::optional<std::filesystem::path>& dir) {
    // A non-empty KILNAR_CACHE_KEY takes precedence over the key file; an empty one counts as
    // unset.
    if (auto variable = environment_variable("KILNAR_CACHE_KEY"); variable && !variable->empty()) {
        // A short key can be guessed, and entries forged with it.
        if (variable->size() < kMinCacheKeyBytes) {
            return Error(fmt::format("KILNAR_CACHE_KEY holds fewer than {} bytes", kMinCacheKeyBytes));
        }
        return std::move(*variable);
    }
    if (!dir) return Error("no cache directory for its key (set KILNAR_CACHE_KEY, XDG_CACHE_HOME or HOME)");
    if (Status made = make_private_directories(*dir); !made) return std::move(made).error();
    const std::filesystem::path file = *dir / "key";
    // Two rounds: when creating the file loses a race to another run (EEXIST), the second round
    // reads that run's key instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.get() >= 0) {
            struct stat info {};
            if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
                return Error(fmt::format("'{}' is not a regular file", path_text(file)));
            }
            if (info.st_uid != ::geteuid()) return Error(fmt::format("'{}' belongs to another user", path_text(file)));
            // Stricter than the entries' 022 check: group and others may not even read the key,
            // since anyone reading it could produce entries that pass the check.
            if ((info.st_mode & 077) != 0) {
                return Error(fmt::format("'{}' may be read or written by other users", path_text(file)));
            }
            // Up to 1024 bytes are read, and the whole content, line feed included, is the key;
            // fewer than kMinCacheKeyBytes counts as no key.
            auto text = read_all(fd.get(), static_cast<std::uint64_t>(info.st_size), 1024);
            if (!text || text->size() < kMinCacheKeyBytes)
                return Error(fmt::format("'{}' holds no key", path_text(file)));
            return std::move(*text);
        }
        if (errno != ENOENT) return Error(fmt::format("cannot open '{}': {}", path_text(file), os_error_text(errno)));
        const std::optional<std::string> secret = random_bytes(32);
        if (!secret) return Error("no random bytes for a cache key");
        std::string text;
        // 32 random bytes become 64 hex digits plus a line feed, the same text a later run reads
        // back.
        for (const char byte : *secret) text += fmt::format("{:02x}", static_cast<unsigned char>(byte));
        text += '\n';
        Descriptor created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (created.get() < 0) {
            // Another run made it meanwhile: read that one.
            if (errno == EEXIST) continue;
            return Error(fmt::format("cannot create '{}': {}", path_text(file), os_error_text(errno)));
        }
        // A partly written file is removed so that a later run does not find a short key.
        if (!write_all(created.get(), text)) {
            ::unlink(file.c_str());
            return Error(fmt::format("cannot write '{}': {}", path_text(file), os_error_text(errno)));
        }
        return text;
    }
    // Reached only when creation failed with EEXIST in both rounds while opening the file kept
    // failing with ENOENT.
    return Error(fmt::format("cannot read '{}'", path_text(file)));
}

void FileCache::trim() const {
    // Nothing to record when this instance has written nothing since its last trim.
    if (dir_ < 0 || written_->load() == 0) return;
    // The ledger is created when missing; O_NONBLOCK keeps a FIFO under its name from stalling the
    // open, and the check below rejects it.
    Descriptor ledger(::openat(dir_, kLedger, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (ledger.get() < 0) return;
    struct stat info {};
    if (::fstat(ledger.get(), &info) != 0 || !S_ISREG(info.st_mode) || !lock_within_attempts(ledger.get())) return;
    // Taken only after the lock is held; sizes added by other threads after this point wait for
    // the next trim instead of being lost.
    const std::uint64_t written = written_->exchange(0);

    // An unreadable total (a new folder, a run stopped while writing it)
    // is counted afresh.
    std::optional<std::uint64_t> total;
    // An oversized, unreadable or malformed ledger leaves total empty, which leads to a full
    // rescan below.
    if (auto text = read_all(ledger.get(), static_cast<std::uint64_t>(info.st_size), 32)) total = parse_total(*text);
    std::optional<std::vector<EntryFile>> entries;
    if (total) {
        *total += written;
    } else {
        entries = scan_entries(dir_);
        total = 0;
        for (const EntryFile& entry : *entries) *total += entry.size;
    }
    // Over the limit, entries are evicted down to nine tenths of it, leaving headroom: a limit of
    // 1000000 evicts to 900000.
    if (*total > limit_) {
        if (!entries) entries = scan_entries(dir_);
        total = evict(dir_, std::move(*entries), limit_ / 10 * 9);
    }
    const std::string text = std::to_string(*total) + "\n";
    // Truncated and rewritten from the start while still locked; if the write fails, the ledger is
    // left unparsable and the next trim recounts.
    if (::ftruncate(ledger.get(), 0) == 0 && ::lseek(ledger.get(), 0, SEEK_SET) == 0) write_all(ledger.get(), text);
    // The lock goes with the descriptor.
}

}  // namespace kilnar
